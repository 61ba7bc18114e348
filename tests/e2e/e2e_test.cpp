// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program as a user drives it: the real korvelo binary on the
// test display, against the real sound server or a recording.

#include "tests/e2e/harness/keepers.h"
#include "tests/e2e/harness/needlecheck.h"
#include "tests/support/process.h"
#include "tests/support/toneplayer.h"
#include "tests/e2e/harness/tuner.h"
#include "tests/e2e/harness/xsession.h"
#include "tests/support/realparts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace korvelo::e2e {
namespace {

const std::string ProgramPath = KORVELO_PROGRAM;
#ifdef KORVELO_PLUCK
const std::string PluckPath = KORVELO_PLUCK;
#else
const std::string PluckPath;
#endif

// Each test starts from the services it needs, or says why it cannot.
class RealProgram : public ::testing::Test {
protected:
    RealProgram(bool audio, bool pluck) : m_audio(audio), m_pluck(pluck) {}

    void SetUp() override
    {
        const Requirement r = realServices(m_audio);
        if (!r.met)
            KORVELO_REAL_PART_MISSING(r.part, r.reason);
        if (m_pluck && PluckPath.empty())
            GTEST_SKIP() << "korvelo-pluck is not part of this build (tools layer off)";
        m_x = std::make_unique<XSession>();
    }

    void TearDown() override
    {
        // A keeper a failure left (still waiting for its write) goes with
        // the test.
        for (const pid_t keeper : keepersUnder(m_runtime.path()))
            ::kill(keeper, SIGKILL);
        // The next test finds the sink unmuted, whatever this one left.
        if (m_x && m_audio)
            setSinkMuted(envOr("KORVELO_TEST_MUTED_SINK"), false);
    }

    // The tuner, with a runtime folder of the test's own: the keeper of its
    // mute switch lies there, not in the user's.
    std::unique_ptr<TunerSession> startTuner(const std::vector<std::string>& args, const EnvChanges& extra = {})
    {
        EnvChanges env = tunerEnvironment();
        env["XDG_RUNTIME_DIR"] = m_runtime.path();
        for (const auto& [k, v] : extra)
            env[k] = v;
        return std::make_unique<TunerSession>(*m_x, ProgramPath, args, env, m_dir.file("korvelo.log"));
    }

    // Keeps what a failing test saw, beside the test's working folder.
    void keepScreenshot(const Screenshot& shot, const std::string& name)
    {
        const std::string path = "e2e-" + name + ".ppm";
        if (shot.savePpm(path))
            std::cerr << "dial's window saved as " << path << "\n";
    }

