// SPDX-License-Identifier: GPL-3.0-or-later
// korvelo-analyze end to end: the program is run on recordings made here and
// its TSV compared with what the core's analysis gives for the same blocks,
// and on sines whose readings are known without the core.

#include "core/classic/fftunit.h"
#include "core/classic/needle.h"
#include "platform/recording/recording.h"
#include "tests/support/process.h"
#include "testfiles.h"
#include "tooloutput.h"
#include "core/classic/tunings.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <regex>
#include <stdexcept>

namespace korvelo {
namespace {

using test::lines;
using test::nineDigits;
using test::runProcess;
using test::split;
using test::TempDir;

const std::string Analyze = KORVELO_ANALYZE_PATH;
const std::string Pluck = KORVELO_PLUCK_PATH;
const std::string& TsvHeader = test::AnalyzeTsvHeader;

// What one analysed block must read, from the core itself.
struct Expected {
    std::int64_t start;
    std::int32_t level;
    std::optional<float> freq;
    float reference;
    Extended ratio;
};

void fillRe(FFTUnit& fft, const std::vector<std::int16_t>& samples, std::int64_t start, std::int32_t count)
{
    fft.Re.fill(32768.0f);
    fft.Im.fill(0.0f);
    for (std::int32_t i = 0; i < count; ++i)
        fft.Re[i] = static_cast<float>(samples[static_cast<std::size_t>(start + i)] + 32768);
}

// The reference of a string, worked out here and not read from the tuning
// table: the Normal value of the string times 1.0595 to the tuning's number
// of half notes, in double precision, as the nearest single. Tunings by
// number (menu order), strings low E first.
float referenceFreq(std::int32_t tuning, std::int32_t string)
{
    static constexpr double Normal[6] = {82.36, 110.0, 146.83, 196.0, 246.94, 329.62};
    static constexpr int HalfNotes[11][6] = {
        {0, 0, 0, 0, 0, 0},        // Normal
        {-1, -1, -1, -1, -1, -1},  // half a tone down
        {-2, -2, -2, -2, -2, -2},  // a tone down
        {1, 1, 1, 1, 1, 1},        // half a tone up
        {-2, 0, 0, 0, 0, 0},       // Dropped D
        {-2, 0, 0, -1, -2, -2},    // D major
        {-2, 0, 0, -2, -2, -2},    // D minor
        {-2, 0, 0, 0, -2, -2},     // D A D G A D
        {-4, -2, -2, 0, 1, 0},     // C major
        {-2, -2, 0, 0, 0, -2},     // G major
        {0, 0, -1, -3, -2, 0},     // A major
    };
    if (tuning < 1 || tuning > 11 || string < 1 || string > 6)
        throw std::out_of_range("no tuning " + std::to_string(tuning) + ", string " + std::to_string(string));
    return static_cast<float>(Normal[string - 1] * std::pow(1.0595, HalfNotes[tuning - 1][string - 1]));
}

// Contiguous blocks: 128-sample listening blocks from sample 0; one at or
// above the threshold makes the next 2048 samples the recorded block;
// listening goes on after it. A block the samples cannot fill ends it.
std::vector<Expected> expectedReadings(const std::vector<std::int16_t>& samples,
                                       std::int32_t tuning, std::int32_t string,
                                       std::int32_t threshold)
{
    std::vector<Expected> out;
    const auto unit = FFTUnit::create();
    FFTUnit& fft = *unit;
    const auto size = static_cast<std::int64_t>(samples.size());
    std::int64_t pos = 0;
    while (pos + 128 <= size) {
        fillRe(fft, samples, pos, 128);
        const auto level = FFTUnit::SignalLevel(fft.Re, 128);
        pos += 128;
        if (level < threshold)
            continue;
        if (pos + 2048 > size)
            break;
        fillRe(fft, samples, pos, 2048);
        Expected e{pos, FFTUnit::SignalLevel(fft.Re, 2048), std::nullopt, 0.0f, 0.0L};
        fft.FFT();
        fft.TargetFreq = referenceFreq(tuning, string);
        e.reference = fft.TargetFreq;
        if (const auto estimate = fft.FindFrequency()) {
            e.freq = toSingle(*estimate);
            e.ratio = static_cast<Extended>(*e.freq) / static_cast<Extended>(e.reference);
        }
        out.push_back(e);
        pos += 2048;
    }
    return out;
}


// Compares the TSV rows with the expected readings, value by value.
void expectRows(const std::vector<std::string>& rows, const std::vector<Expected>& expected,
                const std::string& context)
{
    static const std::regex Cents(R"(-?\d+\.\d\d)");
    static const std::regex Degrees(R"(\d+\.\d\d\d)");
    ASSERT_EQ(rows.size(), expected.size()) << context;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(context + ", row " + std::to_string(i) + ": " + rows[i]);
        const auto cols = split(rows[i], '\t');
        ASSERT_EQ(cols.size(), 6u);
        const auto& e = expected[i];
        EXPECT_EQ(std::stoll(cols[0]), e.start);
        EXPECT_EQ(std::stoi(cols[1]), e.level);
        EXPECT_EQ(std::strtof(cols[3].c_str(), nullptr), e.reference);
        EXPECT_EQ(cols[3], nineDigits(e.reference));
        if (!e.freq) {
            EXPECT_EQ(cols[2], "-");
            EXPECT_EQ(cols[4], "-");
            EXPECT_EQ(cols[5], "-");
            continue;
        }
        // Nine significant digits give the single back exactly.
        EXPECT_EQ(std::strtof(cols[2].c_str(), nullptr), *e.freq);
        EXPECT_EQ(cols[2], nineDigits(*e.freq));
        EXPECT_TRUE(std::regex_match(cols[4], Cents));
        EXPECT_NEAR(std::stod(cols[4]), 1200.0 * std::log2(static_cast<double>(e.ratio)), 0.0051);
        EXPECT_TRUE(std::regex_match(cols[5], Degrees));
        EXPECT_NEAR(std::stod(cols[5]), static_cast<double>(needleAngle(e.ratio)), 0.00051);
    }
}

struct TsvRun {
    int exitCode;
    std::string err;
    std::vector<std::string> rows;  // without the header
};

TsvRun runTsv(std::vector<std::string> args)
{
    args.insert(args.begin(), "--tsv");
    const auto run = runProcess(Analyze, args);
    EXPECT_FALSE(run.timedOut);
    auto all = lines(run.out);
    TsvRun result{run.exitCode, run.err, {}};
    if (all.empty()) {
        ADD_FAILURE() << "no output; stderr: " << run.err;
        return result;
    }
    EXPECT_EQ(all.front(), TsvHeader);
    result.rows.assign(all.begin() + 1, all.end());
    return result;
}

void makePluck(const std::string& path, const std::vector<std::string>& options)
{
    test::writePluck(Pluck, path, options);
}

std::string freqList(std::int32_t tuning)
{
    std::string list;
    for (std::int32_t s = 1; s <= StringCount; ++s)
        list += (s > 1 ? "," : "") + std::to_string(referenceFreq(tuning, s));
    return list;
}

struct PluckedCase {
    const char* name;
    std::vector<std::string> pluckOptions;
    std::int32_t tuning;
    std::int32_t string;
    std::int32_t threshold;
    friend void PrintTo(const PluckedCase& c, std::ostream* os) { *os << c.name; }
};

class AnalyzePlucked : public ::testing::TestWithParam<PluckedCase> {};

// At 4096 Hz the file's samples are the stream itself, so every value of
// every row can be checked against the core on the same blocks.
TEST_P(AnalyzePlucked, TsvMatchesTheCoreOnTheSameBlocks)
{
    const auto& c = GetParam();
    TempDir dir;
    const auto path = dir.file("plucked.wav");
    makePluck(path, c.pluckOptions);
    const auto samples = readRecording(path);

    std::vector<std::string> args{"--tuning", std::to_string(c.tuning), "--string",
                                  std::to_string(c.string)};
    if (c.threshold != 400) {
        args.push_back("--threshold");
        args.push_back(std::to_string(c.threshold));
    }
    args.push_back(path);
    const auto run = runTsv(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto expected = expectedReadings(samples, c.tuning, c.string, c.threshold);
    EXPECT_FALSE(expected.empty()) << "the recording should reach the threshold";
    expectRows(run.rows, expected, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, AnalyzePlucked,
    ::testing::Values(
        PluckedCase{"NormalLowE", {"--rate", "4096", "--freq", "82.36", "--seconds", "3"}, 1, 1, 400},
        PluckedCase{"NormalAllStrings",
                    {"--rate", "4096", "--freq", freqList(1), "--seconds", "1.2", "--gap", "0.3",
                     "--silence-before", "0.4"},
                    1, 3, 400},
        PluckedCase{"DroppedDSharp",
                    {"--rate", "4096", "--freq", "74.0", "--seconds", "2", "--plucks", "2",
                     "--amplitude", "0.2"},
                    5, 1, 400},
        PluckedCase{"HighThresholdQuietPluck",
                    {"--rate", "4096", "--freq", "196", "--seconds", "2", "--amplitude", "0.2"},
                    1, 4, 1500},
        PluckedCase{"AMajorFifthString",
                    {"--rate", "4096", "--freq", "218", "--seconds", "2.5"}, 11, 5, 200}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A 44.1 kHz stereo file goes through the reader (averaged and resampled)
// and then the same blocks as above; the reading is the plucked pitch.
TEST(AnalyzeResampled, StereoAt44100MatchesTheCoreAndThePitch)
{
    TempDir dir;
    const auto path = dir.file("stereo.wav");
    const float reference = referenceFreq(1, 2);
    makePluck(path, {"--freq", std::to_string(reference), "--channels", "2", "--seconds", "3",
                     "--silence-before", "0.2"});
    const auto run = runTsv({"--string", "2", path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto expected = expectedReadings(readRecording(path), 1, 2, 400);
    expectRows(run.rows, expected, "44.1 kHz stereo");
    ASSERT_FALSE(expected.empty());
    for (const auto& e : expected) {
        ASSERT_TRUE(e.freq);
        EXPECT_NEAR(1200.0 * std::log2(static_cast<double>(e.ratio)), 0.0, 3.0)
            << "block at " << e.start;
    }
}

// Exact level patterns: a square wave of amplitude A has level A in every
// block, and 0 is silence.
std::vector<std::int16_t> square(std::size_t count, std::int16_t amplitude)
{
    std::vector<std::int16_t> s(count);
    for (std::size_t i = 0; i < count; ++i)
        s[i] = (i / 8) % 2 ? static_cast<std::int16_t>(-amplitude) : amplitude;
    return s;
}

std::vector<std::int16_t> concat(std::initializer_list<std::vector<std::int16_t>> parts)
{
    std::vector<std::int16_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct BlockCase {
    const char* name;
    std::vector<std::int16_t> samples;
    std::int32_t threshold;
    std::vector<std::int64_t> starts;  // start_sample of each analysed block
    std::vector<bool> estimates;       // false: no estimate for that block
    friend void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }
};

class AnalyzeBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(AnalyzeBlocks, RecordedBlocksStartWhereTheCycleSaysAndMatchTheCore)
{
    const auto& c = GetParam();
    TempDir dir;
    const auto path = dir.file("pattern.wav");
    test::writeSamples16(path, 4096, 1, c.samples);
    const auto run = runTsv({"--threshold", std::to_string(c.threshold), path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::int64_t> starts;
    std::vector<bool> estimates;
    for (const auto& row : run.rows) {
        const auto cols = split(row, '\t');
        ASSERT_GE(cols.size(), 3u) << row;
        starts.push_back(std::stoll(cols[0]));
        estimates.push_back(cols[2] != "-");
    }
    EXPECT_EQ(starts, c.starts);
    EXPECT_EQ(estimates, c.estimates);
    expectRows(run.rows, expectedReadings(c.samples, 1, 1, c.threshold), c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, AnalyzeBlocks,
    ::testing::Values(
        // Loud throughout: listen 0..127, record 128..2175, listen 2176..2303,
        // record 2304..4351.
        BlockCase{"Contiguous", square(4352, 1000), 400, {128, 2304}, {true, true}},
        BlockCase{"FinalPartialBlockNotAnalysed", square(4351, 1000), 400, {128}, {true}},
        BlockCase{"FileEndsInsideTheFirstRecording", square(2175, 1000), 400, {}, {}},
        BlockCase{"ShorterThanOneListeningBlock", square(100, 1000), 400, {}, {}},
        BlockCase{"QuietStart", concat({square(1024, 0), square(2300, 1000)}), 400, {1152}, {true}},
        BlockCase{"LevelEqualToThresholdRecords", square(2176, 400), 400, {128}, {true}},
        BlockCase{"LevelJustBelowThresholdListens", square(2176, 399), 400, {}, {}},
        // Only the first 80 samples of each listening block are loud: they
        // do not count towards its level.
        BlockCase{"LoudOnlyWhereLevelIsNotMeasured",
                  concat({square(80, 8000), square(48, 0), square(80, 8000), square(48, 0),
                          square(2048, 0)}),
                  400, {}, {}},
        // A quiet recorded block is analysed anyway; an exactly constant one
        // gives no estimate, and listening goes on after it.
        BlockCase{"ConstantRecordedBlock",
                  concat({square(128, 2000), square(2048, 0), square(128, 2000), square(2048, 500)}),
                  400, {128, 2304}, {false, true}},
        BlockCase{"ThresholdZeroRecordsSilence", square(4352, 0), 0, {128, 2304}, {false, false}},
        BlockCase{"HighThreshold", concat({square(128, 5000), square(2048, 9000)}), 6000, {}, {}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(AnalyzeTuning, ByNumberAndByCaption)
{
    TempDir dir;
    const auto path = dir.file("tone.wav");
    test::writeSamples16(path, 4096, 1, square(2176, 3000));
    struct Row {
        std::vector<std::string> args;
        std::int32_t tuning;
        std::int32_t string;
    };
    std::vector<Row> rows{
        {{}, 1, 1},
        {{"--string", "6"}, 1, 6},
        {{"--tuning", "5"}, 5, 1},
        {{"--tuning", "Dropped D", "--string", "5"}, 5, 5},
        {{"--tuning", "dropped d"}, 5, 1},
        {{"--tuning", "C major", "--string", "1"}, 9, 1},
        {{"--tuning", "11", "--string", "4"}, 11, 4},
    };
    for (const auto& entry : TuningCatalogue)
        rows.push_back({{"--tuning", entry.caption, "--string", "2"}, entry.number, 2});
    // Every string of every tuning: each reference column against the rule.
    for (std::int32_t t = 1; t <= 11; ++t) {
        for (std::int32_t s = 1; s <= 6; ++s)
            rows.push_back({{"--tuning", std::to_string(t), "--string", std::to_string(s)}, t, s});
    }
    for (const auto& row : rows) {
        auto args = row.args;
        args.push_back(path);
        const auto run = runTsv(args);
        std::string context = row.args.empty() ? "defaults" : "";
        for (const auto& a : row.args)
            context += (context.empty() ? "" : " ") + a;
        EXPECT_EQ(run.exitCode, 0) << context << ": " << run.err;
        const auto samples = square(2176, 3000);
        expectRows(run.rows, expectedReadings(samples, row.tuning, row.string, 400), context);
    }
}

// A pluck a semitone sharp of the Normal low E and the same recording read
// against a string it does not match.
// Readings whose values come from outside the code: a loud listening block,
// then one recorded block of a sine Re[n] = 32768 + round(10000 sin(2 pi f n
// / 4096)), n = 0..2047. The frequencies to two decimals are the analysis's
// worked examples for 82.41 Hz and 110 Hz; the levels (mean |deviation| over
// samples 80..2047, truncated) were worked out apart from the code by a short
// script; the needle angles of the two pinned readings are those of the
// needle's worked positions for ratios beyond 1.065 and below 0.938.
struct WorkedSine {
    const char* name;
    double hz;
    std::int32_t string;       // of Normal
    std::int32_t level;
    double freq;               // to two decimals; 0 where not given
    const char* reference;     // the reference as printed, from the table
    const char* degrees;       // the needle angle as printed; nullptr where not pinned
    friend void PrintTo(const WorkedSine& c, std::ostream* os) { *os << c.name; }
};

class AnalyzeWorkedSine : public ::testing::TestWithParam<WorkedSine> {};

TEST_P(AnalyzeWorkedSine, ReadsTheWorkedValues)
{
    const WorkedSine& c = GetParam();
    std::vector<std::int16_t> samples(128 + 2048);
    for (std::size_t i = 0; i < 128; ++i)
        samples[i] = static_cast<std::int16_t>(i % 2 ? 1000 : -1000);  // level 1000, above 400
    for (int n = 0; n < 2048; ++n)
        samples[static_cast<std::size_t>(128 + n)] =
            static_cast<std::int16_t>(std::nearbyint(10000.0 * std::sin(2.0 * std::numbers::pi * c.hz * n / 4096.0)));
    TempDir dir;
    const auto path = dir.file("sine.wav");
    test::writeSamples16(path, 4096, 1, samples);

    const auto run = runTsv({"--string", std::to_string(c.string), path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.rows.size(), 1u) << "one recorded block";
    const auto cols = split(run.rows[0], '\t');
    ASSERT_EQ(cols.size(), 6u) << run.rows[0];
    EXPECT_EQ(cols[0], "128") << "the recorded block follows the listening block";
    EXPECT_EQ(cols[1], std::to_string(c.level));
    EXPECT_EQ(cols[3], c.reference);
    const double freq = std::stod(cols[2]);
    if (c.freq > 0) {
        EXPECT_NEAR(freq, c.freq, 0.005) << cols[2];
    } else {
        EXPECT_NEAR(freq, c.hz, 0.05) << cols[2];  // near the true pitch
    }
    EXPECT_NEAR(std::stod(cols[4]), 1200.0 * std::log2(freq / std::stod(c.reference)), 0.0051);
    if (c.degrees) {
        EXPECT_EQ(cols[5], c.degrees);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, AnalyzeWorkedSine,
    ::testing::Values(WorkedSine{"LowE8241", 82.41, 1, 6369, 82.44, "82.3600006", nullptr},
                      WorkedSine{"A110", 110.0, 2, 6373, 109.98, "110", nullptr},
                      WorkedSine{"PinnedSharp90", 90.0, 1, 6368, 0.0, "82.3600006", "61.283"},
                      WorkedSine{"PinnedFlat76", 76.0, 1, 6364, 0.0, "82.3600006", "119.187"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AnalyzeReadable, OneLinePerReadingWithNoteCentsAndNeedle)
{
    TempDir dir;
    const auto path = dir.file("sharp.wav");
    const double sharp = referenceFreq(1, 1) * std::exp2(20.0 / 1200.0);
    makePluck(path, {"--rate", "4096", "--freq", std::to_string(sharp), "--seconds", "1.5"});
    const auto expected = expectedReadings(readRecording(path), 1, 1, 400);
    ASSERT_FALSE(expected.empty());

    const auto run = runProcess(Analyze, {path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto out = lines(run.out);
    ASSERT_EQ(out.size(), expected.size()) << run.out;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto& e = expected[i];
        const double seconds = static_cast<double>(e.start) / 4096.0;
        char time[32];
        std::snprintf(time, sizeof time, "%.3f s", seconds);
        char freq[32];
        std::snprintf(freq, sizeof freq, "%.3f Hz", static_cast<double>(*e.freq));
        char cents[32];
        std::snprintf(cents, sizeof cents, "%+.2f cents sharp",
                      1200.0 * std::log2(static_cast<double>(e.ratio)));
        EXPECT_NE(out[i].find(time), std::string::npos) << out[i];
        EXPECT_NE(out[i].find(freq), std::string::npos) << out[i];
        EXPECT_NE(out[i].find(cents), std::string::npos) << out[i];
        EXPECT_NE(out[i].find(" E "), std::string::npos) << out[i];
        // About 20 cents sharp: the needle sits 4 cells right of the mark.
        EXPECT_NE(out[i].find("[----------|---^------]"), std::string::npos) << out[i];
    }

    // Against string 2 (A, 110 Hz) the same pluck reads far flat, off the gauge.
    const auto flat = runProcess(Analyze, {"--string", "2", path});
    for (const auto& line : lines(flat.out)) {
        EXPECT_NE(line.find("flat"), std::string::npos) << line;
        EXPECT_NE(line.find("[<"), std::string::npos) << line;
    }
}

TEST(AnalyzeReadable, SeveralFilesAreHeadedAndSilenceIsSaid)
{
    TempDir dir;
    const auto loud = dir.file("loud.wav");
    const auto quiet = dir.file("quiet.wav");
    test::writeSamples16(loud, 4096, 1, square(2176, 3000));
    test::writeSamples16(quiet, 4096, 1, square(4096, 10));
    const auto run = runProcess(Analyze, {loud, quiet});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto out = lines(run.out);
    ASSERT_EQ(out.size(), 4u) << run.out;
    EXPECT_EQ(out[0], loud + ":");
    EXPECT_NE(out[1].find("0.031 s"), std::string::npos) << out[1];
    EXPECT_EQ(out[2], quiet + ":");
    EXPECT_EQ(out[3], "no block reached the threshold 400");
}

// Several files in TSV: a first column `file` says whose each row is; one
// file keeps the columns scripts read. Names are written so that none can
// end a field or a line: a name with a newline cannot forge a reading.
TEST(AnalyzeTsv, SeveralFilesCarryTheirNamesEscaped)
{
    TempDir dir;
    struct Row {
        const char* name;     // on disk
        const char* printed;  // in the file column
    };
    const Row rows[] = {
        {"plain.wav", "plain.wav"},
        {"forged\n128\t9999\t1\t1\t0.00\t0.000.wav", "forged\\n128\\t9999\\t1\\t1\\t0.00\\t0.000.wav"},
        {"back\\slash\r.wav", "back\\\\slash\\r.wav"},
        {"esc\x1b[2J\x7f.wav", "esc\\x1b[2J\\x7f.wav"},
    };
    std::vector<std::string> args{"--tsv"};
    for (const Row& row : rows) {
        test::writeSamples16(dir.file(row.name), 4096, 1, square(2176, 3000));
        args.push_back(dir.file(row.name));
    }
    const auto run = runProcess(Analyze, args, 30.0);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto out = lines(run.out);
    ASSERT_EQ(out.size(), 1 + std::size(rows)) << run.out;
    EXPECT_EQ(out[0], "file\t" + TsvHeader);
    for (std::size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(out[1 + i].substr(0, out[1 + i].find("\t128\t")), dir.file(rows[i].printed)) << out[1 + i];

    // One file: the columns as ever, no file column.
    const auto one = runProcess(Analyze, {"--tsv", dir.file(rows[1].name)}, 30.0);
    const auto oneOut = lines(one.out);
    ASSERT_EQ(oneOut.size(), 2u) << one.out;
    EXPECT_EQ(oneOut[0], TsvHeader);
    EXPECT_EQ(oneOut[1].substr(0, 4), "128\t");

    // The readable form heads each file with the same escaped name.
    const auto readable = runProcess(Analyze, {dir.file(rows[0].name), dir.file(rows[1].name)}, 30.0);
    const auto readableOut = lines(readable.out);
    ASSERT_EQ(readableOut.size(), 4u) << readable.out;
    EXPECT_EQ(readableOut[2], dir.file(rows[1].printed) + ":");
}

struct BadInputCase {
    const char* name;
    std::vector<std::string> args;  // GOOD, MISSING, TEXT, EMPTY, ONEHZ, LOOP stand for files
    const char* named;              // what the message must name
    bool goodFileRuns;              // the good file's rows still appear
    friend void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }
};

class AnalyzeBadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(AnalyzeBadInput, ExitTwoWithOneLineNamingIt)
{
    const auto& c = GetParam();
    TempDir dir;
    const auto good = dir.file("good.wav");
    test::writeSamples16(good, 4096, 1, square(2176, 3000));
    test::writeText(dir.file("text.wav"), "not audio at all\n");
    test::writeSamples16(dir.file("empty.wav"), 4096, 1, {});
    test::writeSamples16(dir.file("onehz.wav"), 1, 1, square(2176, 3000));
    std::filesystem::create_symlink("loop.wav", dir.file("loop.wav"));
    std::vector<std::string> args{"--tsv"};
    std::string named = c.named;
    for (const auto& a : c.args) {
        const std::string file = a == "GOOD" ? good
                                 : a == "MISSING" ? dir.file("missing.flac")
                                 : a == "TEXT" ? dir.file("text.wav")
                                 : a == "EMPTY" ? dir.file("empty.wav")
                                 : a == "ONEHZ" ? dir.file("onehz.wav")
                                 : a == "LOOP" ? dir.file("loop.wav") : "";
        args.push_back(file.empty() ? a : file);
        if (a == named)
            named = file;
    }
    const auto run = runProcess(Analyze, args, 30.0);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 2);
    const auto errLines = lines(run.err);
    ASSERT_EQ(errLines.size(), 1u) << run.err;
    EXPECT_NE(errLines[0].find(named), std::string::npos) << run.err;
    EXPECT_EQ(errLines[0].rfind("korvelo-analyze: ", 0), 0u) << run.err;
    const auto out = lines(run.out);
    if (c.goodFileRuns) {
        // Two files given: each row starts with its file's name.
        ASSERT_EQ(out.size(), 2u) << run.out;
        EXPECT_EQ(out[0], "file\t" + TsvHeader);
        EXPECT_EQ(out[1].substr(0, good.size() + 5), good + "\t128\t");
    } else {
        EXPECT_TRUE(out.empty()) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyzeBadInput,
    ::testing::Values(
        BadInputCase{"MissingFile", {"MISSING", "GOOD"}, "MISSING", true},
        BadInputCase{"NotAudio", {"GOOD", "TEXT"}, "TEXT", true},
        BadInputCase{"NoSamples", {"EMPTY", "GOOD"}, "EMPTY", true},
        BadInputCase{"RateOneHertz", {"ONEHZ", "GOOD"}, "ONEHZ", true},
        BadInputCase{"SymbolicLinkLoop", {"GOOD", "LOOP"}, "LOOP", true},
        BadInputCase{"TuningNumberTooHigh", {"--tuning", "12", "GOOD"}, "--tuning", false},
        BadInputCase{"TuningZero", {"--tuning", "0", "GOOD"}, "--tuning", false},
        BadInputCase{"TuningUnknownCaption", {"--tuning", "Open G", "GOOD"}, "--tuning", false},
        BadInputCase{"StringZero", {"--string", "0", "GOOD"}, "--string", false},
        BadInputCase{"StringSeven", {"--string", "7", "GOOD"}, "--string", false},
        BadInputCase{"StringNotANumber", {"--string", "low", "GOOD"}, "--string", false},
        BadInputCase{"ThresholdNegative", {"--threshold", "-1", "GOOD"}, "--threshold", false},
        BadInputCase{"ThresholdTooHigh", {"--threshold", "40000", "GOOD"}, "--threshold", false},
        BadInputCase{"ThresholdFraction", {"--threshold", "400.5", "GOOD"}, "--threshold", false},
        BadInputCase{"ThresholdMissingValue", {"GOOD", "--threshold"}, "--threshold", false},
        BadInputCase{"UnknownOption", {"--loudness", "GOOD"}, "--loudness", false},
        BadInputCase{"UnknownShortOption", {"-x", "GOOD"}, "-x: unknown option", false},
        BadInputCase{"FileLikeAnOption", {"GOOD", "-dash.wav"}, "-d: unknown option", false},
        BadInputCase{"ValueMissingAtTheEnd", {"GOOD", "--tuning"}, "--tuning: needs a value", false},
        BadInputCase{"SecondsWithoutLive", {"--seconds", "3", "GOOD"}, "--seconds", false},
        BadInputCase{"NoFile", {}, "FILE", false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A FILE whose name begins with '-' is given after "--", as with any
// program; without it the name is refused as an option.
TEST(AnalyzeProgram, DoubleDashEndsTheOptions)
{
    TempDir dir;
    test::writeSamples16(dir.file("-dash.wav"), 4096, 1, square(2176, 3000));
    struct WorkIn {
        std::filesystem::path before = std::filesystem::current_path();
        explicit WorkIn(const std::string& path) { std::filesystem::current_path(path); }
        ~WorkIn() { std::filesystem::current_path(before); }
    } workIn(dir.file(""));

    const auto run = runProcess(Analyze, {"--tsv", "--", "-dash.wav"}, 30.0);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto out = lines(run.out);
    ASSERT_EQ(out.size(), 2u) << run.out;
    EXPECT_EQ(out[1].substr(0, 4), "128\t");

    const auto refused = runProcess(Analyze, {"--tsv", "-dash.wav"}, 30.0);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("unknown option"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--"), std::string::npos) << "the message says how to give it: " << refused.err;
}

TEST(AnalyzeProgram, HelpAndVersion)
{
    const auto help = runProcess(Analyze, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--tuning", "--string", "--threshold", "--tsv", "--live",
                               "--seconds", "--device", "--input"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const auto version = runProcess(Analyze, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.substr(0, version.out.find('\n') + 1), "korvelo-analyze " KORVELO_VERSION "\n");
    EXPECT_NE(version.out.find("\nLicense GPL-3.0-or-later: GNU GPL version 3 or later"), std::string::npos)
        << version.out;
}

} // namespace
} // namespace korvelo

namespace korvelo {
namespace {

// The shipped demo recording: every string of the Normal tuning is in it
// and reads in tune when that string is selected.
TEST(ShippedRecording, EveryNormalStringReadsInTune)
{
    const std::string path = KORVELO_SHIPPED_RECORDING;
    for (std::int32_t s = 1; s <= StringCount; ++s) {
        const auto run = runTsv({"--string", std::to_string(s), path});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        int inTune = 0;
        for (const auto& row : run.rows) {
            const auto cols = split(row, '\t');
            ASSERT_EQ(cols.size(), 6u) << row;
            if (cols[4] != "-" && std::abs(std::stod(cols[4])) < 2.0)
                ++inTune;
        }
        EXPECT_GE(inTune, 2) << "string " << s;
    }
}

} // namespace
} // namespace korvelo

#include "tools/analyze/analysis.h"
#include "tools/analyze/exitstatus.h"

namespace korvelo {
namespace {

// An error raised inside the block handler halts the cycle at that block;
// the readings before it are kept. (The program's options never let a bad
// string through, so the analysis is driven directly here.)
TEST(AnalyzeHalt, ErrorInTheBlockHandlerStopsAtThatBlock)
{
    const auto samples = concat({square(2176, 3000), square(2176, 3000)});
    AnalysisSettings good;
    const auto ok = analyseSamples(samples, good);
    EXPECT_FALSE(ok.halt);
    ASSERT_EQ(ok.readings.size(), 2u);
    EXPECT_EQ(ok.readings[0].startSample, 128);
    EXPECT_EQ(ok.readings[1].startSample, 2304);

    AnalysisSettings badString;
    badString.string = 7;  // TuningFreqs has no string 7: a range error
    const auto halted = analyseSamples(samples, badString);
    ASSERT_TRUE(halted.halt);
    EXPECT_EQ(halted.halt->blockStart, 128);
    EXPECT_FALSE(halted.halt->message.empty());
    EXPECT_TRUE(halted.readings.empty());
}

// Several files: each is analysed whatever the ones before gave, and the
// run's status is the worst of theirs as the help ranks them (2: a file
// that could not be read, over 1: an analysis that stopped, over 0), in
// either order. (No file makes the program's analysis stop, see above, so
// the files' statuses are given here.)
TEST(AnalyzeStatus, TheWorstStatusOfTheFilesWinsInAnyOrder)
{
    struct Row {
        std::vector<int> files;  // each file's own status, in order
        int run;
    };
    const Row rows[] = {
        {{0}, 0},
        {{0, 0, 0}, 0},
        {{2, 1}, 2},
        {{1, 2}, 2},
        {{0, 1}, 1},
        {{1, 0}, 1},
        {{2, 0}, 2},
        {{0, 2}, 2},
        {{2, 1, 0}, 2},
        {{0, 1, 0, 2, 1}, 2},
        {{1, 0, 1, 0}, 1},
    };
    for (const auto& row : rows) {
        std::vector<std::string> files;
        for (std::size_t i = 0; i < row.files.size(); ++i)
            files.push_back("file" + std::to_string(i));
        std::vector<std::string> analysed;
        const int status = analyseEveryFile(files, [&](const std::string& path) {
            analysed.push_back(path);
            return row.files[analysed.size() - 1];
        });
        std::string statuses;
        for (const int s : row.files)
            statuses += std::to_string(s) + ' ';
        EXPECT_EQ(status, row.run) << "files giving " << statuses;
        EXPECT_EQ(analysed, files) << "files giving " << statuses;
    }
}

} // namespace
} // namespace korvelo

#include "tools/analyze/options.h"

namespace korvelo {
namespace {

// The parser itself, row after row in one process as a test harness or a
// fuzzer calls it: what a row leaves behind must not reach the next one.
TEST(AnalyzeOptions, EachParseStandsOnItsOwn)
{
    struct Row {
        std::vector<std::string> args;
        std::vector<std::string> files;  // when parsed
        const char* error;               // part of the message when refused
    };
    const Row rows[] = {
        {{"--", "-dash.wav"}, {"-dash.wav"}, nullptr},
        {{"a.wav", "--", "--tsv"}, {"a.wav", "--tsv"}, nullptr},
        {{"-xy", "a.wav"}, {}, "-x: unknown option"},
        // After a refusal in the middle of "-xy" nothing of it is left.
        {{"--tsv", "a.wav"}, {"a.wav"}, nullptr},
        {{"-q"}, {}, "-q: unknown option"},
        {{"a.wav", "--tuning"}, {}, "--tuning: needs a value"},
        {{"--tsv=yes", "a.wav"}, {}, "--tsv=yes: takes no value"},
        {{"--loudness=3", "a.wav"}, {}, "--loudness=3: unknown option"},
        {{"b.wav", "-"}, {"b.wav", "-"}, nullptr},
    };
    for (const auto& row : rows) {
        std::vector<std::string> storage{"korvelo-analyze"};
        storage.insert(storage.end(), row.args.begin(), row.args.end());
        std::vector<char*> argv;
        for (auto& a : storage)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string shown = ::testing::PrintToString(row.args);
        try {
            const auto options = parseAnalyzeOptions(static_cast<int>(storage.size()), argv.data());
            EXPECT_EQ(row.error, nullptr) << shown << " was accepted";
            EXPECT_EQ(options.files, row.files) << shown;
        } catch (const OptionError& e) {
            ASSERT_NE(row.error, nullptr) << shown << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(row.error), std::string::npos) << shown << ": " << e.what();
        }
    }
}

} // namespace
} // namespace korvelo
