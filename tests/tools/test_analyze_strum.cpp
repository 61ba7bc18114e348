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
         "--instrument: expected one of guitar, guitar7, bass4, bass5, ukulele, got 'banjo'"},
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