    const bool m_audio;
    const bool m_pluck;
    std::unique_ptr<XSession> m_x;
    TempDir m_dir;
    // The tuners' runtime folder, so their keepers can be told apart.
    TempDir m_runtime{"korvelo-runtime"};
};

// The dial before any needle, once the window has drawn it.
Screenshot blankDial(XSession& x, TunerSession& tuner)
{
    const auto blank = settledCapture(x, tuner.toScreen(layout::Image2), 5s);
    if (!blank)
        throw std::runtime_error("the dial's window kept changing before any measurement");
    return *blank;
}

// The status panel once it differs from `before` (Start or Stop pressed).
std::optional<Screenshot> statusChangedFrom(TunerSession& tuner, const Screenshot& before)
{
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    do {
        Screenshot now = tuner.capture(layout::StatusPanel0);
        if (!(now == before))
            return now;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// The playback mute switch: on while the program runs, back as it was on
// every way out.

enum class Way { ExitMenu, CloseBox, Sigterm, Sigint, Sighup };

void PrintTo(Way way, std::ostream* os)
{
    const char* names[] = {"Exit menu", "close box", "SIGTERM", "SIGINT", "SIGHUP"};
    *os << names[static_cast<int>(way)];
}

struct MuteRow {
    const char* name;
    Way way;
    bool mutedBefore;  // the user's switch before the tuner starts
    bool capturing;    // Start pressed before the way out
};

void PrintTo(const MuteRow& row, std::ostream* os) { *os << row.name; }

class MuteSwitch : public RealProgram, public ::testing::WithParamInterface<MuteRow> {
protected:
    MuteSwitch() : RealProgram(true, false) {}
};

TEST_P(MuteSwitch, IsOnWhileRunningAndRestoredOnTheWayOut)
{
    const MuteRow row = GetParam();
    const std::string sink = envOr("KORVELO_TEST_MUTED_SINK");
    ASSERT_TRUE(setSinkMuted(sink, row.mutedBefore)) << "pactl cannot set the mute of " << sink;
    // While capturing, the server's events show that the capture stream is
    // open before the way out is taken. (Whether the switch goes back before
    // the device closes: ShutDownWhileCapturing, on the scripted devices.)
    std::unique_ptr<ServerEvents> events;
    if (row.capturing) {
        events = std::make_unique<ServerEvents>(m_dir.file("events.log"), sink);
        ASSERT_TRUE(events->ready()) << "pactl subscribe reports no events of " << sink;
    }

    auto tuner = startTuner({});
    EXPECT_TRUE(waitForSinkMute(sink, true, 3s)) << "the sink is not muted while the tuner runs";
    ASSERT_TRUE(tuner->dismissAbout()) << "the About box did not close";
    if (row.capturing) {
        const std::size_t from = events->lines().size();
        tuner->clickControl(layout::Tune);
        ASSERT_TRUE(events->waitFor("'new' on source-output", from, 10s))
            << "Start opened no capture stream on the server";
    }

    int sent = 0;
    switch (row.way) {
    case Way::ExitMenu: ASSERT_TRUE(tuner->chooseExit()) << "the Program menu did not open"; break;
    case Way::CloseBox: tuner->closeMainWindow(); break;
    case Way::Sigterm: sent = SIGTERM; break;
    case Way::Sigint: sent = SIGINT; break;
    case Way::Sighup: sent = SIGHUP; break;
    }
    if (sent)
        tuner->process().signal(sent);

    const auto status = tuner->waitForExit(10s);
    ASSERT_TRUE(status) << "the program did not end; its output:\n" << tuner->process().log();
    if (sent) {
        // Ending through the normal shut-down may re-raise the signal.
        EXPECT_TRUE(status->exited || (status->signalled && status->signal == sent))
            << status->describe() << "; output:\n" << tuner->process().log();
    } else {
        EXPECT_TRUE(status->exited && status->code == 0)
            << status->describe() << "; output:\n" << tuner->process().log();
    }
    EXPECT_TRUE(waitForSinkMute(sink, row.mutedBefore, 3s))
        << "the mute switch is " << (sinkMuted(sink).value_or(false) ? "on" : "off")
        << " after the program ended, not as it was before";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, MuteSwitch,
    ::testing::Values(MuteRow{"ExitMenu", Way::ExitMenu, false, false},
                      MuteRow{"CloseBox", Way::CloseBox, false, false},
                      MuteRow{"Sigterm", Way::Sigterm, false, false},
                      MuteRow{"Sigint", Way::Sigint, false, false},
                      MuteRow{"Sighup", Way::Sighup, false, false},
                      MuteRow{"ExitMenuWhileCapturing", Way::ExitMenu, false, true},
                      MuteRow{"SigtermWhileCapturing", Way::Sigterm, false, true},
                      MuteRow{"AlreadyMutedStaysMuted", Way::ExitMenu, true, false},
                      MuteRow{"AlreadyMutedStaysMutedOnSigterm", Way::Sigterm, true, true}),
    [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------
// Start-up as the screen shows it: the main window captioned "KVO11" with
// its 381 x 355 client area, centred, and the About box centred over it.

class StartUp : public RealProgram {
protected:
    StartUp() : RealProgram(false, true) {}
};

TEST_F(StartUp, MainWindowAndAboutBoxOpenCentredWithTheBoxOnTop)
{
    // Any recording will do; the windows are what is looked at.
    const std::string recording = m_dir.file("pluck.wav");
    makePluck(PluckPath, recording, {"--freq", "110"});
    auto tuner = startTuner({"--input", recording});
    const Rect screen = m_x->screen();
    const auto centreOffBy = [&](const Rect& r) {
        return std::max(std::abs(2 * r.x + r.width - screen.width), std::abs(2 * r.y + r.height - screen.height));
    };
    const Rect main = tuner->mainWindow().geometry;
    const Rect about = tuner->aboutBox().geometry;
    // Twice the distance from the centre: one pixel of rounding either way.
    EXPECT_LE(centreOffBy(main), 2) << "main window at " << main.x << "," << main.y << " " << main.width << "x"
                                    << main.height;
    EXPECT_LE(centreOffBy(about), 2) << "About box at " << about.x << "," << about.y << " " << about.width << "x"
                                     << about.height;
    // Laid out for 120 pixels per inch and scaled to this 96-dpi screen.
    EXPECT_NEAR(about.width, 368 * 96 / 120, 2);
    EXPECT_NEAR(about.height, 296 * 96 / 120, 2);

    std::size_t mainAt = 0, aboutAt = 0;
    const auto windows = m_x->topLevelWindows();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].id == tuner->mainWindow().id)
            mainAt = i;
        if (windows[i].id == tuner->aboutBox().id)
            aboutAt = i;
    }
    EXPECT_GT(aboutAt, mainAt) << "the About box is not above the main window";

    ASSERT_TRUE(tuner->dismissAbout());
    tuner->closeMainWindow();
    const auto status = tuner->waitForExit(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited && status->code == 0) << status->describe();
}

// ---------------------------------------------------------------------------
// No usable input device: the message, then the end, before any window and
// without touching the mute switch.

class StartWithoutInput : public RealProgram {
protected:
    StartWithoutInput() : RealProgram(true, false) {}
};

TEST_F(StartWithoutInput, ShowsTheMessageThenEndsWithStatusZeroAndTheMuteUntouched)
{
    const std::string sink = envOr("KORVELO_TEST_MUTED_SINK");
    ASSERT_TRUE(setSinkMuted(sink, false));
    EnvChanges env = tunerEnvironment();
    Process tuner = Process::start({ProgramPath, "--device", "korvelo_no_such_pcm"}, env, m_dir.file("korvelo.log"));

    // The message box carries the application's title.
    const auto box = m_x->waitForTitlePrefix("Korvelo For Windows", 15s);
    ASSERT_TRUE(box) << "no message box appeared; output:\n" << tuner.log();
    EXPECT_EQ(sinkMuted(sink), std::optional<bool>(false)) << "the mixer was touched after a failed probe";

    // Enter presses the box's OK. From the box to the end no main window
    // is ever shown: looked for all the while the program runs.
    const EndAfterBox end = pressEnterAndWaitForExit(*m_x, tuner, *box, "KVO11", 10s);
    EXPECT_FALSE(end.windowShown) << "the main window showed with or after the message";
    const auto& status = end.status;
    ASSERT_TRUE(status) << "the program did not end after the message";
    EXPECT_TRUE(status->exited && status->code == 0) << status->describe() << "\n" << tuner.log();
    EXPECT_EQ(sinkMuted(sink), std::optional<bool>(false));
}

// The same box, ended by a termination signal instead of OK: the box's own
// loop must not keep the program alive, and the way out is Halt's.
TEST_F(StartWithoutInput, ASignalEndsTheMessageBoxWithStatusZeroAndTheMuteUntouched)
{
    const std::string sink = envOr("KORVELO_TEST_MUTED_SINK");
    for (int sent : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sent);
        ASSERT_TRUE(setSinkMuted(sink, false));
        Process tuner = Process::start({ProgramPath, "--device", "korvelo_no_such_pcm"}, tunerEnvironment(),
                                       m_dir.file("korvelo.log"));
        const auto box = m_x->waitForTitlePrefix("Korvelo For Windows", 15s);
        ASSERT_TRUE(box) << "no message box appeared; output:\n" << tuner.log();
        tuner.signal(sent);
        const auto status = tuner.wait(10s);
        if (!status)
            tuner.signal(SIGKILL);
        ASSERT_TRUE(status) << "the program went on waiting in its message box";
        EXPECT_TRUE(status->exited && status->code == 0) << status->describe() << "\n" << tuner.log();
        EXPECT_EQ(sinkMuted(sink), std::optional<bool>(false)) << "the mixer was touched after a failed probe";
    }
}

// A device error while the tuner runs: the refused open of Start shows its
// message, then Halt ends the program; or a signal ends the message's box,
// whose loop is nested in the message loop. Either way the mute switch goes
// back and the status is 0.
enum class BoxEnd { Ok, Sigterm };

void PrintTo(BoxEnd end, std::ostream* os) { *os << (end == BoxEnd::Ok ? "OK pressed" : "SIGTERM"); }

class DeviceErrorWhileRunning : public RealProgram, public ::testing::WithParamInterface<BoxEnd> {
protected:
    DeviceErrorWhileRunning() : RealProgram(false, false) {}
};

TEST_P(DeviceErrorWhileRunning, EndsThroughTheShutDownWithStatusZero)
{
    const std::string log = m_dir.file("fakes.log");
    auto tuner = startTuner({}, {{"KORVELO_BACKEND", "fake"},
                                 {"KORVELO_FAKE_LOG", log},
                                 {"KORVELO_FAKE_BOXES", "1"},
                                 {"KORVELO_FAKE_FAIL", "waveInOpen=4"}});
    ASSERT_TRUE(tuner->dismissAbout()) << "the About box did not close";
    tuner->clickControl(layout::Tune);
    const auto box = m_x->waitForTitlePrefix("Korvelo For Windows", 10s);
    ASSERT_TRUE(box) << "the refused open showed no message box; output:\n" << tuner->process().log();
    if (GetParam() == BoxEnd::Ok) {
        m_x->focus(box->id);
        m_x->sync();
        m_x->pressKey("Return");
    } else {
        tuner->process().signal(SIGTERM);
    }
    const auto status = tuner->waitForExit(10s);
    ASSERT_TRUE(status) << "the program went on after the message";
    EXPECT_TRUE(status->exited && status->code == 0) << status->describe() << "\n" << tuner->process().log();

    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const auto count = [&](const std::string& l) { return std::count(lines.begin(), lines.end(), l); };
    EXPECT_EQ(count("message: Wave input device is already used by another application !"), 1);
    EXPECT_EQ(count("mixer: mixerSetControlDetails=1"), 1);
    EXPECT_EQ(count("mixer: mixerSetControlDetails=0"), 1) << "the mute switch did not go back";
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "muted: 0");
}

