// The playback mute switch after the ways out the program's own shut-down
// never sees: killed, crashed, ended by a signal nobody handles, its display
// gone, its sound server stopped or gone. Each row runs the real program on
// a sound server of the test's own, so that stopping or killing it leaves
// the other tests theirs; the row that kills the display kills a display of
// its own.

#include "tests/e2e/harness/process.h"
#include "tests/e2e/harness/tuner.h"
#include "tests/e2e/harness/xsession.h"
#include "tests/support/privateserver.h"
#include "tests/support/realparts.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace korvelo::e2e {
namespace {

const std::string ProgramPath = KORVELO_PROGRAM;

// How soon after the program's end (or after the server answers again) the
// switch must be back.
constexpr auto RestoreBound = 1s;
// How long a stopped or vanished server may hold up the end, on top of an
// ordinary end.
constexpr auto EndBound = 1500ms;

enum class Way {
    Signal,               // a signal the program does not handle, or SIGTERM
    DisplayGone,          // its X server killed
    ServerStoppedThenTerm,
    ServerGoneThenTerm,
};

struct WayOutRow {
    const char* name;
    Way way;
    int signal;        // for Way::Signal
    bool mutedBefore;  // the user's switch before the tuner starts
};

void PrintTo(const WayOutRow& row, std::ostream* os) { *os << row.name; }

// A process's parent and state from /proc/PID/stat, or nothing once it
// has gone.
struct ProcStat {
    pid_t parent = 0;
    char state = '?';
    std::string name;
};
std::optional<ProcStat> procStat(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text))
        return std::nullopt;
    // PID (NAME) STATE PARENT ...; the name may hold blanks and parentheses.
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > text.size())
        return std::nullopt;
    ProcStat s;
    s.name = text.substr(open + 1, close - open - 1);
    s.state = text[close + 2];
    s.parent = static_cast<pid_t>(std::atol(text.c_str() + close + 4));
    return s;
}

// The mute switch's guard the tuner started: its child of that name.
pid_t guardOf(pid_t tuner)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::atol(name.c_str()));
        const auto s = procStat(pid);
        // The name as the kernel keeps it, cut to 15 characters.
        if (s && s->parent == tuner && std::string("korvelo-muteguard").rfind(s->name, 0) == 0)
            return pid;
    }
    return 0;
}

bool waitForEnd(pid_t pid, std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    do {
        const auto s = procStat(pid);
        if (!s || s->state == 'Z' || s->state == 'X')
            return true;
        std::this_thread::sleep_for(20ms);
    } while (Clock::now() < deadline);
    return false;
}

// An X display of the test's own (scripts/display.sh in a folder of its own).
class OwnDisplay {
public:
    OwnDisplay() : m_state("korvelo-own-display") {}
    ~OwnDisplay() { script("stop"); }
    bool start()
    {
        if (!script("start"))
            return false;
        std::ifstream env(m_state.file("display.env"));
        for (std::string line; std::getline(env, line);)
            if (line.rfind("DISPLAY=", 0) == 0)
                m_display = line.substr(8);
        return !m_display.empty();
    }
    const std::string& display() const { return m_display; }
    pid_t pid() const
    {
        std::ifstream in(m_state.file("display.pid"));
        long p = 0;
        in >> p;
        return static_cast<pid_t>(p);
    }

private:
    bool script(const char* command) const
    {
        return run({"bash", KORVELO_DISPLAY_SCRIPT, command, m_state.path()}, {}, 30s).ok();
    }
    TempDir m_state;
    std::string m_display;
};

