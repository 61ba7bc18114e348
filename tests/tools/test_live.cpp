// korvelo-analyze --live on the recording back end: a recording played as
// the input device in real time, so no sound server is needed.

#include "subprocess.h"
#include "testfiles.h"
#include "tooloutput.h"
#include "core/tunings.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>

namespace korvelo {
namespace {

using test::runProcess;
using test::runProcessSignalled;
using test::split;
using test::TempDir;

const std::string Analyze = KORVELO_ANALYZE_PATH;
const std::string Pluck = KORVELO_PLUCK_PATH;
const std::string& TsvHeader = test::AnalyzeTsvHeader;

// Two plucks of the Normal A string, 0.2 s into the recording.
std::string makeAString(const TempDir& dir)
{
    const auto path = dir.file("a-string.wav");
    const auto run = runProcess(Pluck, {"--freq", std::to_string(TuningFreqs(1, 2)), "--seconds",
                                        "1.2", "--plucks", "2", "--gap", "0.3", "--silence-before",
                                        "0.2", path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return path;
}

// Checks the TSV of a live run: seconds in the first column, rising, and
// readings of the A string in tune.
void expectLiveRows(const std::string& out, double lastStartAtMost)
{
    static const std::regex Seconds(R"(\d+\.\d\d\d)");
    const auto rows = split(out, '\n');
    ASSERT_GE(rows.size(), 2u) << out;
    EXPECT_EQ(rows[0], TsvHeader);
    double previous = -1.0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]);
        const auto cols = split(rows[i], '\t');
        ASSERT_EQ(cols.size(), 6u);
        EXPECT_TRUE(std::regex_match(cols[0], Seconds));
        const double start = std::stod(cols[0]);
        EXPECT_GT(start, previous);
        EXPECT_LE(start, lastStartAtMost);
        previous = start;
        EXPECT_EQ(std::strtof(cols[3].c_str(), nullptr), TuningFreqs(1, 2));
        ASSERT_NE(cols[2], "-");
        EXPECT_NEAR(std::stod(cols[4]), 0.0, 3.0);
    }
}

TEST(AnalyzeLive, ReadsTheInputUntilTheSecondsHavePassed)
{
    TempDir dir;
    const auto path = makeAString(dir);
    const auto run = runProcess(Analyze, {"--live", "--tsv", "--seconds", "2.5", "--string", "2",
                                          "--input", path},
                                20.0);
    ASSERT_FALSE(run.timedOut) << "the run did not end by itself";
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The input's 2.5 s hold four readings, a recorded block of 0.5 s every
    // 0.53 s or so from 0.2 s on; every one ends within the seconds asked
    // for. At least three: a run that ended early would have fewer.
    expectLiveRows(run.out, 2.5 - 0.5);
    EXPECT_GE(split(run.out, '\n').size(), 1u + 3u) << run.out;
}

class AnalyzeLiveSignal : public ::testing::TestWithParam<int> {};

TEST_P(AnalyzeLiveSignal, EndsCleanlyOnTheSignal)
{
    TempDir dir;
    const auto path = makeAString(dir);
    const auto run = runProcessSignalled(
        Analyze, {"--live", "--tsv", "--string", "2", "--input", path}, GetParam(), 1.5, 20.0);
    ASSERT_FALSE(run.timedOut) << "still running 18 s after the signal";
    EXPECT_EQ(run.signal, 0) << "killed by the signal instead of handling it";
    EXPECT_EQ(run.exitCode, 0) << run.err;
    expectLiveRows(run.out, 1.5);
}

INSTANTIATE_TEST_SUITE_P(Signals, AnalyzeLiveSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& testInfo) {
                             return std::string(testInfo.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

// More seconds than the clock can count from now: the run has no end of its
// own and goes on until it is interrupted, not ending at once.
TEST(AnalyzeLive, SecondsBeyondTheClockRunUntilInterrupted)
{
    TempDir dir;
    const auto path = makeAString(dir);
    const auto run = runProcessSignalled(
        Analyze, {"--live", "--tsv", "--seconds", "1e300", "--string", "2", "--input", path},
        SIGINT, 1.5, 20.0);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    expectLiveRows(run.out, 1.5);
}

TEST(AnalyzeLive, ReadableLinesWithoutTsv)
{
    TempDir dir;
    const auto path = makeAString(dir);
    const auto run = runProcess(Analyze, {"--live", "--seconds", "1.5", "--string", "2",
                                          "--input", path},
                                20.0);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto lines = split(run.out, '\n');
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        EXPECT_NE(line.find(" A "), std::string::npos) << line;
        EXPECT_NE(line.find("(ref  110.00 Hz)"), std::string::npos) << line;
        EXPECT_NE(line.find("[----------"), std::string::npos) << line;
    }
}

TEST(AnalyzeLive, BadInputAndOpenFailure)
{
    TempDir dir;
    const auto good = makeAString(dir);
    const auto text = dir.file("text.wav");
    test::writeText(text, "no samples here\n");
    struct Row {
        std::vector<std::string> args;
        std::string named;
        int status;
    };
    const Row rows[] = {
        {{"--live", "--input", dir.file("missing.wav")}, dir.file("missing.wav"), 2},
        {{"--live", "--input", text}, text, 2},
        {{"--live", good}, "--live", 2},
        {{"--live", "--input", good, "--device", "hw:0"}, "--input", 2},
        {{"--live", "--seconds", "0", "--input", good}, "--seconds", 2},
        {{"--live", "--seconds", "soon", "--input", good}, "--seconds", 2},
        {{"--input", good, good}, "--input", 2},
        // A capture device that does not exist: the device's own message,
        // then the end.
        {{"--live", "--seconds", "5", "--device", "korvelo-no-such-device"}, "sound card", 1},
    };
    for (const auto& row : rows) {
        const auto run = runProcess(Analyze, row.args, 20.0);
        ASSERT_FALSE(run.timedOut) << row.named;
        EXPECT_EQ(run.exitCode, row.status) << row.named << ": " << run.err;
        EXPECT_NE(run.err.find(row.named), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find('\t'), std::string::npos) << "no readings expected: " << run.out;
    }
}

} // namespace
} // namespace korvelo