INSTANTIATE_TEST_SUITE_P(BoxEnds, DeviceErrorWhileRunning, ::testing::Values(BoxEnd::Ok, BoxEnd::Sigterm),
                         [](const auto& row) { return row.param == BoxEnd::Ok ? "Ok" : "Sigterm"; });

// Ending while a block is outstanding, on the scripted devices, whose log
// holds every call of both in order: the switch goes back first, then the
// open device closes. (On the sound server the close cannot be seen: the
// stream stays open underneath until the program ends.)
class ShutDownWhileCapturing : public RealProgram, public ::testing::WithParamInterface<Way> {
protected:
    ShutDownWhileCapturing() : RealProgram(false, false) {}
};

TEST_P(ShutDownWhileCapturing, PutsTheSwitchBackBeforeTheDeviceCloses)
{
    const std::string log = m_dir.file("fakes.log");
    auto tuner = startTuner({}, {{"KORVELO_BACKEND", "fake"}, {"KORVELO_FAKE_LOG", log}});
    ASSERT_TRUE(tuner->dismissAbout()) << "the About box did not close";
    const Screenshot pressStart = tuner->capture(layout::StatusPanel0);
    tuner->clickControl(layout::Tune);
    // Start shows "Listening..." once it has asked for the block.
    ASSERT_TRUE(statusChangedFrom(*tuner, pressStart)) << "the status did not change on Start";
    switch (GetParam()) {
    case Way::ExitMenu: ASSERT_TRUE(tuner->chooseExit()) << "the Program menu did not open"; break;
    case Way::CloseBox: tuner->closeMainWindow(); break;
    default: tuner->process().signal(SIGTERM); break;
    }
    const auto status = tuner->waitForExit(10s);
    ASSERT_TRUE(status) << "the program did not end";

    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const auto at = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) - lines.begin(); };
    const auto open = at("wave: waveInOpen");
    const auto restore = at("mixer: mixerSetControlDetails=0");
    const auto close = at("wave: waveInClose");
    const auto end = static_cast<std::ptrdiff_t>(lines.size());
    ASSERT_LT(open, end) << "Start opened no device";
    ASSERT_LT(restore, end) << "the switch did not go back";
    ASSERT_LT(close, end) << "the open device was not closed";
    EXPECT_LT(restore, close) << "the device closed before the switch went back";
    EXPECT_EQ(lines.back(), "muted: 0");
}

