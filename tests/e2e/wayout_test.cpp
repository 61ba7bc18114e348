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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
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

// Waits until the process is stopped (by a signal, or stopped under its
// tracer).
bool waitForStop(pid_t pid, std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    do {
        const auto s = procStat(pid);
        if (s && (s->state == 'T' || s->state == 't'))
            return true;
        std::this_thread::sleep_for(20ms);
    } while (Clock::now() < deadline);
    return false;
}

// The child of a process (a tracer, a wrapper) that runs `program`, once it
// has one. The tracer has other children of its own first (strace forks
// short-lived ones to try what the kernel can do), and the child it starts
// runs the tracer itself until its exec.
pid_t childRunning(pid_t parent, const std::string& program, std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    do {
        std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
        for (long child = 0; in >> child;) {
            std::error_code e;
            if (child > 0 && std::filesystem::equivalent("/proc/" + std::to_string(child) + "/exe", program, e))
                return static_cast<pid_t>(child);
        }
        std::this_thread::sleep_for(20ms);
    } while (Clock::now() < deadline);
    return 0;
}

// A file's text (a tracer's log), empty when there is none.
std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file of the keepers' folder under `folder` whose name ends so (the
// socket or the lock of the one switch the tests mute).
std::string keeperFile(const std::string& folder, const std::string& ending)
{
    std::error_code e;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, e)) {
        const std::string path = entry.path().string();
        if (path.size() > ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0)
            return path;
    }
    return {};
}

// What --restore the keeper was started with.
std::string savedBy(pid_t keeper)
{
    const auto words = commandLine(keeper);
    const auto restore = std::find(words.begin(), words.end(), "--restore");
    return restore != words.end() && restore + 1 != words.end() ? *(restore + 1) : std::string();
}

