// SPDX-License-Identifier: GPL-3.0-or-later
// korvelo-analyze --stage: what the stage view shows, hop by hop, for
// plucks of known pitch; the options it does not take are refused with
// their reason.

#include "tests/support/process.h"
#include "testfiles.h"
#include "tooloutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace korvelo {
namespace {

using test::lines;
using test::nineDigits;
using test::runProcess;
using test::split;
using test::TempDir;

const std::string Analyze = KORVELO_ANALYZE_PATH;
const std::string Pluck = KORVELO_PLUCK_PATH;
const std::string StageHeader = "time_s\tnote\tcents\tfreq_hz\tstring\tstate\tapart";

std::vector<std::vector<std::string>> stageRows(const std::vector<std::string>& args)
{
    return test::tsvRows(runProcess(Analyze, args), StageHeader);
}

double centsOver(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

// Two plucks, A2 4.7 c sharp then D3 6.2 c flat (at A4 = 440 Hz), each 1 s
// long after 0.4 s and 0.5 s of silence: the rows are every hop's end;
// nothing is shown before the first onset; each pluck's note and string
// within 0.2 s of its onset (the window over the range's lowest note and
// a second estimate to agree), its cents within a cent of the pitch made;
// between the plucks the first is held; in chromatic mode no string; at
// another reference the cents against its notes.
TEST(AnalyzeStage, TwoPlucksHopByHop)
{
    TempDir dir;
    const auto path = dir.file("p.wav");
    const double a2 = 110.0 * std::exp2(4.7 / 1200.0);
    const double d3 = 146.8324 * std::exp2(-6.2 / 1200.0);
    constexpr double Onset = 0.4, Length = 1.0, Gap = 0.5;
    test::writePluck(Pluck, path, {"--rate", "4096", "--freq", nineDigits(a2) + "," + nineDigits(d3),
                                   "--seconds", nineDigits(Length), "--gap", nineDigits(Gap),
                                   "--decay", "0.3", "--silence-before", nineDigits(Onset)});
    struct Case {
        const char* name;
        std::vector<std::string> options;
        double a4;
        bool strings;
    };
    const Case cases[] = {
        {"tuning, automatic string", {}, 440.0, true},
        {"chromatic", {"--mode", "chromatic"}, 440.0, false},
        {"reference 442", {"--reference", "442"}, 442.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"--stage", "--tsv"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(path);
        const auto rows = stageRows(args);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>((Onset + 2 * Length + Gap) * 4096) / 128);
        const double secondOnset = Onset + Length + Gap;
        std::map<std::string, int> states;
        std::optional<double> firstA, firstD;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto& row = rows[i];
            SCOPED_TRACE(row[0]);
            ASSERT_EQ(row.size(), 7u);
            char time[32];
            std::snprintf(time, sizeof time, "%.5f", static_cast<double>(i + 1) * 128 / 4096);
            EXPECT_EQ(row[0], time);
            const double t = std::stod(row[0]);
            ++states[row[5]];
            if (t <= Onset) {
                EXPECT_EQ(row, (std::vector<std::string>{row[0], "-", "-", "-", "-", "none", "-"}));
                continue;
            }
            const bool second = t > secondOnset + 0.2;
            const bool first = t > Onset + 0.2 && t < Onset + Length - 0.1;
            const bool between = t > Onset + Length + 0.1 && t <= secondOnset;
            if (row[5] == "shown" && t < secondOnset && !firstA)
                firstA = t - Onset;
            if (row[5] == "shown" && t > secondOnset && row[1] == "D3" && !firstD)
                firstD = t - secondOnset;
            if (!first && !second && !between)
                continue;
            const double hz = second ? d3 : a2;
            const int midi = second ? 50 : 45;
            const double target = c.a4 * std::exp2((midi - 69) / 12.0);
            EXPECT_EQ(row[1], second ? "D3" : "A2");
            EXPECT_EQ(row[5], between ? "held" : "shown");
            EXPECT_NEAR(std::stod(row[2]), centsOver(hz, target), 1.0);
            EXPECT_NEAR(centsOver(std::stod(row[3]), hz), 0.0, 1.0);
            EXPECT_EQ(row[4], c.strings ? (second ? "3" : "2") : "-");
            EXPECT_EQ(row[6], "-");
        }
        ASSERT_TRUE(firstA);
        ASSERT_TRUE(firstD);
        EXPECT_LE(*firstA, 0.2);
        EXPECT_LE(*firstD, 0.2);
        EXPECT_GT(states["shown"], 40);
        EXPECT_GT(states["held"], 5);
    }
}

// A note far from the string read against is named as it sounds, with how
// far it is from the string: a fixed string's harmonic is never shown; a
// bass's E1 on a bass is its own string. The plucks' third partials are their strongest.
TEST(AnalyzeStage, TheNoteThatSoundsAgainstAFixedString)
{
    struct Case {
        const char* name;
        double hz;
        std::vector<std::string> options;
        std::string note, string, apart;
        double cents;
    };
    const double e2 = 440.0 * std::exp2((40 - 69) / 12.0);
    const Case cases[] = {
        {"E2, A2 fixed", e2, {"--string", "2"}, "E2", "2", "5 semitones below A2", -500.0},
        {"A2, D3 fixed", 110.0, {"--string", "3"}, "A2", "3", "5 semitones below D3", -500.0},
        {"E1 on a bass", e2 / 2, {"--instrument", "bass4"}, "E1", "1", "-", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir.file("p.wav");
        test::writePluck(Pluck, path, {"--rate", "4096", "--freq", nineDigits(c.hz), "--seconds", "1.5",
                                       "--harmonics", "1,0.7,1.2,0.5,0.4", "--silence-before", "0.3"});
        std::vector<std::string> args{"--stage", "--tsv"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(path);
        int shown = 0;
        for (const auto& row : stageRows(args)) {
            ASSERT_EQ(row.size(), 7u);
            if (row[5] != "shown")
                continue;
            SCOPED_TRACE(row[0]);
            ++shown;
            EXPECT_EQ(row[1], c.note);
            EXPECT_EQ(row[4], c.string);
            EXPECT_EQ(row[6], c.apart);
            EXPECT_NEAR(std::stod(row[2]), c.cents, 1.5);
        }
        EXPECT_GT(shown, 30);
    }
}

// The readable form says the same as the TSV: state, note, cents, Hz, string.
TEST(AnalyzeStage, ReadableLines)
{
    TempDir dir;
    const auto path = dir.file("p.wav");
    test::writePluck(Pluck, path, {"--rate", "4096", "--freq", "110", "--seconds", "1",
                                   "--silence-before", "0.25"});
    const auto run = runProcess(Analyze, {"--stage", path});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto all = lines(run.out);
    ASSERT_GT(all.size(), 20u);
    EXPECT_EQ(all.front(), "0.031 s  none");
    EXPECT_EQ(all[19], "0.625 s  shown  A2  0.0 c  110.00 Hz  string 2");
    const auto far = runProcess(Analyze, {"--stage", "--string", "3", path});
    ASSERT_EQ(far.exitCode, 0) << far.err;
    EXPECT_EQ(lines(far.out).at(19), "0.625 s  shown  A2  5 semitones below D3  110.00 Hz  string 3");
}

TEST(AnalyzeStage, OptionsItDoesNotTakeAreRefusedWithTheirReason)
{
    struct Bad {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Bad> bad{
        {{"--stage", "--live"}, "--stage: reads files only"},
        {{"--stage", "--continuous", "f.wav"}, "--stage: is a reading of its own, not with --continuous"},
        {{"--stage", "--precise", "f.wav"}, "--stage: is a reading of its own, not with --precise"},
        {{"--stage", "--threshold", "100", "f.wav"}, "--stage: finds each note's onset itself"},
        {{"--stage", "--mode", "strobe", "f.wav"}, "--mode: expected chromatic or tuning, got 'strobe'"},
        {{"--stage", "--mode", "strum", "f.wav"}, "--mode: strum's cards are the strum reading's: read them with --strum"},
        {{"--stage", "--instrument", "banjo", "f.wav"},
         "--instrument: expected one of guitar, guitar7, bass4, bass5, ukulele, own, got 'banjo'"},
        {{"--stage", "--tuning", "Nonesuch", "f.wav"}, "--tuning: Guitar has no tuning 'Nonesuch'"},
        {{"--stage", "--instrument", "bass4", "--tuning", "12", "f.wav"}, "--tuning: Bass, 4 strings has no tuning '12'"},
        {{"--stage", "--instrument", "bass4", "--string", "5", "f.wav"},
         "--string: expected a whole number from 1 to 4 (the tuning's strings) or auto, got '5'"},
        {{"--stage", "--string", "0", "f.wav"}, "--string: expected a whole number from 1 to 6"},
        {{"--stage", "--mode", "chromatic", "--string", "2", "f.wav"},
         "--string: a string is fixed in tuning mode only"},
        {{"--stage", "--reference", "500", "f.wav"}, "--reference: '500' is out of range"},
        {{"--stage", "--reference", "440.25", "f.wav"}, "--reference: '440.25' is not a frequency"},
        {{"--stage"}, "no FILE given"},
        {{"--mode", "tuning", "f.wav"}, "--mode: only with --stage"},
        {{"--instrument", "guitar", "f.wav"}, "--instrument: only with --strum or --stage"},
        {{"--stage", "--strum", "f.wav"}, "--stage: is a reading of its own, not with --strum"},
        {{"--reference", "440", "f.wav"}, "--reference: only with --stage"},
        // Without --stage the classic words still hold.
        {{"--tuning", "Nonesuch", "f.wav"}, "--tuning: expected a number from 1 to 11 or a Tuning menu caption"},
        {{"--string", "7", "f.wav"}, "--string: expected a whole number from 1 to 6 or auto, got '7'"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.message);
        const auto run = runProcess(Analyze, b.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("korvelo-analyze: " + b.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

} // namespace
} // namespace korvelo