INSTANTIATE_TEST_SUITE_P(Ways, ShutDownWhileCapturing, ::testing::Values(Way::ExitMenu, Way::CloseBox, Way::Sigterm),
                         [](const auto& row) {
                             return row.param == Way::ExitMenu ? "ExitMenu"
                                    : row.param == Way::CloseBox ? "CloseBox" : "Sigterm";
                         });

// ---------------------------------------------------------------------------
// A pluck of known pitch swings the needle to the angle for it.

struct Pluck {
    const char* name;
    double hz;
    // Where the needle is pinned, the dial's worked position for a ratio
    // beyond the bound; otherwise the needles of the formula for the ratios
    // near the pluck's.
    std::optional<NeedleShape> pinned;
};

void PrintTo(const Pluck& pluck, std::ostream* os) { *os << pluck.name << " " << pluck.hz << " Hz"; }

// The worked positions for ratios of 1.065 or more and of 0.938 or less.
constexpr NeedleShape PinnedSharp{{292, 137}, {313, 98}, {334, 60}};
constexpr NeedleShape PinnedFlat{{223, 137}, {202, 99}, {181, 61}};

// String 1 of Normal (82.36 Hz): sharp, flat, and far enough either way to
// pin the needle.
const Pluck Plucks[] = {{"Sharp84", 84.0, std::nullopt},
                        {"Flat80_5", 80.5, std::nullopt},
                        {"PinnedSharp90", 90.0, PinnedSharp},
                        {"PinnedFlat76", 76.0, PinnedFlat}};
