// SPDX-License-Identifier: GPL-3.0-or-later
// korvelo-analyze --precise and --string auto, on files and live: the
// precise rows come from the same blocks as the default rows and carry the
// core's precise reading of them; an automatic string follows the plucks.

#include "core/classic/capturecycle.h"
#include "core/classic/precisereading.h"
#include "platform/recording/recording.h"
#include "tests/support/process.h"
#include "testfiles.h"
#include "tooloutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace korvelo {
namespace {

using test::lines;
using test::nineDigits;
using test::runProcess;
using test::split;
using test::TempDir;
using test::tsvRows;

const std::string Analyze = KORVELO_ANALYZE_PATH;
const std::string Pluck = KORVELO_PLUCK_PATH;
const std::string TsvHeaderWithString = test::AnalyzeTsvHeader + "\tstring";
const std::string ContinuousHeader = "time_s\tlevel\tfreq_hz\treference_hz\tcents\tneedle_deg";

void makePluck(const std::string& path, const std::vector<std::string>& options)
{
    test::writePluck(Pluck, path, options);
}


// The references of the tunings these tests use, written out (Normal's
// strings, and a half note lower each time by 1.0595: D2 = 82.36 / 1.0595^2),
// so a change in the tuning table shows here too.
float reference(std::int32_t tuning, std::int32_t string)
{
    static const float normal[6] = {82.36f, 110.0f, 146.83f, 196.0f, 246.94f, 329.62f};
    static const float droppedD[6] = {73.3693085f, 110.0f, 146.83f, 196.0f, 246.94f, 329.62f};
    static const float gMajor[6] = {73.3693085f, 97.9920349f, 146.83f, 196.0f, 246.94f, 293.637573f};
    switch (tuning) {
    case 1: return normal[string - 1];
    case 5: return droppedD[string - 1];
    case 10: return gMajor[string - 1];
    default: ADD_FAILURE() << "no written reference for tuning " << tuning; return 0.0f;
    }
}

double detuned(std::int32_t tuning, std::int32_t string, double cents)
{
    return reference(tuning, string) * std::pow(2.0, cents / 1200.0);
}

struct PreciseCase {
    const char* name;
    std::vector<std::string> pluckOptions;
    std::int32_t tuning;
    std::int32_t string;
    friend void PrintTo(const PreciseCase& c, std::ostream* os) { *os << c.name; }
};

class AnalyzePrecise : public ::testing::TestWithParam<PreciseCase> {};

// Same blocks (start and level) as the default reading, and in each the
// core's precise reading of those 2048 samples against the same reference.
TEST_P(AnalyzePrecise, RowsAreThePreciseReadingOfTheDefaultBlocks)
{
    const auto& c = GetParam();
    TempDir dir;
    const auto path = dir.file("plucked.wav");
    makePluck(path, c.pluckOptions);
    const std::vector<std::string> args{"--tsv", "--tuning", std::to_string(c.tuning), "--string",
                                        std::to_string(c.string), path};
    const auto plain = tsvRows(runProcess(Analyze, args), test::AnalyzeTsvHeader);
    auto preciseArgs = args;
    preciseArgs.insert(preciseArgs.begin(), "--precise");
    const auto precise = tsvRows(runProcess(Analyze, preciseArgs), test::AnalyzeTsvHeader);
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(precise.size(), plain.size());

    const auto samples = readRecording(path);
    const float ref = reference(c.tuning, c.string);
    int estimates = 0;
    for (std::size_t i = 0; i < precise.size(); ++i) {
        const auto& row = precise[i];
        SCOPED_TRACE("row " + std::to_string(i));
        ASSERT_EQ(row.size(), 6u);
        EXPECT_EQ(row[0], plain[i][0]);
        EXPECT_EQ(row[1], plain[i][1]);
        EXPECT_EQ(row[3], nineDigits(ref));
        const auto start = static_cast<std::size_t>(std::stoll(row[0]));
        std::vector<float> block;
        for (std::size_t n = 0; n < static_cast<std::size_t>(RecordBlock); ++n)
            block.push_back(static_cast<float>(sampleValue16(samples.at(start + n))));
        const auto expected = PreciseFrequency(block.data(), RecordBlock, ref);
        if (!expected) {
            EXPECT_EQ(row[2], "-");
            EXPECT_EQ(row[4], "-");
            continue;
        }
        ++estimates;
        EXPECT_EQ(row[2], nineDigits(static_cast<float>(*expected)));
        const double cents = 1200.0 * std::log2(static_cast<double>(static_cast<float>(*expected))
                                                / static_cast<double>(ref));
        EXPECT_NEAR(std::stod(row[4]), cents, 0.0051);
    }
    EXPECT_GT(estimates, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, AnalyzePrecise,
    ::testing::Values(
        PreciseCase{"LowESharp", {"--rate", "4096", "--freq", "82.6", "--seconds", "2"}, 1, 1},
        // Only the blocks of the selected string's pluck are in its window.
        PreciseCase{"AllStringsThirdSelected",
                    {"--rate", "4096", "--freq", "82.41,110,146.83,196,246.94,329.63", "--seconds",
                     "1.2", "--gap", "0.3"},
                    1, 3},
        PreciseCase{"DroppedDResampled", {"--freq", "73.2", "--seconds", "2"}, 5, 1}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Plucks of a known pitch read within a few thousandths of a cent.
TEST(AnalyzePrecise, ReadsTheTruePitch)
{
    TempDir dir;
    const auto path = dir.file("g.wav");
    const double truth = detuned(1, 4, -13.0);
    makePluck(path, {"--freq", nineDigits(truth), "--seconds", "1.6"});
    const auto rows
        = tsvRows(runProcess(Analyze, {"--precise", "--tsv", "--string", "4", path}),
                  test::AnalyzeTsvHeader);
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        ASSERT_NE(row[2], "-");
        EXPECT_NEAR(1200.0 * std::log2(std::stod(row[2]) / truth), 0.0, 0.01);
        EXPECT_NEAR(std::stod(row[4]), -13.0, 0.01);
    }
}

struct WrongNote {
    const char* name;
    std::vector<std::string> pluckOptions;  // empty: a square wave
    friend void PrintTo(const WrongNote& c, std::ostream* os) { *os << c.name; }
};

class AnalyzePreciseWrongNote : public ::testing::TestWithParam<WrongNote> {};

// A 110 Hz note while string 1 of Normal (82.36 Hz) is selected is another
// note: every block says "no estimate", where the old reading took a
// partial some candidate in the window shares for the low E.
TEST_P(AnalyzePreciseWrongNote, AnotherNoteGivesNoEstimate)
{
    const auto& c = GetParam();
    TempDir dir;
    const auto path = dir.file("a.wav");
    if (c.pluckOptions.empty()) {
        std::vector<std::int16_t> square;
        for (int n = 0; n < 3 * 4096; ++n)
            square.push_back(std::sin(2.0 * 3.14159265358979 * 110.0 * n / 4096.0 + 1e-9) >= 0.0
                                 ? std::int16_t{16383}
                                 : std::int16_t{-16384});
        test::writeSamples16(path, 4096, 1, square);
    } else {
        makePluck(path, c.pluckOptions);
    }
    for (const char* reading : {"--precise", "--continuous"}) {
        SCOPED_TRACE(reading);
        const bool continuous = std::string(reading) == "--continuous";
        const auto rows = tsvRows(
            runProcess(Analyze, {reading, "--tsv", "--tuning", "1", "--string", "1", path}),
            continuous ? ContinuousHeader : test::AnalyzeTsvHeader);
        ASSERT_GE(rows.size(), 3u);
        for (const auto& row : rows) {
            SCOPED_TRACE(row[0]);
            ASSERT_EQ(row.size(), 6u);
            EXPECT_EQ(row[2], "-");
            EXPECT_EQ(row[4], "-");
            EXPECT_EQ(row[5], "-");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    OnLowE, AnalyzePreciseWrongNote,
    ::testing::Values(WrongNote{"ClippedA", {"--rate", "4096", "--freq", "110", "--clip", "0.02"}},
                      WrongNote{"SquareA", {}},
                      WrongNote{"SineA", {"--rate", "4096", "--freq", "110", "--harmonics", "1"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --continuous: a row every 128 samples timed at its end; nothing before
// the pluck; the first reading soon after its onset; from 200 ms on within
// a cent of the pitch it was made with.
TEST(AnalyzeContinuous, ReadsEveryHopFromSoonAfterTheOnset)
{
    struct Case {
        std::int32_t string;
        double hz;
    };
    for (const Case c : {Case{1, 82.6}, Case{3, 146.5}, Case{6, 330.1}}) {
        SCOPED_TRACE(c.hz);
        TempDir dir;
        const auto path = dir.file("p.wav");
        constexpr double Onset = 0.4;
        makePluck(path, {"--rate", "4096", "--freq", nineDigits(c.hz), "--seconds", "1.6",
                         "--silence-before", nineDigits(Onset)});
        const auto rows = tsvRows(runProcess(Analyze, {"--continuous", "--tsv", "--string",
                                                       std::to_string(c.string), path}),
                                  ContinuousHeader);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>((Onset + 1.6) * 4096) / 128);
        std::optional<double> first;
        int settled = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto& row = rows[i];
            SCOPED_TRACE(row[0]);
            ASSERT_EQ(row.size(), 6u);
            char expectedTime[32];
            std::snprintf(expectedTime, sizeof expectedTime, "%.5f", static_cast<double>(i + 1) * 128 / 4096);
            EXPECT_EQ(row[0], expectedTime);
            EXPECT_EQ(row[3], nineDigits(reference(1, c.string)));
            const double since = std::stod(row[0]) - Onset;
            if (since <= 0.0) {
                EXPECT_EQ(row[2], "-");
                continue;
            }
            if (row[2] != "-" && !first)
                first = since;
            if (since >= 0.2 && since <= 1.2) {
                ASSERT_NE(row[2], "-");
                EXPECT_NEAR(1200.0 * std::log2(std::stod(row[2]) / c.hz), 0.0, 1.0);
                ++settled;
            }
        }
        ASSERT_TRUE(first);
        EXPECT_LE(*first, 0.1);
        EXPECT_GT(settled, 25);
    }
}

TEST(AnalyzeContinuous, OptionsItDoesNotTakeAreRefused)
{
    const std::vector<std::vector<std::string>> bad{
        {"--continuous", "--live"},
        {"--continuous", "--string", "auto", "file.wav"},
        {"--continuous", "--precise", "file.wav"},
        {"--continuous", "--threshold", "100", "file.wav"},
    };
    for (const auto& args : bad) {
        const auto run = runProcess(Analyze, args);
        EXPECT_EQ(run.exitCode, 2) << args[1];
        EXPECT_NE(run.err.find("--continuous"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

struct Plucked {
    std::int32_t string;
    double cents;
};

// Plucks of several strings in turn, each `seconds` long (1.2 s unless
// told) with 0.3 s of silence before it.
std::string pluckSequence(const TempDir& dir, std::int32_t tuning, const std::vector<Plucked>& plucks,
                          std::vector<std::string> extra = {}, double seconds = 1.2)
{
    std::string freqs;
    for (const auto& p : plucks)
        freqs += (freqs.empty() ? "" : ",") + nineDigits(detuned(tuning, p.string, p.cents));
    const auto path = dir.file("sequence.wav");
    std::vector<std::string> options{"--rate", "4096", "--freq", freqs, "--seconds", nineDigits(seconds),
                                     "--gap", "0.3", "--silence-before", "0.3"};
    options.insert(options.end(), extra.begin(), extra.end());
    makePluck(path, options);
    return path;
}

// The pluck of a sequence a recorded block lies wholly inside, with margin
// seconds to spare each side, if any.
std::optional<std::size_t> pluckOf(double startSeconds, std::size_t count, double margin = 0.0,
                                   double seconds = 1.2)
{
    for (std::size_t i = 0; i < count; ++i) {
        const double begins = 0.3 + (seconds + 0.3) * static_cast<double>(i);
        if (startSeconds >= begins + margin && startSeconds + 0.5 + margin <= begins + seconds)
            return i;
    }
    return std::nullopt;
}

struct AutoCase {
    const char* name;
    std::int32_t tuning;
    std::vector<Plucked> plucks;
    std::vector<std::string> pluckOptions;
    bool precise;
    friend void PrintTo(const AutoCase& c, std::ostream* os) { *os << c.name; }
};

class AnalyzeAutoString : public ::testing::TestWithParam<AutoCase> {};

// Each block inside a pluck names that pluck's string in the last column
// and is read against it; the string given to --string before auto plays
// no part.
TEST_P(AnalyzeAutoString, EachBlockIsReadAgainstTheStringThatSounds)
{
    const auto& c = GetParam();
    TempDir dir;
    const auto path = pluckSequence(dir, c.tuning, c.plucks, c.pluckOptions);
    std::vector<std::string> args{"--tsv", "--string", "3", "--string", "auto", "--tuning",
                                  std::to_string(c.tuning), path};
    if (c.precise)
        args.insert(args.begin(), "--precise");
    const auto rows = tsvRows(runProcess(Analyze, args), TsvHeaderWithString);
    std::vector<int> blocksInside(c.plucks.size(), 0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0]);
        ASSERT_EQ(row.size(), 7u);
        const auto inside = pluckOf(std::stod(row[0]) / 4096.0, c.plucks.size());
        if (!inside)
            continue;
        ++blocksInside[*inside];
        const auto& pluck = c.plucks[*inside];
        EXPECT_EQ(row[6], std::to_string(pluck.string));
        EXPECT_EQ(row[3], nineDigits(reference(c.tuning, pluck.string)));
        ASSERT_NE(row[2], "-");
        EXPECT_NEAR(std::stod(row[4]), pluck.cents, c.precise ? 0.05 : 4.0);
    }
    for (std::size_t i = 0; i < blocksInside.size(); ++i)
        EXPECT_GT(blocksInside[i], 0) << "no block inside pluck " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, AnalyzeAutoString,
    ::testing::Values(
        AutoCase{"NormalShuffled", 1, {{6, 0}, {1, 20}, {4, -30}, {2, 5}, {5, 45}, {3, -45}}, {}, false},
        AutoCase{"NormalShuffledPrecise", 1, {{6, 0}, {1, 20}, {4, -30}, {2, 5}, {5, 45}, {3, -45}}, {},
                 true},
        AutoCase{"DroppedDPrecise", 5, {{1, -10}, {6, 10}, {2, 0}}, {}, true},
        AutoCase{"GMajorPrecise", 10, {{3, 4}, {2, -6}, {6, 0}, {1, 12}}, {}, true},
        // Only the second and third partials sound: still the low string,
        // not the one an octave or a twelfth up.
        AutoCase{"LowStringsWithoutFundamental", 1, {{1, 3}, {2, -3}},
                 {"--harmonics", "0,1,0.6,0.3,0.2"}, true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A block with no pitch in it names no string.
TEST(AnalyzeAutoString, UnpitchedBlockNamesNone)
{
    TempDir dir;
    const auto path = dir.file("silence.wav");
    test::writeSamples16(path, 4096, 1, std::vector<std::int16_t>(4352, 0));
    const auto rows = tsvRows(runProcess(Analyze, {"--tsv", "--threshold", "0", "--string", "auto",
                                                   "--precise", path}),
                              TsvHeaderWithString);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 7u);
        EXPECT_EQ(row[2], "-");
        EXPECT_EQ(row[6], "-");
    }
}

// Readable lines name the note of the string picked for each block.
TEST(AnalyzeAutoString, ReadableLinesNameThePickedNote)
{
    TempDir dir;
    const auto path = pluckSequence(dir, 1, {{2, 0}, {3, 0}});
    const auto run = runProcess(Analyze, {"--string", "auto", path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto all = lines(run.out);
    ASSERT_FALSE(all.empty());
    EXPECT_NE(all.front().find(" A "), std::string::npos) << all.front();
    EXPECT_NE(all.back().find(" D "), std::string::npos) << all.back();
}

TEST(AnalyzeAutoString, OtherWordsAreRefused)
{
    for (const char* bad : {"Auto", "auto6", "", "0"}) {
        const auto run = runProcess(Analyze, {"--string", bad, "file.wav"});
        EXPECT_EQ(run.exitCode, 2) << bad;
        EXPECT_NE(run.err.find("--string"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

#ifdef KORVELO_TEST_LIVE
// Live, on a recording played as the input device: the same columns, the
// precise reading and the picked string.
TEST(AnalyzeLivePrecise, ReadsAndPicksLive)
{
    TempDir dir;
    // The input starts playing a little after the analyser's clock does, and
    // a block is asked for only once the one before is read: on a loaded
    // machine both drift by tenths of a second. Plucks long enough for two
    // blocks each leave room for half a second of that either side and still
    // hold a block wholly inside.
    const std::vector<Plucked> plucks{{2, 10}, {5, -10}};
    constexpr double Seconds = 2.5;
    constexpr double Margin = 0.5;
    const auto path = pluckSequence(dir, 1, plucks, {}, Seconds);
    const auto run = runProcess(Analyze, {"--live", "--precise", "--tsv", "--string", "auto",
                                          "--seconds", "6", "--input", path},
                                30.0);
    const auto rows = tsvRows(run, TsvHeaderWithString);
    std::vector<int> blocksInside(plucks.size(), 0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.empty() ? std::string() : row[0]);
        ASSERT_EQ(row.size(), 7u);
        // The first column is when the block was asked for; the input plays
        // in real time, so allow for scheduling either side.
        const auto inside = pluckOf(std::stod(row[0]), plucks.size(), Margin, Seconds);
        if (!inside)
            continue;
        ++blocksInside[*inside];
        EXPECT_EQ(row[6], std::to_string(plucks[*inside].string));
        ASSERT_NE(row[2], "-");
        EXPECT_NEAR(std::stod(row[4]), plucks[*inside].cents, 0.05);
    }
    EXPECT_GT(blocksInside[0], 0);
    EXPECT_GT(blocksInside[1], 0);
}
#endif

} // namespace
} // namespace korvelo
