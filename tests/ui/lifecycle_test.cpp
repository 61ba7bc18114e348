// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and shut-down as the scripted devices see them, in this process
// and as the real program run as a subprocess.

#include "fixture.h"

#include "devices/mixer.h"
#include "devices/messageandhalt.h"
#include "devices/wavein.h"
#include "platform/fake/fakemixer.h"
#include "platform/fake/fakewave.h"
#include "ui/main/messages.h"
#include "ui/main/termination.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace korvelo::test {
namespace {

using Names = std::vector<std::string>;

// The calls of one reading of the mute switch. The mixer is opened and closed again within it, so
// no handle stays open between two accesses.
const Names MuteRead = {"mixerGetNumDevs",       "mixerOpen",
                        "mixerGetLineInfoA",     "mixerGetLineControlsA",
                        "mixerGetControlDetailsA", "mixerClose"};
// Writing takes the same path as reading up to the fifth call, which sets the control's value
// where MuteRead gets it.
const Names MuteWrite = {"mixerGetNumDevs",       "mixerOpen",
                         "mixerGetLineInfoA",     "mixerGetLineControlsA",
                         "mixerSetControlDetails", "mixerClose"};

// Joins the sequences in the order given: concat({MuteRead, MuteWrite}) is twelve names, the
// reading first. Tests compare against it exactly, so an additional or swapped call fails.
Names concat(std::initializer_list<Names> parts)
{
    Names all;
    for (const Names& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Picks the values of the set calls out of the mixer's record, oldest first. A start-up followed
// by a shut-down on an unmuted mixer would give {1, 0}.
std::vector<DWORD> writtenValues(const FakeMixerBackend& mixer)
{
    std::vector<DWORD> values;
    for (const FakeMixerCall& c : mixer.calls())
        if (c.function == "mixerSetControlDetails")
            values.push_back(c.value);
    return values;
}

// Adds direct access to the two scripted back ends, so that tests can prepare their state and read
// back the calls the window caused.
class LifecycleTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the pointers are taken from whatever back ends are
        // selected after it.
        MainWindowTest::SetUp();
        wave = waveFakeBackend();
        mixer = mixerFakeBackend();
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests may
        // use both pointers without checking them.
        ASSERT_NE(wave, nullptr);
        ASSERT_NE(mixer, nullptr);
    }
    // Both pointers are borrowed and must be fetched again after a new back end is selected.
    FakeWaveBackend* wave = nullptr;
    FakeMixerBackend* mixer = nullptr;
};

TEST_F(LifecycleTest, StartUpProbesThenSavesAndSetsTheMute)
{
    // Both starting positions are tried, because with an unmuted mixer alone a shut-down that
    // simply wrote 0 would pass.
    for (bool mutedBefore : {false, true}) {
        SCOPED_TRACE(mutedBefore);
        ASSERT_EQ(waveSelectBackend({"fake", "", ""}), MMSYSERR_NOERROR);
        ASSERT_EQ(mixerSelectBackend("fake", ""), MMSYSERR_NOERROR);
        // The back ends have just been selected anew, so the pointers from SetUp may no longer be
        // the current ones.
        wave = waveFakeBackend();
        mixer = mixerFakeBackend();
        mixer->setMuted(mutedBefore);

        createWindow();
        // One query is enough because the 16-bit format is accepted. With 16 and 8 bits both
        // refused, the program test below sees two.
        EXPECT_EQ(wave->callNames(), Names{"waveInOpen(query)"});
        EXPECT_EQ(wave->calls().at(0).format.wBitsPerSample, 16);
        // The order matters: if the switch were set before it was read, the saved position would
        // be 1 whatever the user had chosen.
        EXPECT_EQ(mixer->callNames(), concat({MuteRead, MuteWrite}));
        // The 1 is written even when the switch was already on.
        EXPECT_EQ(writtenValues(*mixer), std::vector<DWORD>{1});
        EXPECT_TRUE(mixer->muted());
        EXPECT_EQ(devices->state().MuteWasOn, mutedBefore);
        EXPECT_NE(devices->state().WaveInp, nullptr);
        EXPECT_EQ(devices->state().Wav, nullptr) << "no buffer before the first block";
        EXPECT_NE(devices->state().Mixer, nullptr);

        // Shut-down without Start: the switch goes back, no close.
        mixer->clearCalls();
        // Clearing both records here leaves just the shut-down's own calls for the checks that
        // follow.
        wave->clearCalls();
        window.reset();
        // No second reading takes place: the position to restore is the one saved at start-up.
        EXPECT_EQ(mixer->callNames(), MuteWrite);
        EXPECT_EQ(writtenValues(*mixer), std::vector<DWORD>{mutedBefore ? 1u : 0u});
        EXPECT_EQ(mixer->muted(), mutedBefore);
        // Start-up only queried the device and never opened it, so there is nothing to close.
        EXPECT_TRUE(wave->callNames().empty());
        EXPECT_EQ(devices->state().WaveInp, nullptr);
        EXPECT_EQ(devices->state().Mixer, nullptr);
        // Every mixerOpen of this round had its mixerClose.
        EXPECT_EQ(mixer->openHandles(), 0);
    }
}

// One way of leaving the program: whether capture was started, whether it was stopped again, and
// whether the Exit menu item is used before the window is destroyed.
struct ExitCase {
    const char* name;
    bool start;
    bool stop;
    bool byMenu;
    Names waveCalls;  // at shut-down
};

// The test framework finds this overload through the namespace of ExitCase and prints the case's
// name in failures instead of its raw bytes.
void PrintTo(const ExitCase& c, std::ostream* os)
{
    *os << c.name;
}

// LifecycleTest already derives from the framework's Test class, so only the parameter interface
// is added here; TestWithParam would bring in that base a second time.
class ExitTest : public LifecycleTest, public ::testing::WithParamInterface<ExitCase> {};

// Sees the buffer that the closing device hands back, and what the mute
// switch was at that moment.
class MuteAtCloseSink final : public NotificationSink {
public:
    explicit MuteAtCloseSink(FakeMixerBackend& mixer) : m_mixer(mixer) {}
    // One entry is added per notification, so the length of the list also tells how many buffers
    // came back.
    void post(const WaveNotification&) override { mutedAtClose.push_back(m_mixer.muted()); }
    std::vector<bool> mutedAtClose;

private:
    // A reference, so the mixer has to outlive the sink.
    FakeMixerBackend& m_mixer;
};

TEST_P(ExitTest, ShutDownRestoresTheMuteAndClosesAnOpenDeviceOnce)
{
    const ExitCase& c = GetParam();
    createWindow();
    if (c.start)
        window->form().TuneClick();
    if (c.stop)
        window->form().StopClick();
    // Cleared after the clicks, so that calls made by starting or stopping are not counted as part
    // of the shut-down.
    wave->clearCalls();
    mixer->clearCalls();
    MuteAtCloseSink sink(*mixer);
    // The notification has to arrive during the closing call itself. Delivered later, the sink
    // would see the switch as it stands after the shut-down and the order could not be checked.
    wave->setDeliverImmediately(true);
    waveSetNotificationSink(&sink);
    if (c.byMenu) {
        // The menu item hides the window but does not destroy it; the shut-down calls are expected
        // from the reset below in all cases.
        window->menuItem(QStringLiteral("Exit1"))->trigger();
        EXPECT_FALSE(window->isVisible());
    }
    window.reset();
    EXPECT_EQ(mixer->callNames(), MuteWrite);
    // The mixer was not muted before the window was created, so the restored value is 0 in each
    // case.
    EXPECT_EQ(writtenValues(*mixer), std::vector<DWORD>{0});
    EXPECT_FALSE(mixer->muted());
    EXPECT_EQ(wave->callNames(), c.waveCalls);
    if (!c.waveCalls.empty()) {
        // A list of exactly one false means that one buffer came back and that the switch was
        // already off by then. If the device closed first, the entry would be true.
        EXPECT_EQ(sink.mutedAtClose, std::vector<bool>{false}) << "the switch goes back before the device closes";
    }
    EXPECT_FALSE(wave->isOpen());
    EXPECT_EQ(devices->state().WaveInp, nullptr);
    EXPECT_EQ(devices->state().Wav, nullptr);
    EXPECT_EQ(devices->state().Mixer, nullptr);
}

// The expected order at closing, each call once: the header is released, the device reset and then
// closed.
const Names CloseCalls = {"waveInUnprepareHeader", "waveInReset", "waveInClose"};

// Two cases expect no wave calls for different reasons: without Start the device was never opened,
// and after Stop it is already closed when the record is cleared.
INSTANTIATE_TEST_SUITE_P(
    WaysOut, ExitTest,
    ::testing::Values(ExitCase{"WithoutStart", false, false, false, {}},
                      ExitCase{"WhileCapturing", true, false, false, CloseCalls},
                      ExitCase{"WhileCapturingByMenu", true, false, true, CloseCalls},
                      ExitCase{"AfterStartAndStop", true, true, true, {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(LifecycleTest, DeviceMessagesReachTheWindowsMessageBox)
{
    // Both message functions are in view here, as in any window code that
    // reports a device error: a plain literal must still pick one.
    ShowMessage("Device busy, try later");
    showMessageBox(QStringLiteral("From the window"));
    // Both functions end in the same presenter, so the texts stand in one list in the order they
    // were sent and with the same prefix.
    EXPECT_EQ(messages, QStringList({QStringLiteral("message: Device busy, try later"),
                                     QStringLiteral("message: From the window")}));
}

// Without a free descriptor for its pipe the watcher says so on stderr and
// installs no handler, rather than leave the signals unwatched unsaid.
TEST(TerminationSignalsTest, AFailedPipeIsSaidAndNoHandlerIsInstalled)
{
    // One watcher made and dropped while descriptors are free: the
    // sanitizers' type check then knows the class and needs no pipe of its
    // own when there is none to be had.
    { TerminationSignals warmUp; }
    // Takes the place of stderr while the watcher runs. Non-blocking, so that the read loop
    // further down ends even if something still holds the write end.
    int capture[2];
    ASSERT_EQ(::pipe2(capture, O_NONBLOCK), 0);
    // Kept to put the real stderr back later, and made before the limit drops, when no further
    // descriptor can be had.
    const int savedErr = ::dup(2);
    ASSERT_GE(savedErr, 0);
    // Text still buffered belongs to the old stderr and would otherwise end up in the capture.
    std::fflush(stderr);
    ::dup2(capture[1], 2);
    ::close(capture[1]);
    // With a null new action sigaction() only reports the current handler, so looking does not
    // change it.
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);

    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // dup() returns the lowest free number, which is closed again at once and used as the limit.
    // If it is 7, descriptors 0 to 6 are all taken and 7 is no longer allowed, so the next attempt
    // to open one fails. Those already open keep working.
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    // The hard limit stays as it was, since an ordinary process may raise its soft limit again
    // only up to the hard one.
    const rlimit tight{static_cast<rlim_t>(lowestFree), limit.rlim_max};
    ::setrlimit(RLIMIT_NOFILE, &tight);
    bool active = true;
    struct sigaction during {};
    {
        // The watcher lives in a block of its own, so its destructor also runs under the tight
        // limit and with stderr captured. The handler is read while it still exists.
        TerminationSignals watcher;
        active = watcher.active();
        ::sigaction(SIGTERM, nullptr, &during);
    }
    ::setrlimit(RLIMIT_NOFILE, &limit);
    // Pushes the watcher's words into the pipe before descriptor 2 is switched back.
    std::fflush(stderr);
    ::dup2(savedErr, 2);
    ::close(savedErr);
    std::string said;
    char buf[512];
    // With stderr restored the pipe has no writer left, so read() returns 0 once the text is used
    // up. An error gives -1, which ends the loop too.
    for (ssize_t n; (n = ::read(capture[0], buf, sizeof buf)) > 0;)
        said.append(buf, static_cast<std::size_t>(n));
    ::close(capture[0]);

    // The checks wait until the limit and stderr are back in place, so a failure is reported under
    // normal conditions.
    EXPECT_FALSE(active);
    EXPECT_EQ(during.sa_handler, before.sa_handler) << "a handler without its pipe was installed";
    // The message must name the call that failed, the signal affected and what the user stands to
    // lose.
    EXPECT_NE(said.find("pipe2"), std::string::npos) << said;
    EXPECT_NE(said.find("SIGTERM"), std::string::npos) << said;
    EXPECT_NE(said.find("mute switch"), std::string::npos) << said;
}

// ---- the real program ------------------------------------------------

#ifdef KORVELO_PROGRAM

class ProgramTest : public ::testing::Test {
protected:
    // Prepares a run of the built program on the scripted back ends without a screen. The test
    // sees what happened inside it through the log file and the exit status.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        logPath = dir.filePath(QStringLiteral("fakes.log"));
        // A copy, so the settings reach the program but leave the test's own environment alone.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KORVELO_BACKEND"), QStringLiteral("fake"));
        env.insert(QStringLiteral("KORVELO_FAKE_LOG"), logPath);
        process.setProcessEnvironment(env);
        process.setProgram(QStringLiteral(KORVELO_PROGRAM));
    }

    // processEnvironment() returns a copy, so it has to be set again after the change. It takes
    // effect at the next start, and a name already present gets the new value.
    void addEnv(const QString& name, const QString& value)
    {
        QProcessEnvironment env = process.processEnvironment();
        env.insert(name, value);
        process.setProcessEnvironment(env);
    }

    QStringList logLines() const
    {
        QFile f(logPath);
        // The program may not have created its log yet. An empty list lets the waiting functions
        // simply look again.
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        // Dropping empty parts removes the one after the final newline, so last() is the last line
        // really written.
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Waits until the log holds a line that fits, or the program has ended.
    template <typename Fits>
    bool waitForLog(Fits fits, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            const QStringList lines = logLines();
            // The log is looked at before the process state, so a program that has already ended
            // still passes if its log holds the line.
            if (std::any_of(lines.begin(), lines.end(), fits))
                return true;
            if (process.state() == QProcess::NotRunning)
                return false;
            // Waits by running the event loop, through which QProcess learns that the program has
            // ended; a plain sleep would leave state() at Running.
            QTest::qWait(50);
        }
        return false;
    }
    bool waitForLogLine(const QString& line)
    {
        return waitForLog([&](const QString& l) { return l == line; });
    }
    bool waitForLogLinePrefix(const QString& prefix)
    {
        return waitForLog([&](const QString& l) { return l.startsWith(prefix); });
    }

    QTemporaryDir dir;
    QString logPath;
    QProcess process;
};

TEST_F(ProgramTest, FailedProbeEndsWithStatusZeroBeforeAnyWindowAndLeavesTheMixer)
{
    // Both sample sizes are refused, so the probe makes two queries and then gives up. That is
    // where the two wave lines at the end come from.
    addEnv(QStringLiteral("KORVELO_FAKE_REFUSE_BITS"), QStringLiteral("16,8"));
    process.start();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    const QStringList lines = logLines();
    // Exactly one message: the user is told once, not once per refused format.
    EXPECT_EQ(lines.filter(QStringLiteral("message: ")).size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("shown: ")).isEmpty()) << "no window before the probe succeeds";
    EXPECT_TRUE(lines.filter(QStringLiteral("mixer: ")).isEmpty()) << "the mixer is never touched";
    EXPECT_EQ(lines.filter(QStringLiteral("wave: ")),
              QStringList({QStringLiteral("wave: waveInOpen(query)"), QStringLiteral("wave: waveInOpen(query)")}));
}

TEST_F(ProgramTest, TerminationSignalsEndTheFailedProbesMessageBox)
{
    // The box is really open and waits for OK; the signal must end the
    // program all the same, through Halt.
    addEnv(QStringLiteral("KORVELO_FAKE_REFUSE_BITS"), QStringLiteral("16,8"));
    addEnv(QStringLiteral("KORVELO_FAKE_BOXES"), QStringLiteral("1"));
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        // All rounds use the same log path. Lines left from the previous signal would satisfy the
        // waits below before the new program has opened its box.
        QFile::remove(logPath);
        process.start();
        ASSERT_TRUE(waitForLogLinePrefix(QStringLiteral("message: ")))
            << logLines().join(QLatin1Char('\n')).toStdString();
        // The message line alone is not enough: it can be logged before the box runs its loop, and
        // the signal is meant to arrive inside that loop.
        ASSERT_TRUE(waitForLogLine(QStringLiteral("box: open"))) << "the box's own loop never ran";
        ASSERT_EQ(process.state(), QProcess::Running) << "the box did not wait for OK";
        ::kill(static_cast<pid_t>(process.processId()), signalNumber);
        const bool ended = process.waitForFinished(10000);
        // The result is kept and a hanging program killed before the assertion, which leaves the
        // test at once and would otherwise leave the process behind.
        if (!ended) {
            process.kill();
            process.waitForFinished(5000);
        }
        ASSERT_TRUE(ended) << "the signal left the program waiting in its message box";
        // QProcess reports a program killed by a signal as CrashExit, so NormalExit shows that the
        // signal was handled and did not simply end the process.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        const QStringList lines = logLines();
        EXPECT_TRUE(lines.filter(QStringLiteral("shown: ")).isEmpty());
        EXPECT_TRUE(lines.filter(QStringLiteral("mixer: ")).isEmpty()) << "the mixer is never touched";
        // The fakes' calls are logged at the end of the shut-down.
        EXPECT_EQ(lines.filter(QStringLiteral("wave: ")),
                  QStringList({QStringLiteral("wave: waveInOpen(query)"),
                               QStringLiteral("wave: waveInOpen(query)")}));
    }
}

TEST_F(ProgramTest, TerminationSignalsEndThroughTheShutDown)
{
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        QFile::remove(logPath);
        // Starts with the switch off, so muting and restoring write different values, 1 and then
        // 0, and cannot be mistaken for one another.
        addEnv(QStringLiteral("KORVELO_FAKE_MUTED"), QStringLiteral("0"));
        process.start();
        // The about box marks the end of start-up here. A signal sent earlier could arrive before
        // the switch was set, and there would be nothing to restore.
        ASSERT_TRUE(waitForLogLine(QStringLiteral("shown: about box"))) << logLines().join(QLatin1Char('\n')).toStdString();
        ::kill(static_cast<pid_t>(process.processId()), signalNumber);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        const QStringList lines = logLines();
        const QStringList written = lines.filter(QStringLiteral("mixer: mixerSetControlDetails"));
        EXPECT_EQ(written, QStringList({QStringLiteral("mixer: mixerSetControlDetails=1"),
                                        QStringLiteral("mixer: mixerSetControlDetails=0")}));
        // The final state is checked as well as the calls, and it must come after everything else
        // in the log.
        EXPECT_EQ(lines.last(), QStringLiteral("muted: 0"));
    }
}

