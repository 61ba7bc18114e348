// SPDX-License-Identifier: GPL-3.0-or-later
// korvelo-analyze --strum: one row per string per hop with a reading, none
// for a string left out; the tunings by the classic catalogue's number or
// caption and by the stage view's instrument and tuning names; options it
// cannot go with refused, each with a message naming them.

#include "tests/support/process.h"
#include "tests/support/wavwrite.h"
#include "testfiles.h"
#include "tooloutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace korvelo {
namespace {

using test::lines;
using test::runProcess;
using test::split;
using test::TempDir;

const std::string Analyze = KORVELO_ANALYZE_PATH;
const std::string StrumHeader = "time_s\tstring\tfreq_hz\tcents\tconfidence";
constexpr double Rate = 4096.0;

double equalTempered(int midi) { return 440.0 * std::exp2((midi - 69) / 12.0); }

// A strum at 0.4 s of strings as stiff series of partials, each detuned by
// its cents from its note, struck 20 ms apart; NaN leaves a string out.
void writeStrum(const std::string& path, const std::vector<int>& notes, const std::vector<double>& detunes)
{
    const double pi = std::numbers::pi;
    const auto total = static_cast<std::size_t>(2.4 * Rate);
    std::vector<double> v(total, 0.0);
    for (std::size_t s = 0; s < notes.size(); ++s) {
        if (std::isnan(detunes[s]))
            continue;
        const double f = equalTempered(notes[s]) * std::exp2(detunes[s] / 1200.0);
        const double onset = 0.4 + 0.02 * static_cast<double>(s);
        for (int k = 1; k * f < 0.48 * Rate; ++k) {
            const double hz = k * f * std::sqrt(1.0 + 1e-4 * k * k);
            const double amplitude = 3000.0 * std::abs(std::sin(pi * k / 7.0)) / std::pow(k, 1.5);
            for (auto n = static_cast<std::size_t>(std::ceil(onset * Rate)); n < total; ++n) {
                const double t = static_cast<double>(n) / Rate - onset;
                v[n] += amplitude * std::exp(-(1.5 + 0.8 * k) * t) * std::sin(2.0 * pi * hz * t + 0.7 * k + static_cast<double>(s));
            }
        }
    }
    std::vector<std::int16_t> pcm(total);
    for (std::size_t n = 0; n < total; ++n)
        pcm[n] = static_cast<std::int16_t>(std::lround(v[n]));
    test::writeSamples16(path, 4096, 1, pcm);
}

struct StrumToolCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<int> notes;       // the tuning's, lowest string first
    std::vector<double> detunes;  // NaN: left out
};

std::ostream& operator<<(std::ostream& os, const StrumToolCase& c) { return os << c.name; }

class AnalyzeStrum : public ::testing::TestWithParam<StrumToolCase> {};

const double Out = std::nan("");

