// SPDX-License-Identifier: GPL-3.0-or-later
// korvelo-analyze --live on the recording back end: a recording played as
// the input device in real time, so no sound server is needed.

#include "tests/support/process.h"
#include "testfiles.h"
#include "tooloutput.h"
#include "core/classic/tunings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <optional>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvelo {
namespace {

using test::runProcess;
using test::runProcessSignalled;
using test::split;
using test::TempDir;

const std::string Analyze = KORVELO_ANALYZE_PATH;
const std::string Pluck = KORVELO_PLUCK_PATH;
const std::string& TsvHeader = test::AnalyzeTsvHeader;
// How long the recording back end takes an input that gives no samples
// for a lost device, as its message says.
constexpr auto EmptyBound = std::chrono::seconds(8);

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

// The analyser running on, its output read while it runs: the tests wait
// on what it has printed. Ended and reaped at the end of the test.
class LiveRun {
public:
    LiveRun(const TempDir& dir, const std::vector<std::string>& args)
        : m_out(dir.file("live.out")), m_err(dir.file("live.err"))
    {
        std::vector<std::string> words{Analyze};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&m_pid, Analyze.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~LiveRun()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    bool started() const { return m_pid > 0; }
    // The readings so far, without the header.
    std::vector<std::string> rows() const
    {
        auto all = split(read(m_out), '\n');
        if (!all.empty())
            all.erase(all.begin());
        return all;
    }
    std::string err() const { return read(m_err); }
    // Waits until some reading from `from` on satisfies `wanted`.
    bool waitForRow(std::size_t from, const std::function<bool(const std::vector<std::string>&)>& wanted,
                    std::chrono::seconds bound) const
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        do {
            const auto now = rows();
            for (std::size_t i = from; i < now.size(); ++i)
                if (wanted(split(now[i], '\t')))
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }
    // Waits until no reading has come for `quiet`: the input gives nothing.
    bool waitForQuiet(std::chrono::milliseconds quiet, std::chrono::seconds bound) const
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        std::size_t count = rows().size();
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const std::size_t now = rows().size();
            if (now != count) {
                count = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since >= quiet) {
                return true;
            }
        }
        return false;
    }
    // The exit status, once it has ended within the bound.
    std::optional<int> waitExit(std::chrono::seconds bound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        do {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        return std::nullopt;
    }

private:
    static std::string read(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::string m_out;
    std::string m_err;
    pid_t m_pid = -1;
};

// One pluck of the Normal A string, `cents` off, 0.2 s in: a loop of 1.4 s.
void makeAStringAt(const std::string& path, double cents)
{
    const double freq = TuningFreqs(1, 2) * std::pow(2.0, cents / 1200.0);
    const auto run = runProcess(Pluck, {"--freq", std::to_string(freq), "--seconds", "1.2", "--silence-before",
                                        "0.2", path});
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

bool centsAbove(const std::vector<std::string>& cols, double at)
{
    return cols.size() >= 6 && cols[4] != "-" && std::stod(cols[4]) > at;
}

// The input file changes on disk while it plays: replaced by another file
// (renamed over it), or cut to nothing and written again in place. Either
// way the next loop plays it as it is now: the readings come from the new
// pluck, 30 cents sharp.
enum class Change { Replaced, CutAndWrittenAgain };
void PrintTo(Change c, std::ostream* os) { *os << (c == Change::Replaced ? "replaced" : "cut and written again"); }

class AnalyzeLiveInputChanges : public ::testing::TestWithParam<Change> {};

TEST_P(AnalyzeLiveInputChanges, TheNextLoopPlaysTheFileAsItIsNow)
{
    TempDir dir;
    const auto path = dir.file("input.wav");
    const auto sharp = dir.file("sharp.wav");
    makeAStringAt(path, 0.0);
    makeAStringAt(sharp, 30.0);
    LiveRun live(dir, {"--live", "--tsv", "--string", "2", "--input", path});
    ASSERT_TRUE(live.started());
    ASSERT_TRUE(live.waitForRow(0, [](const auto& cols) { return cols.size() >= 6 && cols[4] != "-"; },
                                std::chrono::seconds(10)))
        << "no reading of the first file: " << live.err();
    EXPECT_FALSE(live.waitForRow(0, [](const auto& cols) { return centsAbove(cols, 20.0); }, std::chrono::seconds(0)));

    if (GetParam() == Change::Replaced) {
        std::filesystem::rename(sharp, path);
    } else {
        std::filesystem::resize_file(path, 0);
        // Quiet for longer than a loop: the end of the file has been met
        // while it was empty.
        ASSERT_TRUE(live.waitForQuiet(std::chrono::milliseconds(2000), std::chrono::seconds(10)))
            << "the readings went on from a file cut to nothing";
        std::filesystem::copy_file(sharp, path, std::filesystem::copy_options::overwrite_existing);
    }
    const std::size_t before = live.rows().size();
    EXPECT_TRUE(live.waitForRow(before, [](const auto& cols) { return centsAbove(cols, 20.0); },
                                std::chrono::seconds(10)))
        << "the input stayed as it was before the change: " << live.err();
}

INSTANTIATE_TEST_SUITE_P(Changes, AnalyzeLiveInputChanges,
                         ::testing::Values(Change::Replaced, Change::CutAndWrittenAgain),
                         [](const auto& testInfo) {
                             return std::string(testInfo.param == Change::Replaced ? "Replaced"
                                                                                   : "CutAndWrittenAgain");
                         });

// A file that stays empty: a line naming it, then the end as for a lost
// device, instead of silence for ever.
TEST(AnalyzeLive, AnInputThatStaysEmptyIsSaidAndEnds)
{
    TempDir dir;
    const auto path = dir.file("input.wav");
    makeAStringAt(path, 0.0);
    LiveRun live(dir, {"--live", "--tsv", "--string", "2", "--input", path});
    ASSERT_TRUE(live.started());
    ASSERT_TRUE(live.waitForRow(0, [](const auto& cols) { return cols.size() >= 6; }, std::chrono::seconds(10)));
    const auto emptied = std::chrono::steady_clock::now();
    std::filesystem::resize_file(path, 0);
    // The bound: a loop, eight seconds of an empty file, a block.
    const auto status = live.waitExit(std::chrono::seconds(20));
    ASSERT_TRUE(status) << "still running on an empty file";
    // ... and not less: the eight seconds only start once the file is empty.
    EXPECT_GE(std::chrono::steady_clock::now() - emptied, EmptyBound);
    EXPECT_EQ(*status, 1);
    const std::string err = live.err();
    EXPECT_NE(err.find(path), std::string::npos) << err;
    EXPECT_NE(err.find("no samples for 8 s"), std::string::npos) << err;
    EXPECT_NE(err.find("Wave Input Error# : 2"), std::string::npos) << err;
}

// Samples that come back start the bound afresh: an input empty for a
// while, then playing, then empty again, ends a whole bound after it was
// emptied the second time, not a bound after the first.
TEST(AnalyzeLive, AnInputEmptyAgainGetsTheWholeBoundAgain)
{
    TempDir dir;
    const auto path = dir.file("input.wav");
    const auto sharp = dir.file("sharp.wav");
    makeAStringAt(path, 0.0);
    makeAStringAt(sharp, 30.0);
    LiveRun live(dir, {"--live", "--tsv", "--string", "2", "--input", path});
    ASSERT_TRUE(live.started());
    ASSERT_TRUE(live.waitForRow(0, [](const auto& cols) { return cols.size() >= 6; }, std::chrono::seconds(10)));

    std::filesystem::resize_file(path, 0);
    // Quiet for longer than a loop: the end was met while the file was
    // empty, so its empty time is counting.
    ASSERT_TRUE(live.waitForQuiet(std::chrono::milliseconds(2000), std::chrono::seconds(6)))
        << "the readings went on from a file cut to nothing";
    std::filesystem::copy_file(sharp, path, std::filesystem::copy_options::overwrite_existing);
    const std::size_t before = live.rows().size();
    ASSERT_TRUE(live.waitForRow(before, [](const auto& cols) { return centsAbove(cols, 20.0); },
                                std::chrono::seconds(10)))
        << "no reading of the file written again: " << live.err();

    const auto emptiedAgain = std::chrono::steady_clock::now();
    std::filesystem::resize_file(path, 0);
    const auto status = live.waitExit(std::chrono::seconds(20));
    ASSERT_TRUE(status) << "still running on an empty file";
    EXPECT_GE(std::chrono::steady_clock::now() - emptiedAgain, EmptyBound)
        << "ended before the bound: its clock ran on from the first empty stretch";
    EXPECT_EQ(*status, 1);
    const std::string err = live.err();
    EXPECT_NE(err.find("no samples for 8 s"), std::string::npos) << err;
}

} // namespace
} // namespace korvelo