TEST_F(ProgramTest, VersionAndHelpNeedNoDisplay)
{
    QProcessEnvironment env = process.processEnvironment();
    // With no display and the xcb platform asked for, creating a GUI application would fail. The
    // runs succeed only if both options are answered before that.
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(env);
    process.setArguments({QStringLiteral("--version")});
    process.start();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    const QStringList version = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    // value() gives an empty string when there is no such line, so a silent program fails the
    // comparison and does not crash the test.
    EXPECT_EQ(version.value(0), QStringLiteral("korvelo ") + QStringLiteral(KORVELO_TEST_VERSION));
    EXPECT_TRUE(version.contains(QStringLiteral(
        "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.")))
        << version.join(QLatin1Char('|')).toStdString();

    process.setArguments({QStringLiteral("--help")});
    process.start();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    const QString help = QString::fromUtf8(process.readAllStandardOutput());
    for (const char* option : {"--device", "--input", "--help", "--version"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
    // The option exists, as the next test passes it; only the help text leaves it out.
    EXPECT_FALSE(help.contains(QStringLiteral("--backend"))) << "test options stay hidden";
}

// A command line the program cannot run is refused before any device or
// window is touched, with one line naming what is wrong.
TEST_F(ProgramTest, CommandLinesItCannotRunAreRefusedNamingTheArgument)
{
    const QString claims = dir.filePath(QStringLiteral("claims.flac"));
    {
        // The file object ends with this block, which flushes and closes the file before the
        // program reads it.
        QFile f(claims);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromHex("664c614380000022100010000000000000000ac440ffffffffff"
                                    "00000000000000000000000000000000"));
    }
    // The arguments of one run and a piece of text its error line must contain.
    struct Row {
        QStringList args;
        const char* said;
    };
    // "--input=" hands over an empty name, which differs from leaving the option out and gets its
    // own message.
    const Row rows[] = {
        {{QStringLiteral("tune.wav")}, "unexpected argument 'tune.wav'"},
        {{QStringLiteral("--input"), QStringLiteral("a.wav"), QStringLiteral("--device"), QStringLiteral("hw:0")},
         "--input cannot be used together with --device"},
        {{QStringLiteral("--input="), QStringLiteral("--backend"), QStringLiteral("recording")},
         "--input: the file name is empty"},
        {{QStringLiteral("--mixer-backend"), QStringLiteral("loud")}, "unknown mixer back end: loud"},
        {{QStringLiteral("-x")}, "Unknown option 'x'"},
        // A recording whose header claims 2^36 - 1 frames and holds none.
        {{QStringLiteral("--backend"), QStringLiteral("recording"), QStringLiteral("--input"), claims},
         "the recording holds no samples"},
    };
    // Qt's own note about a missing runtime folder is no part of the answer.
    addEnv(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.join(QLatin1Char(' ')).toStdString());
        // Without this, the checks for window and device lines would read the log of an earlier
        // row.
        QFile::remove(logPath);
        process.setArguments(row.args);
        process.start();
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        // A refused command line ends with 1, unlike the failed device probe above, which ends
        // with 0.
        EXPECT_EQ(process.exitCode(), 1);
        const QStringList err = QString::fromLocal8Bit(process.readAllStandardError())
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Empty lines are already dropped, so a usage text or a second complaint after the first
        // would fail here.
        ASSERT_EQ(err.size(), 1) << err.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(err.first().contains(QLatin1String(row.said))) << err.first().toStdString();
        EXPECT_TRUE(logLines().filter(QStringLiteral("shown: ")).isEmpty());
        EXPECT_TRUE(logLines().filter(QStringLiteral("wave: ")).isEmpty()) << "no device was opened";
    }
}

#endif

}  // namespace
}  // namespace korvelo::test