constexpr double Reference = 82.36;

// How far the analysis's own estimate may lie from the true pitch.
constexpr double EstimateCents = 2.0;

struct Watched {
    bool levelMoved = false;
    bool statusChanged = false;  // panel 0 left "Listening..." (to "Recording...")
};

// Polls the level bar and status panel until `until` returns true or the
// time is up; meanwhile notes whether they moved.
template <typename Until>
Watched watch(TunerSession& tuner, const Screenshot& emptyBar, const Screenshot& listening,
              std::chrono::milliseconds timeout, Until until)
{
    Watched w;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && !until()) {
        if (!(tuner.capture(layout::ProgressBar1) == emptyBar))
            w.levelMoved = true;
        if (!(tuner.capture(layout::StatusPanel0) == listening))
            w.statusChanged = true;
        std::this_thread::sleep_for(10ms);
    }
    return w;
}

std::vector<NeedleShape> shapesFor(const Pluck& pluck)
{
    if (pluck.pinned)
        return {*pluck.pinned};
    const RatioWindow w = ratioWindow(pluck.hz, Reference, EstimateCents);
    return needleShapesBetween(w.lo, w.hi);
}

class NeedleOnRealServer : public RealProgram {
protected:
    NeedleOnRealServer() : RealProgram(true, true) {}
};