// Every sounding string has rows from the first window on, each within a
// few cents of how it was detuned (from its equal-tempered note), its
// frequency and cents agreeing, its confidence within 0..1; a string left
// out has none.
TEST_P(AnalyzeStrum, RowsForEverySoundingStringAndNoneForOneLeftOut)
{
    const StrumToolCase& c = GetParam();
    TempDir dir;
    const std::string file = dir.file("strum.wav");
    writeStrum(file, c.notes, c.detunes);
    std::vector<std::string> args{"--strum", "--tsv"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(file);
    const auto run = runProcess(Analyze, args, 60.0);
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto out = lines(run.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.front(), StrumHeader);
    std::map<int, int> rows;
    double lastTime = 0.0;
    for (std::size_t i = 1; i < out.size(); ++i) {
        const auto cols = split(out[i], '\t');
        ASSERT_EQ(cols.size(), 5u) << out[i];
        const double time = std::stod(cols[0]);
        const int string = std::stoi(cols[1]);
        const double hz = std::stod(cols[2]);
        const double cents = std::stod(cols[3]);
        const double confidence = std::stod(cols[4]);
        EXPECT_GE(time, lastTime) << out[i];
        lastTime = time;
        ASSERT_GE(string, 1) << out[i];
        ASSERT_LE(string, static_cast<int>(c.notes.size())) << out[i];
        const auto s = static_cast<std::size_t>(string - 1);
        ASSERT_FALSE(std::isnan(c.detunes[s])) << "a row for string " << string << " left out: " << out[i];
        EXPECT_NEAR(cents, c.detunes[s], 3.0) << out[i];
        EXPECT_NEAR(cents, 1200.0 * std::log2(hz / equalTempered(c.notes[s])), 0.01) << out[i];
        EXPECT_GE(confidence, 0.0) << out[i];
        EXPECT_LE(confidence, 1.0) << out[i];
        EXPECT_GT(time, 0.4) << "before the strum: " << out[i];
        ++rows[string];
    }
    for (std::size_t s = 0; s < c.notes.size(); ++s) {
        if (!std::isnan(c.detunes[s])) {
            EXPECT_GE(rows[static_cast<int>(s) + 1], 10) << "string " << s + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tunings, AnalyzeStrum,
    ::testing::Values(
        StrumToolCase{"NormalByDefault", {}, {40, 45, 50, 55, 59, 64}, {12.0, -20.0, 7.0, -3.0, 25.0, -8.0}},
        StrumToolCase{"CatalogueCaptionDLeftOut", {"--tuning", "Dropped D"}, {38, 45, 50, 55, 59, 64},
                      {-14.0, 9.0, Out, 18.0, -6.0, 22.0}},
        StrumToolCase{"CatalogueNumber", {"--tuning", "1"}, {40, 45, 50, 55, 59, 64},
                      {-5.0, 5.0, Out, Out, 10.0, -12.0}},
        StrumToolCase{"StageInstrumentFirstTuning", {"--instrument", "ukulele"}, {67, 60, 64, 69},
                      {10.0, -15.0, 5.0, -25.0}},
        StrumToolCase{"StageInstrumentNamedTuning", {"--instrument", "ukulele", "--tuning", "Low G"},
                      {55, 60, 64, 69}, {8.0, Out, 20.0, -14.0}}),
    [](const ::testing::TestParamInfo<StrumToolCase>& param) { return std::string(param.param.name); });

// The stage view's own tunings as it keeps them: its settings file as the
// toolkit writes it (a name with a comma quoted, quotes escaped, UTF-8, a
// leading @ doubled), one spoilt entry among them, which the view leaves out.
const char* const KeptSettings = "[General]\n"
                                 "geometry=@ByteArray(x)\n"
                                 "\n"
                                 "[stage]\n"
                                 "mode=tuning\n"
                                 "ownTunings\\1\\name=Open D\n"
                                 "ownTunings\\1\\notes=D2 A2 D3 F#3 A3 D4\n"
                                 "ownTunings\\2\\name=\"Mine, too\"\n"
                                 "ownTunings\\2\\notes=\"D#2, G#2 C#3 F#3 A#3 D#4\"\n"
                                 "ownTunings\\3\\name=Spoilt\n"
                                 "ownTunings\\3\\notes=E2 H2\n"
                                 "ownTunings\\4\\name=Gr\xc3\xb6\xc3\x9f" "e \\\"x\\\"\n"
                                 "ownTunings\\4\\notes=D2 A2 D3 G3 B3 E4\n"
                                 "ownTunings\\5\\name=@@home\n"
                                 "ownTunings\\5\\notes=E2 A2 D3 G3 C4 F4\n"
                                 "ownTunings\\size=5\n";

// --instrument own reads a tuning of the stage view's own by its name from
// the view's settings ($XDG_CONFIG_HOME/korvelo/korvelo.conf); a name it
// does not keep is refused naming those it keeps.
TEST(AnalyzeStrumOwnTunings, ReadAsTheStageViewKeepsThem)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("korvelo"));
    {
        std::ofstream conf(dir.file("korvelo/korvelo.conf"), std::ios::binary);
        conf << KeptSettings;
    }
    const char* before = std::getenv("XDG_CONFIG_HOME");
    const std::string was = before ? before : "";
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    struct Row {
        std::string tuning;
        std::vector<int> notes;
        std::vector<double> detunes;
    };
    const std::vector<Row> rows{
        {"Mine, too", {39, 44, 49, 54, 58, 63}, {12.0, -20.0, 7.0, -3.0, 25.0, -8.0}},
        {"Gr\xc3\xb6\xc3\x9f" "e \"x\"", {38, 45, 50, 55, 59, 64}, {-14.0, 9.0, Out, 18.0, -6.0, 22.0}},
        {"@home", {40, 45, 50, 55, 60, 65}, {4.0, -11.0, 9.0, Out, -7.0, 12.0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tuning);
        const std::string file = dir.file("strum.wav");
        writeStrum(file, r.notes, r.detunes);
        const auto run = runProcess(Analyze, {"--strum", "--tsv", "--instrument", "own", "--tuning", r.tuning, file}, 60.0);
        ASSERT_FALSE(run.timedOut);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::map<int, int> counted;
        const auto out = lines(run.out);
        for (std::size_t i = 1; i < out.size(); ++i) {
            const auto cols = split(out[i], '\t');
            ASSERT_EQ(cols.size(), 5u) << out[i];
            const int string = std::stoi(cols[1]);
            ASSERT_GE(string, 1);
            ASSERT_LE(string, static_cast<int>(r.notes.size()));
            const auto s = static_cast<std::size_t>(string - 1);
            ASSERT_FALSE(std::isnan(r.detunes[s])) << "a row for string " << string << " left out: " << out[i];
            EXPECT_NEAR(std::stod(cols[3]), r.detunes[s], 3.0) << out[i];
            ++counted[string];
        }
        for (std::size_t s = 0; s < r.notes.size(); ++s) {
            if (!std::isnan(r.detunes[s])) {
                EXPECT_GE(counted[static_cast<int>(s) + 1], 10) << "string " << s + 1;
            }
        }
    }
    struct Refusal {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Refusal> refusals{
        {{"--strum", "--instrument", "own", "--tuning", "Spoilt", "a.wav"},
         "--tuning: no own tuning 'Spoilt' (the stage view keeps 'Open D', 'Mine, too', 'Gr\xc3\xb6\xc3\x9f" "e \"x\"', '@home')"},
        {{"--strum", "--instrument", "own", "a.wav"}, "--instrument own: give --tuning NAME"},
    };
    for (const auto& r : refusals) {
        const auto run = runProcess(Analyze, r.args, 30.0);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 2) << r.says;
        EXPECT_EQ(run.err.rfind("korvelo-analyze: " + r.says, 0), 0u) << run.err;
    }
    // No settings file: none kept, said so.
    ::setenv("XDG_CONFIG_HOME", dir.file("nowhere").c_str(), 1);
    const auto none = runProcess(Analyze, {"--strum", "--instrument", "own", "--tuning", "Open D", "a.wav"}, 30.0);
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.err.rfind("korvelo-analyze: --tuning: no own tuning 'Open D': the stage view keeps none", 0), 0u)
        << none.err;
    if (before)
        ::setenv("XDG_CONFIG_HOME", was.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

// What --strum cannot go with, and names it cannot take, are refused with
// exit status 2 and one line naming the option, before any file is read.
TEST(AnalyzeStrumOptions, RefusedWithAMessageNamingTheOption)
{
    struct Refusal {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Refusal> refusals{
        {{"--strum", "--continuous", "a.wav"}, "--strum: is a reading of its own, not with --continuous"},
        {{"--strum", "--precise", "a.wav"}, "--strum: is a reading of its own, not with --precise"},
        {{"--strum", "--string", "2", "a.wav"}, "--strum: reads every string of the tuning, not with --string"},
        {{"--strum", "--threshold", "300", "a.wav"}, "--strum: finds the strum's onset itself"},
        {{"--strum", "--live"}, "--strum: reads files only, not with --live"},
        {{"--instrument", "guitar", "a.wav"}, "--instrument: only with --strum"},
        {{"--strum", "--instrument", "banjo", "a.wav"},
         "--instrument: expected one of guitar, guitar7, bass4, bass5, ukulele, own, got 'banjo'"},
        {{"--strum", "--instrument", "bass4", "--tuning", "Open G", "a.wav"},
         "--tuning: bass4 has no tuning 'Open G' (it has 'Standard', 'Drop D')"},
        // Given before the instrument, the name is still the instrument's.
        {{"--strum", "--tuning", "Dropped D", "--instrument", "ukulele", "a.wav"},
         "--tuning: ukulele has no tuning 'Dropped D'"},
        {{"--strum", "--tuning", "12", "a.wav"}, "--tuning: expected a number from 1 to 11"},
        {{"--strum"}, "no FILE given"},
    };
    for (const auto& r : refusals) {
        const auto run = runProcess(Analyze, r.args, 30.0);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 2) << r.says;
        const auto err = lines(run.err);
        ASSERT_EQ(err.size(), 1u) << run.err;
        EXPECT_EQ(err[0].rfind("korvelo-analyze: " + r.says, 0), 0u) << err[0];
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

} // namespace
} // namespace korvelo