// The real program on a sound server of the test's own.
class OwnServerProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Requirement r = realServices(true);
        if (!r.met)
            KORVELO_REAL_PART_MISSING(r.part, r.reason);
        // The crashing rows would leave core files in the test's folder.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ASSERT_TRUE(m_server.start()) << m_server.error();
        m_sink = m_server.environment().at("KORVELO_TEST_MUTED_SINK");
    }

    EnvChanges serverEnvironment() const
    {
        EnvChanges env;
        for (const auto& [name, value] : m_server.environment())
            env[name] = value;
        return env;
    }

    std::optional<bool> muted() const { return sinkMuted(m_sink, serverEnvironment()); }
    bool setMuted(bool on) const { return setSinkMuted(m_sink, on, serverEnvironment()); }
    bool waitFor(bool on, std::chrono::milliseconds bound) const
    {
        return waitForSinkMute(m_sink, on, bound, serverEnvironment());
    }

    Process startTuner(const std::string& display)
    {
        EnvChanges env = tunerEnvironment();
        for (const auto& [name, value] : serverEnvironment())
            env[name] = value;
        if (!display.empty())
            env["DISPLAY"] = display;
        return Process::start({ProgramPath}, env, m_log.file("korvelo.log"));
    }

    std::string log(Process& p) const { return p.log(); }

    test::PrivateSoundServer m_server;
    std::string m_sink;
    TempDir m_log;
};

class WayOut : public OwnServerProgram, public ::testing::WithParamInterface<WayOutRow> {};

TEST_P(WayOut, TheSwitchGoesBackAsTheUserHadIt)
{
    const WayOutRow row = GetParam();
    ASSERT_TRUE(setMuted(row.mutedBefore)) << "pactl cannot set the mute of " << m_sink;

    std::optional<OwnDisplay> display;
    if (row.way == Way::DisplayGone) {
        display.emplace();
        ASSERT_TRUE(display->start()) << "no display of the test's own";
    }
    Process tuner = startTuner(display ? display->display() : std::string());
    // The guard comes first, then the switch goes on.
    pid_t guard = 0;
    for (const auto deadline = Clock::now() + 10s; !guard && Clock::now() < deadline;) {
        guard = guardOf(tuner.pid());
        if (!guard)
            std::this_thread::sleep_for(20ms);
    }
    ASSERT_GT(guard, 0) << "no mute switch guard runs beside the tuner; its output:\n" << log(tuner);
    ASSERT_TRUE(waitFor(true, 10s)) << "the sink is not muted while the tuner runs; its output:\n"
                                    << log(tuner);
    std::this_thread::sleep_for(300ms);

    const pid_t server = m_server.pid();
    std::optional<ExitStatus> status;
    switch (row.way) {
    case Way::Signal:
        tuner.signal(row.signal);
        status = tuner.wait(10s);
        break;
    case Way::DisplayGone:
        ASSERT_EQ(::kill(display->pid(), SIGKILL), 0);
        status = tuner.wait(10s);
        break;
    case Way::ServerStoppedThenTerm:
    case Way::ServerGoneThenTerm: {
        ASSERT_EQ(::kill(server, row.way == Way::ServerStoppedThenTerm ? SIGSTOP : SIGKILL), 0);
        std::this_thread::sleep_for(100ms);
        const auto begin = Clock::now();
        tuner.signal(SIGTERM);
        status = tuner.wait(10s);
        const auto took = Clock::now() - begin;
        EXPECT_LT(took, EndBound) << "the end waited on the sound server";
        break;
    }
    }
    ASSERT_TRUE(status) << "the program did not end; its output:\n" << log(tuner);
    const auto ended = Clock::now();

    switch (row.way) {
    case Way::Signal:
        if (row.signal == SIGTERM) {
            EXPECT_TRUE(status->exited || (status->signalled && status->signal == SIGTERM))
                << status->describe();
        } else if (row.signal == SIGKILL) {
            EXPECT_TRUE(status->signalled && status->signal == SIGKILL) << status->describe();
        }
        break;
    case Way::DisplayGone:
        EXPECT_FALSE(status->exited && status->code == 0) << status->describe();
        break;
    case Way::ServerStoppedThenTerm:
        ASSERT_EQ(::kill(server, SIGCONT), 0);
        break;
    case Way::ServerGoneThenTerm:
        // The server comes back on the same socket, its sinks made anew.
        m_server.stop();
        ASSERT_TRUE(m_server.start()) << m_server.error();
        break;
    }
    const auto from = row.way == Way::ServerGoneThenTerm || row.way == Way::ServerStoppedThenTerm
        ? Clock::now()
        : ended;
    const bool back = waitFor(row.mutedBefore, RestoreBound);
    EXPECT_TRUE(back) << "the mute switch is " << (muted().value_or(false) ? "on" : "off")
                      << " after " << status->describe() << ", not as it was before; output:\n"
                      << log(tuner);
    if (back) {
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from);
        RecordProperty("restored_after_ms", static_cast<int>(took.count()));
    }

    // The guard is done within the same time (a switch already as it was
    // shows no write, nor does a server made anew), and a change now stays.
    EXPECT_TRUE(waitForEnd(guard, RestoreBound)) << "the guard is still there";
    ASSERT_TRUE(setMuted(!row.mutedBefore));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(muted(), std::optional<bool>(!row.mutedBefore)) << "the switch was written again afterwards";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WayOut,
    ::testing::Values(WayOutRow{"Sigterm", Way::Signal, SIGTERM, false},
                      WayOutRow{"Sigkill", Way::Signal, SIGKILL, false},
                      WayOutRow{"SigkillAlreadyMuted", Way::Signal, SIGKILL, true},
                      WayOutRow{"Sigquit", Way::Signal, SIGQUIT, false},
                      // A crash; and what an exception nobody catches or a
                      // failed allocation ends in.
                      WayOutRow{"Sigsegv", Way::Signal, SIGSEGV, false},
                      WayOutRow{"Sigabrt", Way::Signal, SIGABRT, false},
                      WayOutRow{"Sigusr1", Way::Signal, SIGUSR1, false},
                      WayOutRow{"Sigpipe", Way::Signal, SIGPIPE, false},
                      WayOutRow{"Sigalrm", Way::Signal, SIGALRM, false},
                      WayOutRow{"DisplayGone", Way::DisplayGone, 0, false},
                      WayOutRow{"ServerStoppedThenSigterm", Way::ServerStoppedThenTerm, 0, false},
                      WayOutRow{"ServerGoneThenSigterm", Way::ServerGoneThenTerm, 0, false}),
    [](const auto& rowInfo) { return std::string(rowInfo.param.name); });