TEST_F(NeedleOnRealServer, EachPluckSwingsTheNeedleToItsPitchAndListeningResumes)
{
    const std::string playSink = envOr("KORVELO_TEST_PLAY_SINK");
    const std::string mutedSink = envOr("KORVELO_TEST_MUTED_SINK");
    ASSERT_TRUE(setSinkMuted(mutedSink, false));

    auto tuner = startTuner({});
    ASSERT_TRUE(tuner->dismissAbout());
    const Screenshot blank = blankDial(*m_x, *tuner);
    const Screenshot emptyBar = tuner->capture(layout::ProgressBar1);
    const Screenshot pressStart = tuner->capture(layout::StatusPanel0);
    EXPECT_EQ(sinkMuted(mutedSink), std::optional<bool>(true)) << "the sink is not muted while the tuner runs";

    tuner->clickControl(layout::Tune);
    const auto started = statusChangedFrom(*tuner, pressStart);
    ASSERT_TRUE(started) << "the status did not change on Start";
    const Screenshot listening = *started;
    ASSERT_EQ(readNeedle(tuner->capture(layout::Image2), blank, tuner->clientOrigin(), {}).anyNeedle, false)
        << "a needle is drawn before any measurement";

    for (const Pluck& pluck : Plucks) {
        SCOPED_TRACE(pluck.name);
        const std::string file = m_dir.file(std::string(pluck.name) + ".wav");
        // Long enough to die away below the threshold: a pluck cut off while
        // still loud can end the last recorded block in mid-note, and then
        // where the cut falls in that block, not the pitch, sets the needle.
        makePluck(PluckPath, file, {"--freq", std::to_string(pluck.hz), "--seconds", "2.0", "--decay", "0.4"});
        Process player = playFile(file, playSink);
        const Watched w = watch(*tuner, emptyBar, listening, 8s, [&] { return !player.running(); });
        const auto played = player.wait(5s);
        ASSERT_TRUE(played && played->exited && played->code == 0) << "paplay failed";
        // The pluck has died away: the tail's blocks are analysed, then the
        // cycle listens to silence, with the needle for the pluck standing.
        Screenshot last;
        const auto shapes = shapesFor(pluck);
        NeedleReading reading;
        const Watched tail = watch(*tuner, emptyBar, listening, 8s, [&] {
            last = tuner->capture(layout::Image2);
            reading = readNeedle(last, blank, tuner->clientOrigin(), shapes);
            return reading.found && tuner->capture(layout::StatusPanel0) == listening;
        });
        EXPECT_TRUE(reading.found) << reading.why;
        if (!reading.found)
            keepScreenshot(last, std::string("real-") + pluck.name);
        EXPECT_TRUE(w.levelMoved || tail.levelMoved) << "the level bar never moved";
        EXPECT_TRUE(w.statusChanged || tail.statusChanged) << "the status never showed recording";
        EXPECT_TRUE(tuner->capture(layout::StatusPanel0) == listening)
            << "the status did not return to Listening...";
    }

    // The reading stays on the screen: a window laid over the dial and
    // taken away again, then Stop, leave the last needle in place.
    const auto last = shapesFor(Plucks[std::size(Plucks) - 1]);
    Screenshot shot;
    const Rect dial = tuner->toScreen(Rect{150, 10, 220, 150});
    const Screenshot covered = m_x->cover(dial, 300ms);
    ASSERT_TRUE(covered.differences(Screenshot(dial, std::vector<Rgb>(dial.width * dial.height, Rgb{255, 255, 255})))
                    .empty())
        << "the covering window did not hide the dial";
    const NeedleReading uncovered = waitForNeedle(*tuner, blank, last, 5s, &shot);
    EXPECT_TRUE(uncovered.found) << "after covering and uncovering: " << uncovered.why;
    tuner->clickControl(layout::Stop);
    EXPECT_TRUE(statusChangedFrom(*tuner, listening)) << "Stop left the status at Listening...";
    const NeedleReading stopped = waitForNeedle(*tuner, blank, last, 5s, &shot);
    EXPECT_TRUE(stopped.found) << "after Stop: " << stopped.why;

    EXPECT_EQ(sinkMuted(mutedSink), std::optional<bool>(true));
    ASSERT_TRUE(tuner->chooseExit());
    const auto status = tuner->waitForExit(10s);
    ASSERT_TRUE(status) << "the program did not end after Exit";
    EXPECT_TRUE(status->exited && status->code == 0) << status->describe();
    EXPECT_TRUE(waitForSinkMute(mutedSink, false, 3s)) << "the sink stayed muted after Exit";
}

// ---------------------------------------------------------------------------
// The same measurement from a recording, with no sound server at all.

class NeedleFromRecording : public RealProgram, public ::testing::WithParamInterface<Pluck> {
protected:
    NeedleFromRecording() : RealProgram(false, true) {}

    struct Played {
        std::unique_ptr<TunerSession> tuner;
        NeedleReading reading;
        Screenshot last;
        bool levelMoved = false;
    };

