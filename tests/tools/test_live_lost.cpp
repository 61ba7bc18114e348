// SPDX-License-Identifier: GPL-3.0-or-later
// korvelo-analyze --live when its sound server goes away or stops
// answering, on a server of the test's own: a server that went away ends
// the run with the device's numbered message and status 1, as a failed
// open does; a stopped one does not hold up the end it was asked for.

#include "tests/support/serverobjects.h"
#include "tests/support/privateserver.h"
#include "tests/support/processstate.h"
#include "tests/support/realparts.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const std::string Analyze = KORVELO_ANALYZE_PATH;

// Whether process `pid` has a thread of that name.
bool hasThread(pid_t pid, const std::string& name)
{
    std::error_code ec;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            return true;
    }
    return false;
}

// The analyser once it is capturing: the process whose record stream the
// server lists (on a server of the test's own, the analyser's) and whose
// capture loop runs. The stream is listed already while the probe's and
// the capture's opens are under way; the loop starts once the open is done.
std::optional<pid_t> waitForCapture(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    do {
        for (const auto& stream : korvelo::test::serverObjects("source-outputs")) {
            const std::string pid = korvelo::test::property(stream, "application.process.id");
            if (!pid.empty() && hasThread(static_cast<pid_t>(std::stol(pid)), "korvelo-capture"))
                return static_cast<pid_t>(std::stol(pid));
        }
        std::this_thread::sleep_for(20ms);
    } while (Clock::now() < deadline);
    return std::nullopt;
}

class LiveLostServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVELO_NEEDS_REAL_AUDIO();
        ASSERT_TRUE(m_server.start()) << m_server.error();
        m_server.useInThisProcess();
    }

    korvelo::test::PrivateSoundServer m_server;
};

TEST_F(LiveLostServer, AServerThatGoesAwayEndsTheRunWithTheOpensMessage)
{
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(::strsignal(signal));
        if (signal != SIGKILL) {
            m_server.stop();
            ASSERT_TRUE(m_server.start()) << m_server.error();
            m_server.useInThisProcess();
        }
        auto run = std::async(std::launch::async, [] {
            return korvelo::test::runProcess(Analyze, {"--live", "--seconds", "20"}, 30.0);
        });
        ASSERT_TRUE(waitForCapture(15s)) << "the analyser did not start capturing";
        const auto killed = Clock::now();
        ASSERT_EQ(::kill(m_server.pid(), signal), 0);
        ASSERT_EQ(run.wait_for(15s), std::future_status::ready) << "the run went on after the server went";
        const auto took = Clock::now() - killed;
        const auto r = run.get();
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("korvelo-analyze: Wave Input Error# : 2\n"), std::string::npos) << r.err;
        EXPECT_LT(took, 3s) << "the run noticed the lost server late";
    }
}

TEST_F(LiveLostServer, AStoppedServerDoesNotHoldUpTheEnd)
{
    auto run = std::async(std::launch::async, [] {
        return korvelo::test::runProcess(Analyze, {"--live", "--seconds", "20"}, 30.0);
    });
    const auto analyser = waitForCapture(15s);
    ASSERT_TRUE(analyser) << "the analyser did not start capturing";
    ASSERT_EQ(::kill(m_server.pid(), SIGSTOP), 0);
    const bool stopped = korvelo::test::waitUntilStopped(m_server.pid(), 5000ms);
    const auto signalled = Clock::now();
    const bool termed = ::kill(*analyser, SIGTERM) == 0;
    const bool ended = run.wait_for(15s) == std::future_status::ready;
    const auto took = Clock::now() - signalled;
    // Going on before any assertion: the server must not stay stopped.
    ::kill(m_server.pid(), SIGCONT);
    ASSERT_TRUE(stopped) << "the server did not stop";
    ASSERT_TRUE(termed) << "no analyser " << *analyser << " to signal";
    ASSERT_TRUE(ended) << "the run did not end while its server was stopped";
    const auto r = run.get();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_LT(took, 1500ms) << "the end waited on the stopped server";
}

} // namespace
