// SPDX-License-Identifier: GPL-3.0-or-later
// The playback mute switch after the ways out the program's own shut-down
// never sees: killed, crashed, ended by a signal nobody handles, its display
// gone, its sound server stopped or gone; two tuners at once in every
// order of their ends; the keeper of the switch killed; the default sink
// changed while the tuner runs. Each row runs the real program on a sound
// server of the test's own, so that stopping or killing it leaves the other
// tests theirs; the row that kills the display kills a display of its own.
// Every keeper a row caused is ended with the row: the test process is
// their reaper once their tuner has gone, and each row has a runtime folder
// of its own where its keepers' sockets lie.

#include "tests/support/process.h"
#include "tests/e2e/harness/keepers.h"
#include "tests/e2e/harness/tuner.h"
#include "tests/e2e/harness/xsession.h"
#include "tests/support/privateserver.h"
#include "tests/support/realparts.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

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
    // The user's switch before the tuner starts. Muted before, the user
    // unmutes it while the tuner runs, and a server made anew starts
    // unmuted: so a write that is missing, or that writes "off" instead of
    // the saved state, leaves the switch other than as it must end.
    bool mutedBefore;
};

void PrintTo(const WayOutRow& row, std::ostream* os) { *os << row.name; }

// Waits for exactly one keeper under the folder (other than `not`).
pid_t waitForKeeper(const std::string& folder, std::chrono::milliseconds bound, pid_t not_ = 0)
{
    const auto deadline = Clock::now() + bound;
    do {
        auto found = keepersUnder(folder);
        found.erase(not_);
        if (found.size() == 1)
            return *found.begin();
        std::this_thread::sleep_for(20ms);
    } while (Clock::now() < deadline);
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
        // Keepers whose tuner has gone come to this process, which ends
        // them with the row.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    void TearDown() override
    {
        // Still retrying against a server the row has stopped, or left by
        // a failure: none outlives the row.
        for (const pid_t keeper : keepersUnder(m_runtime.path())) {
            ::kill(keeper, SIGKILL);
            ::waitpid(keeper, nullptr, 0);
        }
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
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
    // The row's keeper, once the tuner has started it.
    pid_t keeper(std::chrono::milliseconds bound = 10s, pid_t not_ = 0) const
    {
        return waitForKeeper(m_runtime.path(), bound, not_);
    }

    Process startTuner(const std::string& display)
    {
        EnvChanges env = tunerEnvironment();
        for (const auto& [name, value] : serverEnvironment())
            env[name] = value;
        if (!display.empty())
            env["DISPLAY"] = display;
        env["XDG_RUNTIME_DIR"] = m_runtime.path();
        return Process::start({ProgramPath}, env, m_log.file("korvelo" + std::to_string(m_started++) + ".log"));
    }

    std::string log(Process& p) const { return p.log(); }

    test::PrivateSoundServer m_server;
    std::string m_sink;
    TempDir m_log;
    // The tuners' runtime folder, private as a user's is (mkdtemp: 0700).
    TempDir m_runtime{"korvelo-runtime"};
    int m_started = 0;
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
    // The keeper comes first, then the switch goes on.
    const pid_t guard = keeper();
    ASSERT_GT(guard, 0) << "no keeper of the mute switch runs for the tuner; its output:\n" << log(tuner);
    ASSERT_TRUE(waitFor(true, 10s)) << "the sink is not muted while the tuner runs; its output:\n"
                                    << log(tuner);
    if (row.mutedBefore) {
        // Already muted, the switch says nothing of the tuner's own write;
        // its main window shows only after that write.
        XSession x(display ? display->display() : std::string());
        ASSERT_TRUE(x.waitForWindow("KVO11", 15s)) << "no main window; its output:\n" << log(tuner);
        ASSERT_TRUE(setMuted(false)) << "the user's change while the tuner runs";
    }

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
    // The keeper ends once its write went through; the switch is then as
    // the user had it before the tuner started.
    const bool keeperEnded = waitForEnd(guard, RestoreBound);
    EXPECT_TRUE(keeperEnded) << "the keeper is still there";
    EXPECT_EQ(muted(), std::optional<bool>(row.mutedBefore))
        << "the mute switch after " << status->describe() << " is not as it was before; output:\n" << log(tuner);
    if (keeperEnded) {
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from);
        RecordProperty("restored_after_ms", static_cast<int>(took.count()));
    }
    // Nothing of the tuner's is left to write the switch again.
    EXPECT_TRUE(keepersUnder(m_runtime.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WayOut,
    ::testing::Values(WayOutRow{"Sigterm", Way::Signal, SIGTERM, false},
                      WayOutRow{"SigtermAlreadyMuted", Way::Signal, SIGTERM, true},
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
                      WayOutRow{"ServerStoppedThenSigtermAlreadyMuted", Way::ServerStoppedThenTerm, 0, true},
                      // A server made anew starts unmuted: only a write
                      // made after it came back leaves the switch muted.
                      WayOutRow{"ServerGoneThenSigtermAlreadyMuted", Way::ServerGoneThenTerm, 0, true}),
    [](const auto& rowInfo) { return std::string(rowInfo.param.name); });

// The sound server goes away while the cycle runs: the block under way
// comes back, the next block's open fails, its message box shows, and once
// it is dismissed the program ends through its shut-down with status 0.
class ServerGoneWhileCapturing : public OwnServerProgram {};

TEST_F(ServerGoneWhileCapturing, TheOpensMessageThenTheEnd)
{
    // Muted before: the server made anew starts unmuted, so only the
    // keeper's write leaves it muted.
    ASSERT_TRUE(setMuted(true));
    XSession x;
    EnvChanges env = tunerEnvironment();
    for (const auto& [name, value] : serverEnvironment())
        env[name] = value;
    env["XDG_RUNTIME_DIR"] = m_runtime.path();
    TunerSession tuner(x, ProgramPath, {}, env, m_log.file("korvelo.log"));
    ASSERT_TRUE(tuner.dismissAbout()) << "the About box did not close";
    tuner.clickControl(layout::Tune);
    // Capturing: the tuner's stream is on the server.
    bool capturing = false;
    for (const auto deadline = Clock::now() + 5s; !capturing && Clock::now() < deadline;) {
        const CommandResult r = run({"pactl", "list", "short", "source-outputs"}, serverEnvironment(), 5s);
        capturing = r.ok() && !r.output.empty();
        if (!capturing)
            std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(capturing) << "no capture stream on the server after Start";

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
    const pid_t guard = keeper(1s);
    ASSERT_GT(guard, 0) << "no keeper waits for the server";
    m_server.stop();
    ASSERT_TRUE(m_server.start()) << m_server.error();
    EXPECT_TRUE(waitForEnd(guard, RestoreBound)) << "the keeper is still there";
    EXPECT_EQ(muted(), std::optional<bool>(true));
}

// Two tuners at once (a double click on the launcher): A starts, then B;
// they end in either order, each by SIGTERM (through its shut-down) or
// SIGKILL. The switch stays on while either listens and goes back to the
// state before A when the last has gone.
struct TwoTunersRow {
    const char* name;
    bool firstEndsFirst;
    int signal;      // to the one that ends first
    int lastSignal;  // to the one that ends last
};
void PrintTo(const TwoTunersRow& row, std::ostream* os) { *os << row.name; }

class TwoTuners : public OwnServerProgram, public ::testing::WithParamInterface<TwoTunersRow> {};

TEST_P(TwoTuners, TheSwitchGoesBackWhenTheLastEnds)
{
    const TwoTunersRow row = GetParam();
    ASSERT_TRUE(setMuted(false));
    Process a = startTuner({});
    const pid_t guard = keeper();
    ASSERT_GT(guard, 0) << "no keeper for the first tuner; its output:\n" << log(a);
    ASSERT_TRUE(waitFor(true, 10s)) << "the first tuner did not mute the sink";
    Process b = startTuner({});
    // The second joins the first one's keeper: its connection is the
    // keeper's second (its socket and the first tuner's pair).
    const auto joined = [&] {
        const auto deadline = Clock::now() + 10s;
        do {
            std::size_t sockets = 0;
            std::error_code e;
            for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(guard) + "/fd", e)) {
                std::error_code ignored;
                if (std::filesystem::read_symlink(fd.path(), ignored).string().rfind("socket:", 0) == 0)
                    ++sockets;
            }
            // The first tuner's, the listening socket and the second's.
            if (sockets >= 3)
                return true;
            std::this_thread::sleep_for(20ms);
        } while (Clock::now() < deadline);
        return false;
    };
    ASSERT_TRUE(joined()) << "the second tuner did not join the keeper; its output:\n" << log(b);
    EXPECT_EQ(keepersUnder(m_runtime.path()), std::set<pid_t>{guard}) << "a keeper of its own for the second";

    Process& first = row.firstEndsFirst ? a : b;
    Process& last = row.firstEndsFirst ? b : a;
    first.signal(row.signal);
    ASSERT_TRUE(first.wait(10s)) << "the tuner that ends first did not end";
    // The other still listens: the switch stays on for as long as a
    // restore would take to show.
    EXPECT_FALSE(waitFor(false, RestoreBound)) << "the speakers came back on while a tuner still listens";
    EXPECT_TRUE(keepersUnder(m_runtime.path()).count(guard)) << "the keeper ended while a tuner holds the switch";

    last.signal(row.lastSignal);
    ASSERT_TRUE(last.wait(10s)) << "the tuner that ends last did not end";
    EXPECT_TRUE(waitForEnd(guard, RestoreBound)) << "the keeper is still there";
    EXPECT_EQ(muted(), std::optional<bool>(false)) << "not as before the first tuner started";
}

INSTANTIATE_TEST_SUITE_P(
    Orders, TwoTuners,
    ::testing::Values(TwoTunersRow{"FirstEndsFirstSigterm", true, SIGTERM, SIGTERM},
                      TwoTunersRow{"SecondEndsFirstSigterm", false, SIGTERM, SIGTERM},
                      TwoTunersRow{"FirstEndsFirstSigkill", true, SIGKILL, SIGKILL},
                      TwoTunersRow{"SecondEndsFirstSigkill", false, SIGKILL, SIGKILL},
                      TwoTunersRow{"FirstKilledThenSecondSigterm", true, SIGKILL, SIGTERM},
                      TwoTunersRow{"SecondKilledThenFirstSigterm", false, SIGKILL, SIGTERM},
                      TwoTunersRow{"FirstSigtermThenSecondKilled", true, SIGTERM, SIGKILL},
                      TwoTunersRow{"SecondSigtermThenFirstKilled", false, SIGTERM, SIGKILL}),
    [](const auto& rowInfo) { return std::string(rowInfo.param.name); });

// The keeper killed while the tuner runs: the tuner makes another at once,
// holding the same saved state, and that one puts the switch back.
class KeeperKilled : public OwnServerProgram, public ::testing::WithParamInterface<bool> {};

TEST_P(KeeperKilled, IsReplacedAndTheSwitchStillGoesBack)
{
    const bool mutedBefore = GetParam();
    ASSERT_TRUE(setMuted(mutedBefore));
    Process tuner = startTuner({});
    const pid_t first = keeper();
    ASSERT_GT(first, 0) << "no keeper; output:\n" << log(tuner);
    ASSERT_TRUE(waitFor(true, 10s));
    // The tuner's own write is done once its main window shows.
    ASSERT_TRUE(XSession().waitForWindow("KVO11", 15s)) << "no main window; output:\n" << log(tuner);
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(waitForEnd(first, 5s));
    const pid_t second = keeper(2s, first);
    ASSERT_GT(second, 0) << "the dead keeper was not replaced; output:\n" << log(tuner);
    // The replacement holds the state saved before the tuner started, not
    // the switch as it reads now.
    const auto words = commandLine(second);
    const auto restore = std::find(words.begin(), words.end(), "--restore");
    ASSERT_NE(restore, words.end());
    ASSERT_NE(restore + 1, words.end());
    EXPECT_EQ(*(restore + 1), mutedBefore ? "on" : "off");
    if (mutedBefore) {
        ASSERT_TRUE(setMuted(false)) << "the user's change while the tuner runs";
    }

    tuner.signal(SIGKILL);
    ASSERT_TRUE(tuner.wait(10s));
    EXPECT_TRUE(waitForEnd(second, RestoreBound)) << "the second keeper is still there";
    EXPECT_EQ(muted(), std::optional<bool>(mutedBefore));
}

INSTANTIATE_TEST_SUITE_P(Before, KeeperKilled, ::testing::Values(false, true),
                         [](const auto& rowInfo) { return std::string(rowInfo.param ? "AlreadyMuted" : "Unmuted"); });

// The default sink changes while the tuner runs (headphones plugged in):
// the sink the tuner muted goes back, and the new default, which the user
// had muted beforehand, is not written.
class DefaultSinkChanged : public OwnServerProgram, public ::testing::WithParamInterface<int> {};

TEST_P(DefaultSinkChanged, TheMutedSinkGoesBackAndTheNewOneIsLeftAlone)
{
    const std::string other = m_server.environment().at("KORVELO_TEST_PLAY_SINK");
    const EnvChanges env = serverEnvironment();
    ASSERT_TRUE(setMuted(false));
    ASSERT_TRUE(setSinkMuted(other, true, env));
    Process tuner = startTuner({});
    const pid_t guard = keeper();
    ASSERT_GT(guard, 0) << "no keeper; output:\n" << log(tuner);
    ASSERT_TRUE(waitFor(true, 10s));

    // PipeWire takes the new default up through its session manager.
    bool changed = false;
    for (const auto deadline = Clock::now() + 5s; !changed && Clock::now() < deadline;) {
        run({"pactl", "set-default-sink", other}, env, 5s);
        const CommandResult now = run({"pactl", "get-default-sink"}, env, 5s);
        changed = now.ok() && now.output.rfind(other, 0) == 0;
        if (!changed)
            std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(changed) << "the default sink did not change";

    tuner.signal(GetParam());
    ASSERT_TRUE(tuner.wait(10s));
    EXPECT_TRUE(waitForEnd(guard, RestoreBound)) << "the keeper is still there";
    EXPECT_EQ(muted(), std::optional<bool>(false)) << "the sink the tuner muted stays muted";
    EXPECT_EQ(sinkMuted(other, env), std::optional<bool>(true)) << "the new default sink was written";
}

INSTANTIATE_TEST_SUITE_P(Ends, DefaultSinkChanged, ::testing::Values(SIGTERM, SIGKILL),
                         [](const auto& rowInfo) { return std::string(rowInfo.param == SIGTERM ? "Sigterm" : "Sigkill"); });

} // namespace
} // namespace korvelo::e2e