// How many main windows of the tuner show.
std::size_t mainWindows(XSession& x)
{
    std::size_t n = 0;
    for (const auto& w : x.topLevelWindows())
        n += w.viewable && w.name == "KVO11" ? 1 : 0;
    return n;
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

    // The tuner, under the words of `before` (a tracer, a limit) where
    // given; `extra` changes its environment further.
    Process startTuner(const std::string& display, std::vector<std::string> before = {},
                       const EnvChanges& extra = {})
    {
        EnvChanges env = tunerEnvironment();
        for (const auto& [name, value] : serverEnvironment())
            env[name] = value;
        if (!display.empty())
            env["DISPLAY"] = display;
        env["XDG_RUNTIME_DIR"] = m_runtime.path();
        for (const auto& [name, value] : extra)
            env[name] = value;
        before.push_back(ProgramPath);
        return Process::start(before, env, m_log.file("korvelo" + std::to_string(m_started++) + ".log"));
    }

    // A tuner that runs: its keeper made, the switch on, its window shown
    // (its own write is done by then).
    void startListening(Process& tuner, pid_t& guard, std::vector<std::string> before = {})
    {
        tuner = startTuner({}, std::move(before));
        guard = keeper();
        ASSERT_GT(guard, 0) << "no keeper of the mute switch runs for the tuner; its output:\n" << log(tuner);
        ASSERT_TRUE(waitFor(true, 10s)) << "the sink is not muted while the tuner runs; its output:\n" << log(tuner);
        ASSERT_TRUE(XSession().waitForWindow("KVO11", 15s)) << "no main window; its output:\n" << log(tuner);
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
        // The server is stopped, or gone, before the tuner is asked to end.
        if (row.way == Way::ServerStoppedThenTerm) {
            ASSERT_TRUE(waitForStop(server, 5s)) << "the sound server did not stop";
        } else {
            ASSERT_TRUE(waitForEnd(server, 5s)) << "the sound server did not go";
        }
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

// A tuner that starts while the last one ends must not save the switch as
// the ending one left it on: what it saves is read under the keeper's lock,
// after the ending keeper has put the switch back. The new tuner is held
// between its start-up's read (the switch on) and the lock (strace stops
// it as it opens the lock), the old one ends meanwhile, and then the new
// one goes on: its keeper saves the switch as it is by then.
class KeeperEnding : public OwnServerProgram {};

TEST_F(KeeperEnding, ATunerStartingMeanwhileSavesTheSwitchAsItWasPutBack)
{
    ASSERT_TRUE(run({"strace", "-V"}, {}, 10s).ok()) << "this test needs strace (Debian package strace)";
    ASSERT_TRUE(setMuted(false));
    Process first;
    pid_t firstKeeper = 0;
    ASSERT_NO_FATAL_FAILURE(startListening(first, firstKeeper));
    const std::string lock = keeperFile(m_runtime.path(), ".lock");
    ASSERT_FALSE(lock.empty()) << "no lock beside the keeper's socket";

    // strace says when the stop has come (the tracee stops at every call
    // it traces, so its state alone does not tell).
    const std::string traced = m_log.file("strace.log");
    Process tracer = startTuner({}, {"strace", "-o", traced, "-P", lock, "-e", "trace=openat", "-e",
                                     "inject=openat:signal=SIGSTOP:when=1"});
    const pid_t second = childRunning(tracer.pid(), ProgramPath, 10s);
    ASSERT_GT(second, 0) << "no tuner under strace; its output:\n" << log(tracer);
    const auto stopped = [&] {
        std::ifstream in(traced);
        for (std::string line; std::getline(in, line);)
            if (line.find("--- stopped by SIGSTOP ---") != std::string::npos)
                return true;
        return false;
    };
    bool atTheLock = false;
    for (const auto deadline = Clock::now() + 20s; !atTheLock && Clock::now() < deadline;) {
        atTheLock = stopped();
        if (!atTheLock)
            std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(atTheLock) << "the second tuner never came to the keeper's lock; its output:\n" << log(tracer);

    first.signal(SIGTERM);
    ASSERT_TRUE(first.wait(10s)) << "the first tuner did not end";
    ASSERT_TRUE(waitForEnd(firstKeeper, 5s)) << "the first keeper is still there";
    ASSERT_TRUE(waitFor(false, 5s)) << "the first keeper did not put the switch back";

    ASSERT_EQ(::kill(second, SIGCONT), 0) << "the held tuner " << second << ": " << std::strerror(errno)
                                          << "; its output:\n" << log(tracer) << "strace's log:\n" << fileText(traced);
    const pid_t secondKeeper = keeper(10s, firstKeeper);
    ASSERT_GT(secondKeeper, 0) << "no keeper for the second tuner; its output:\n" << log(tracer);
    EXPECT_EQ(savedBy(secondKeeper), "off") << "the new keeper saved the switch as the start-up read it, still on";
    ASSERT_TRUE(waitFor(true, 10s)) << "the second tuner did not mute the sink";

    ASSERT_EQ(::kill(second, SIGTERM), 0) << "the second tuner " << second << ": " << std::strerror(errno)
                                          << "; its output:\n" << log(tracer);
    ASSERT_TRUE(tracer.wait(10s)) << "the second tuner did not end";
    EXPECT_TRUE(waitForEnd(secondKeeper, RestoreBound)) << "the second keeper is still there";
    EXPECT_EQ(muted(), std::optional<bool>(false)) << "the speakers stay muted after every tuner has gone";
}

// A sound server started anew while the tuner runs starts with its sink
// unmuted: the keeper mutes it again, and still puts back the saved state
// when the tuner ends, whichever way.
class ServerRestarted : public OwnServerProgram, public ::testing::WithParamInterface<int> {};

TEST_P(ServerRestarted, TheNewServersSinkIsMutedAgainAndTheSavedStateComesBack)
{
    ASSERT_TRUE(setMuted(false));
    Process tuner;
    pid_t guard = 0;
    ASSERT_NO_FATAL_FAILURE(startListening(tuner, guard));
    m_server.stop();
    ASSERT_TRUE(m_server.start()) << m_server.error();
    EXPECT_TRUE(waitFor(true, 10s)) << "the new server's sink stays unmuted while the tuner runs";

    tuner.signal(GetParam());
    ASSERT_TRUE(tuner.wait(10s)) << "the tuner did not end";
    EXPECT_TRUE(waitForEnd(guard, RestoreBound)) << "the keeper is still there";
    EXPECT_EQ(muted(), std::optional<bool>(false));
}

INSTANTIATE_TEST_SUITE_P(Ends, ServerRestarted, ::testing::Values(SIGTERM, SIGKILL),
                         [](const auto& rowInfo) { return std::string(rowInfo.param == SIGTERM ? "Sigterm" : "Sigkill"); });

// A server gone for longer than a few seconds: the keeper waits for it
// (for minutes), and puts the switch back once a server is there again.
// Muted before: a server made anew starts unmuted, so only the keeper's
// write leaves it muted.
class ServerGoneLong : public OwnServerProgram {};

TEST_F(ServerGoneLong, TheKeeperStillWaitsAfterSevenSecondsAndPutsTheSwitchBack)
{
    ASSERT_TRUE(setMuted(true));
    Process tuner;
    pid_t guard = 0;
    ASSERT_NO_FATAL_FAILURE(startListening(tuner, guard));
    m_server.stop();
    tuner.signal(SIGTERM);
    ASSERT_TRUE(tuner.wait(10s)) << "the tuner did not end";
    EXPECT_FALSE(waitForEnd(guard, 7s)) << "the keeper gave up on a server gone for seven seconds";
    ASSERT_TRUE(m_server.start()) << m_server.error();
    EXPECT_TRUE(waitForEnd(guard, RestoreBound)) << "the keeper is still there";
    EXPECT_EQ(muted(), std::optional<bool>(true)) << "the switch was not put back on the server that came back";
}

// The switch is named by its sink: two tuners started under two default
// sinks mute each its own, with a keeper each, and each sink goes back
// when its tuner ends.
class TwoDefaultSinks : public OwnServerProgram {};

TEST_F(TwoDefaultSinks, HaveAKeeperEach)
{
    const std::string other = m_server.environment().at("KORVELO_TEST_PLAY_SINK");
    const EnvChanges env = serverEnvironment();
    ASSERT_TRUE(setMuted(false));
    ASSERT_TRUE(setSinkMuted(other, false, env));
    Process first;
    pid_t firstKeeper = 0;
    ASSERT_NO_FATAL_FAILURE(startListening(first, firstKeeper));

    bool changed = false;
    for (const auto deadline = Clock::now() + 5s; !changed && Clock::now() < deadline;) {
        run({"pactl", "set-default-sink", other}, env, 5s);
        const CommandResult now = run({"pactl", "get-default-sink"}, env, 5s);
        changed = now.ok() && now.output.rfind(other, 0) == 0;
        if (!changed)
            std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(changed) << "the default sink did not change";
    Process second = startTuner({});
    const pid_t secondKeeper = keeper(10s, firstKeeper);
    ASSERT_GT(secondKeeper, 0) << "the tuner under the other default sink has no keeper of its own; its output:\n"
                               << log(second);
    ASSERT_TRUE(waitForSinkMute(other, true, 10s, env)) << "the second tuner did not mute its sink";

    second.signal(SIGKILL);
    ASSERT_TRUE(second.wait(10s));
    EXPECT_TRUE(waitForEnd(secondKeeper, RestoreBound)) << "the second keeper is still there";
    EXPECT_EQ(sinkMuted(other, env), std::optional<bool>(false));
    EXPECT_EQ(muted(), std::optional<bool>(true)) << "the first tuner's sink came back while it listens";
    first.signal(SIGKILL);
    ASSERT_TRUE(first.wait(10s));
    EXPECT_TRUE(waitForEnd(firstKeeper, RestoreBound)) << "the first keeper is still there";
    EXPECT_EQ(muted(), std::optional<bool>(false));
}

// Without XDG_RUNTIME_DIR, the temporary folder's korvelo-UID taken by
// something that is not this user's private folder: the keepers go to the
// user's cache folder instead, and the switch still comes back after a
// SIGKILL. What was planted is left as it is. Where the cache folder is
// taken too, there is no keeper, and the tuner says why.
enum class Planted { Link, Foreign, OpenToOthers, CacheLinkToo };
struct NoRuntimeRow {
    const char* name;
    Planted planted;
};
void PrintTo(const NoRuntimeRow& row, std::ostream* os) { *os << row.name; }

class NoRuntimeFolder : public OwnServerProgram, public ::testing::WithParamInterface<NoRuntimeRow> {};

TEST_P(NoRuntimeFolder, AFolderOfTheUsersOwnIsFoundAnyway)
{
    const NoRuntimeRow row = GetParam();
    if (row.planted == Planted::Foreign && ::getuid() != 0)
        GTEST_SKIP() << "only root can plant a folder of another user";
    // Both under the row's runtime folder, whose keepers TearDown ends.
    const std::string temporary = m_runtime.file("tmp");
    const std::string cache = m_runtime.file("cache");
    ASSERT_EQ(::mkdir(temporary.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(cache.c_str(), 0700), 0);
    const std::string shared = temporary + "/korvelo-" + std::to_string(::getuid());
    const std::string elsewhere = m_runtime.file("elsewhere");
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    switch (row.planted) {
    case Planted::Link:
    case Planted::CacheLinkToo:
        ASSERT_EQ(::symlink(elsewhere.c_str(), shared.c_str()), 0);
        break;
    case Planted::Foreign:
        ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
        break;
    case Planted::OpenToOthers:
        ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
        break;
    }
    if (row.planted == Planted::CacheLinkToo) {
        ASSERT_EQ(::symlink(elsewhere.c_str(), (cache + "/korvelo").c_str()), 0);
    }

    ASSERT_TRUE(setMuted(false));
    const EnvChanges env{{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", temporary}, {"XDG_CACHE_HOME", cache}};
    Process tuner = startTuner({}, {}, env);
    ASSERT_TRUE(waitFor(true, 10s)) << "the sink is not muted while the tuner runs; its output:\n" << log(tuner);
    ASSERT_TRUE(XSession().waitForWindow("KVO11", 15s)) << "no main window; its output:\n" << log(tuner);
    if (row.planted == Planted::CacheLinkToo) {
        EXPECT_TRUE(keepersUnder(m_runtime.path()).empty()) << "a keeper in a folder that is not the user's alone";
        EXPECT_NE(log(tuner).find("is not a private folder of this user"), std::string::npos) << log(tuner);
        tuner.signal(SIGTERM);
        ASSERT_TRUE(tuner.wait(10s));
    } else {
        const pid_t guard = waitForKeeper(cache + "/korvelo", 10s);
        ASSERT_GT(guard, 0) << "no keeper in the cache folder; its output:\n" << log(tuner);
        tuner.signal(SIGKILL);
        ASSERT_TRUE(tuner.wait(10s));
        EXPECT_TRUE(waitForEnd(guard, RestoreBound)) << "the keeper is still there";
    }
    EXPECT_EQ(muted(), std::optional<bool>(false)) << "the switch did not come back";
    std::error_code e;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere, e)) << "something was made where a planted link points";
    struct stat st {};
    ASSERT_EQ(::lstat(shared.c_str(), &st), 0);
    if (row.planted == Planted::Foreign) {
        EXPECT_EQ(st.st_uid, 65534u) << "the other user's folder was taken over";
    }
    if (row.planted == Planted::OpenToOthers) {
        EXPECT_EQ(st.st_mode & 0777, 0755u) << "the planted folder was changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Planted, NoRuntimeFolder,
                         ::testing::Values(NoRuntimeRow{"Link", Planted::Link},
                                           NoRuntimeRow{"AnotherUsersFolder", Planted::Foreign},
                                           NoRuntimeRow{"FolderOpenToOthers", Planted::OpenToOthers},
                                           NoRuntimeRow{"CacheFolderALinkToo", Planted::CacheLinkToo}),
                         [](const auto& rowInfo) { return std::string(rowInfo.param.name); });

// A client of the same user holding more connections than the keeper has
// descriptors (it inherits the tuner's 1,024, a common desktop's limit),
// none of them joining: a new tuner still starts (with the keeper or
// saying it has none), and the switch comes back once the tuners have
// ended, while the connections are still held.
class ManyConnections : public OwnServerProgram {};

TEST_F(ManyConnections, ANewTunerStillStartsAndTheSwitchComesBack)
{
    constexpr std::size_t Connections = 1100;
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < Connections + 100) {
        ASSERT_GE(limit.rlim_max, Connections + 100) << "this test holds 1,100 connections: raise ulimit -n";
        limit.rlim_cur = limit.rlim_max;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    ASSERT_TRUE(setMuted(false));
    const std::vector<std::string> desktopLimit{"prlimit", "--nofile=1024:1024"};
    Process first;
    pid_t guard = 0;
    ASSERT_NO_FATAL_FAILURE(startListening(first, guard, desktopLimit));
    const std::string socketPath = keeperFile(m_runtime.path(), ".socket");
    ASSERT_FALSE(socketPath.empty());

    std::vector<int> held;
    const auto closeHeld = [&] {
        for (const int fd : held)
            ::close(fd);
        held.clear();
    };
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    for (const auto deadline = Clock::now() + 60s; held.size() < Connections && Clock::now() < deadline;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            held.push_back(fd);
            continue;
        }
        ::close(fd);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(held.size(), Connections) << "the keeper did not take them all";

    Process second = startTuner({}, desktopLimit);
    XSession x;
    bool shown = false;
    for (const auto deadline = Clock::now() + 12s; !shown && Clock::now() < deadline;) {
        shown = mainWindows(x) >= 2;
        if (!shown)
            std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(shown) << "the second tuner's window did not come; its output:\n" << log(second);

    first.signal(SIGTERM);
    second.signal(SIGTERM);
    EXPECT_TRUE(first.wait(10s)) << "the first tuner did not end";
    EXPECT_TRUE(second.wait(10s)) << "the second tuner did not end; its output:\n" << log(second);
    EXPECT_TRUE(waitFor(false, 5s)) << "the switch stays on while a stranger holds connections";
    EXPECT_TRUE(waitForEnd(guard, RestoreBound)) << "the keeper is still there";
    closeHeld();
}

// A keeper that takes no connection (its queue full, the process stuck):
// the tuner does not wait on it for more than its bound. It starts without
// a keeper, says so, and its own end puts the switch back.
class StuckKeeper : public OwnServerProgram {};

TEST_F(StuckKeeper, ATunerStartsWithoutItAndSaysSo)
{
    ASSERT_TRUE(setMuted(false));
    // Where the switch's keeper listens: a tuner of the row's own shows it.
    std::string socketPath;
    {
        Process tuner;
        pid_t guard = 0;
        ASSERT_NO_FATAL_FAILURE(startListening(tuner, guard));
        socketPath = keeperFile(m_runtime.path(), ".socket");
        tuner.signal(SIGTERM);
        ASSERT_TRUE(tuner.wait(10s));
        ASSERT_TRUE(waitForEnd(guard, 5s));
    }
    ASSERT_FALSE(socketPath.empty());
    ASSERT_TRUE(waitFor(false, 5s));

    // Something listens there and never takes a connection; its queue is
    // full.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> queued;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ASSERT_EQ(errno, EAGAIN) << std::strerror(errno);
            ::close(fd);
            break;
        }
        queued.push_back(fd);
        ASSERT_LT(queued.size(), 100u) << "the queue never filled";
    }

    Process tuner = startTuner({});
    const bool shown = XSession().waitForWindow("KVO11", 15s).has_value();
    EXPECT_TRUE(shown) << "the tuner waits on a keeper that takes no connection; its output:\n" << log(tuner);
    EXPECT_TRUE(waitFor(true, 5s)) << "the tuner did not mute the sink";
    EXPECT_NE(log(tuner).find("takes no connection"), std::string::npos) << log(tuner);
    tuner.signal(SIGTERM);
    EXPECT_TRUE(tuner.wait(10s)) << "the tuner did not end";
    EXPECT_TRUE(waitFor(false, 5s)) << "the tuner's own end did not put the switch back; its output:\n"
                                    << log(tuner);
    for (const int fd : queued)
        ::close(fd);
    ::close(listener);
}

} // namespace
} // namespace korvelo::e2e