// The sound server goes away while the cycle runs: the block under way
// comes back, the next block's open fails, its message box shows, and once
// it is dismissed the program ends through its shut-down with status 0.
class ServerGoneWhileCapturing : public OwnServerProgram {};

TEST_F(ServerGoneWhileCapturing, TheOpensMessageThenTheEnd)
{
    ASSERT_TRUE(setMuted(false));
    XSession x;
    EnvChanges env = tunerEnvironment();
    for (const auto& [name, value] : serverEnvironment())
        env[name] = value;
    TunerSession tuner(x, ProgramPath, {}, env, m_log.file("korvelo.log"));
    ASSERT_TRUE(tuner.dismissAbout()) << "the About box did not close";
    tuner.clickControl(layout::Tune);
    std::this_thread::sleep_for(500ms);

    ASSERT_EQ(::kill(m_server.pid(), SIGKILL), 0);
    const auto box = x.waitForTitlePrefix("Korvelo For Windows", 5s);
    ASSERT_TRUE(box) << "no message box after the server went; output:\n" << tuner.process().log();
    x.focus(box->id);
    x.sync();
    x.pressKey("Return");
    const auto status = tuner.waitForExit(5s);
    ASSERT_TRUE(status) << "the program went on after the message";
    EXPECT_TRUE(status->exited && status->code == 0) << status->describe() << "\n" << tuner.process().log();

    // The switch goes back once a server is there again.
    m_server.stop();
    ASSERT_TRUE(m_server.start()) << m_server.error();
    EXPECT_TRUE(waitFor(false, RestoreBound));
}

} // namespace
} // namespace korvelo::e2e