    // Starts the tuner on the recording with no sound server (the mixer
    // finds none behind ALSA's default and fails quietly), presses Start
    // and reads the dial until one of the shapes is drawn. The recording
    // loops, so a needle comes within a pass of it.
    Played playAndRead(std::vector<std::string> args, const std::string& file,
                       const std::vector<NeedleShape>& shapes)
    {
        const std::string clientConf = m_dir.file("client.conf");
        std::ofstream(clientConf) << "autospawn = no\n";
        args.insert(args.end(), {"--input", file});
        Played played;
        played.tuner = startTuner(args, {{"PULSE_SERVER", "unix:" + m_dir.file("no-server")},
                                         {"PULSE_CLIENTCONFIG", clientConf}});
        TunerSession& tuner = *played.tuner;
        if (!tuner.dismissAbout()) {
            ADD_FAILURE() << "the About box did not go";
            return played;
        }
        const Screenshot blank = blankDial(*m_x, tuner);
        const Screenshot emptyBar = tuner.capture(layout::ProgressBar1);
        const Screenshot pressStart = tuner.capture(layout::StatusPanel0);
        tuner.clickControl(layout::Tune);
        const auto started = statusChangedFrom(tuner, pressStart);
        if (!started) {
            ADD_FAILURE() << "the status did not change on Start";
            return played;
        }
        const Watched w = watch(tuner, emptyBar, *started, 6s, [&] {
            played.last = tuner.capture(layout::Image2);
            played.reading = readNeedle(played.last, blank, tuner.clientOrigin(), shapes);
            return played.reading.found;
        });
        played.levelMoved = w.levelMoved;
        return played;
    }

    // The close box ends the program with status 0, and with no mixer to
    // write, no keeper of the switch is left behind retrying.
    void closeAndExpectStatusZero(TunerSession& tuner)
    {
        tuner.closeMainWindow();
        const auto status = tuner.waitForExit(10s);
        ASSERT_TRUE(status) << "the program did not end after its close box";
        EXPECT_TRUE(status->exited && status->code == 0) << status->describe() << "\n" << tuner.process().log();
        const auto keepers = keepersUnder(m_runtime.path());
        EXPECT_TRUE(keepers.empty()) << "a keeper of the mute switch outlives a tuner that had no mixer";
        for (const pid_t keeper : keepers)
            ::kill(keeper, SIGKILL);
    }
};

TEST_P(NeedleFromRecording, SwingsTheNeedleWithoutASoundServer)
{
    const Pluck pluck = GetParam();
    const std::string file = m_dir.file("pluck.wav");
    makePluck(PluckPath, file,
              {"--freq", std::to_string(pluck.hz), "--seconds", "1.2", "--decay", "0.4", "--gap", "0.8"});
    const Played played = playAndRead({}, file, shapesFor(pluck));
    ASSERT_TRUE(played.tuner);
    EXPECT_TRUE(played.reading.found) << played.reading.why;
    if (!played.reading.found)
        keepScreenshot(played.last, std::string("input-") + pluck.name);
    EXPECT_TRUE(played.levelMoved) << "the level bar never moved";
    closeAndExpectStatusZero(*played.tuner);
}

INSTANTIATE_TEST_SUITE_P(Plucks, NeedleFromRecording, ::testing::ValuesIn(Plucks),
                         [](const auto& row) { return std::string(row.param.name); });

// korvelo --precise: a low E with no first partial at all, only its
// overtones. The tuner's own reading finds nothing in its window but the
// skirt of the second partial and pins the needle sharp; the precise
// reading takes the string's pitch from the overtones and swings the
// needle to within half a cent of it.
using PreciseNeedleFromRecording = NeedleFromRecording;

TEST_F(PreciseNeedleFromRecording, SwingsTheNeedleToThePrecisePitch)
{
    constexpr double Hz = 81.9;
    const std::string file = m_dir.file("overtones.wav");
    makePluck(PluckPath, file,
              {"--freq", std::to_string(Hz), "--seconds", "1.2", "--decay", "0.4", "--gap", "0.8",
               "--harmonics", "0,1,0.5,0.33,0.25,0.2"});
    const RatioWindow w = ratioWindow(Hz, Reference, 0.5);
    const Played played = playAndRead({"--precise"}, file, needleShapesBetween(w.lo, w.hi));
    ASSERT_TRUE(played.tuner);
    EXPECT_TRUE(played.reading.found) << played.reading.why;
    if (!played.reading.found)
        keepScreenshot(played.last, "input-precise");
    closeAndExpectStatusZero(*played.tuner);
}

} // namespace
} // namespace korvelo::e2e
