// SPDX-License-Identifier: GPL-3.0-or-later
// korvelo.exe as a user drives it: under Wine on the test display, against
// the private sound server. Run by the Windows end-to-end stage, which
// names the program and the Wine prefix (KORVELO_WIN32_PROGRAM,
// KORVELO_WINE_RUN, KORVELO_WINE_ROOT).

#include "core/stage/scene.h"
#include "tests/e2e/harness/needlecheck.h"
#include "tests/support/process.h"
#include "tests/support/toneplayer.h"
#include "tests/e2e/harness/tuner.h"
#include "tests/e2e/harness/xsession.h"
#include "tests/support/privateserver.h"
#include "tests/support/realparts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

using namespace std::chrono_literals;

namespace korvelo::e2e {
namespace {

#ifdef KORVELO_PLUCK
const std::string PluckPath = KORVELO_PLUCK;
#else
const std::string PluckPath;
#endif

// How far the analysis's own estimate may lie from the true pitch.
constexpr double EstimateCents = 2.0;
// String 1 of Normal.
constexpr double Reference = 82.36;

class WindowsProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Requirement r = realServices(true);
        if (!r.met)
            KORVELO_REAL_PART_MISSING(r.part, r.reason);
        m_program = envOr("KORVELO_WIN32_PROGRAM");
        m_wineRun = envOr("KORVELO_WINE_RUN");
        m_wineRoot = envOr("KORVELO_WINE_ROOT");
        m_accessClient = envOr("KORVELO_WIN32_ACCESS_CLIENT");
        ASSERT_FALSE(m_program.empty() || m_wineRun.empty() || m_wineRoot.empty() || m_accessClient.empty())
            << "KORVELO_WIN32_PROGRAM, KORVELO_WINE_RUN and KORVELO_WINE_ROOT name the program and its Wine, "
               "KORVELO_WIN32_ACCESS_CLIENT the assistive-technology client";
        ASSERT_FALSE(PluckPath.empty()) << "korvelo-pluck is not part of this build";
        m_x = std::make_unique<XSession>();
    }

    // Under Wine's X11 driver without a window manager the X window of the
    // main window is its menu bar and client area, as the harness expects.
    std::unique_ptr<TunerSession> startTuner(const std::vector<std::string>& options = {})
    {
        std::vector<std::string> command{m_wineRun, m_wineRoot, m_program};
        command.insert(command.end(), options.begin(), options.end());
        return std::make_unique<TunerSession>(*m_x, "bash", command, EnvChanges{}, m_dir.file("korvelo.log"));
    }

    // Start, a pluck of 84 Hz against string 1 of Normal (82.36 Hz), and
    // the needle read off the dial: sharp, right of upright. Exit then
    // ends the program.
    void pluckSwingsTheNeedle(const std::vector<std::string>& options);

    // What the assistive-technology client reads of the running tuner's
    // meter: "name: ...\nvalue: ...".
    std::string readMeter()
    {
        const std::string log = m_dir.file("meter.log");
        Process client = Process::start({"bash", m_wineRun, m_wineRoot, m_accessClient}, EnvChanges{}, log);
        const auto status = client.wait(30s);
        if (!status || !status->exited || status->code != 0)
            return "(the client failed) " + client.log();
        return client.log();
    }

    std::string m_program, m_wineRun, m_wineRoot, m_accessClient;
    std::unique_ptr<XSession> m_x;
    TempDir m_dir;
};

// Polls until the condition holds or the time is up.
template <typename Condition>
bool waitFor(std::chrono::milliseconds timeout, Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Image2 once it has stopped changing (the window has painted itself).
Screenshot settledDial(TunerSession& tuner)
{
    Screenshot previous = tuner.capture(layout::Image2);
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(50ms);
        Screenshot now = tuner.capture(layout::Image2);
        if (now == previous)
            return now;
        previous = now;
    }
    return previous;
}

void WindowsProgram::pluckSwingsTheNeedle(const std::vector<std::string>& options)
{
    auto tuner = startTuner(options);
    ASSERT_TRUE(tuner->dismissAbout()) << "the About box did not close";
    const Screenshot blank = settledDial(*tuner);
    const Screenshot pressStart = tuner->capture(layout::StatusPanel0);

    tuner->clickControl(layout::Tune);
    ASSERT_TRUE(waitFor(5s, [&] { return !(tuner->capture(layout::StatusPanel0) == pressStart); }))
        << "the status did not change on Start";
    ASSERT_FALSE(readNeedle(tuner->capture(layout::Image2), blank, tuner->clientOrigin(), {}).anyNeedle)
        << "a needle is drawn before any measurement";

    // 84 Hz against string 1 of Normal (82.36 Hz): sharp, right of upright.
    const double hz = 84.0;
    const std::string file = m_dir.file("pluck.wav");
    makePluck(PluckPath, file, {"--freq", std::to_string(hz), "--seconds", "1.5", "--decay", "0.5"});
    // A player at the default latency makes the monitor deliver in bursts.
    Process player = playFile(file, {}, 20);
    const auto played = player.wait(15s);
    ASSERT_TRUE(played && played->exited && played->code == 0) << "paplay failed";

    const RatioWindow w = ratioWindow(hz, Reference, EstimateCents);
    Screenshot last;
    const NeedleReading reading = waitForNeedle(*tuner, blank, needleShapesBetween(w.lo, w.hi), 5s, &last);
    EXPECT_TRUE(reading.found) << reading.why;
    if (!reading.found && last.savePpm("e2e-win32-needle.ppm"))
        std::cerr << "dial's window saved as e2e-win32-needle.ppm\n";
    EXPECT_GT(reading.shape.e.x, 258) << "a sharp string leans right";

    // What a screen reader gets: the string and how sharp, in the core's
    // words, and the frequencies behind it.
    const std::string meter = readMeter();
    EXPECT_NE(meter.find("name: String 1 (E): "), std::string::npos) << meter;
    EXPECT_NE(meter.find(" cents sharp"), std::string::npos) << meter;
    EXPECT_NE(meter.find("value: "), std::string::npos) << meter;
    EXPECT_NE(meter.find(" Hz against 82.36 Hz, +"), std::string::npos) << meter;

    ASSERT_TRUE(tuner->chooseExit()) << "the Program menu did not open";
    const auto status = tuner->waitForExit(20s);
    ASSERT_TRUE(status) << "the program did not end after Exit; its output:\n" << tuner->process().log();
    EXPECT_TRUE(status->exited && status->code == 0) << status->describe();
}

TEST_F(WindowsProgram, APluckOfKnownPitchSwingsTheNeedleThenExitEndsTheProgram)
{
    pluckSwingsTheNeedle({});
}

TEST_F(WindowsProgram, ThePreciseReadingSwingsTheNeedleToAPluck)
{
    pluckSwingsTheNeedle({"--precise"});
}

TEST_F(WindowsProgram, ListDevicesNamesTheWaveInputsByNumberAndEnds)
{
    const std::string log = m_dir.file("list.log");
    Process lister = Process::start({"bash", m_wineRun, m_wineRoot, m_program, "--list-devices"}, EnvChanges{}, log);
    const auto status = lister.wait(30s);
    ASSERT_TRUE(status) << "--list-devices did not end";
    EXPECT_TRUE(status->exited && status->code == 0) << status->describe();
    // The private server's source and the monitors, numbered from 0.
    const std::string out = "\n" + lister.log();
    EXPECT_NE(out.find("\n0 "), std::string::npos) << out;
    EXPECT_NE(out.find(" Monitor of Korvelo-"), std::string::npos) << out;
}

TEST_F(WindowsProgram, TheCloseBoxEndsTheProgramWhileItListens)
{
    auto tuner = startTuner();
    ASSERT_TRUE(tuner->dismissAbout()) << "the About box did not close";
    const Screenshot pressStart = tuner->capture(layout::StatusPanel0);
    tuner->clickControl(layout::Tune);
    ASSERT_TRUE(waitFor(5s, [&] { return !(tuner->capture(layout::StatusPanel0) == pressStart); }))
        << "the status did not change on Start";
    tuner->closeMainWindow();
    const auto status = tuner->waitForExit(20s);
    ASSERT_TRUE(status) << "the program did not end after its close box; its output:\n" << tuner->process().log();
    EXPECT_TRUE(status->exited && status->code == 0) << status->describe();
}

// No sound server: the probe's sound-card message in a box titled with the
// application's title, then the program ends with status 0 and no main
// window is ever shown.
TEST_F(WindowsProgram, WithoutASoundServerTheProbesMessageShowsAndTheProgramEnds)
{
    Process tuner = Process::start({"bash", m_wineRun, m_wineRoot, m_program},
                                   EnvChanges{{"PULSE_SERVER", "unix:" + m_dir.file("no-such-server")}},
                                   m_dir.file("korvelo.log"));
    const auto box = m_x->waitForTitlePrefix("Korvelo For Windows", 20s);
    ASSERT_TRUE(box) << "no message box appeared; output:\n" << tuner.log();
    const EndAfterBox end = pressEnterAndWaitForExit(*m_x, tuner, *box, "KVO11", 20s);
    EXPECT_FALSE(end.windowShown) << "the main window showed with or after the message";
    const auto& status = end.status;
    ASSERT_TRUE(status) << "the program did not end after the message";
    EXPECT_TRUE(status->exited && status->code == 0) << status->describe();
}

// The sound server lost while the tuner listens: killed, or stopped (as a
// hung server or a machine that stalls it would be). Wine's device says
// nothing and gives no block back, so the block's bound takes it as lost:
// "Wave Input Error# : 2" (the devices' rows hold the text) shows in the
// application's box while the server is still gone or still stopped, and
// the program ends once the box is closed (a stopped server let go first).
struct ServerLoss {
    const char* name;
    int signal;
    // The box shows within this of the signal: the 5 s promise for a server
    // that is gone; a stopped one stays stopped this long unless the box
    // shows earlier. The box comes about 4.2 s into a stop, but a loaded
    // machine has taken Wine over 8 s to put up a window while the stopped
    // server holds the device thread, so the stop lasts long enough that
    // only a box held back until the server goes on again fails the row.
    std::chrono::milliseconds within;
};

void PrintTo(const ServerLoss& row, std::ostream* os)
{
    *os << row.name;
}

class ServerLostWhileListening : public WindowsProgram, public ::testing::WithParamInterface<ServerLoss> {};

TEST_P(ServerLostWhileListening, GivesTheMessageWhileItLastsAndTheEnd)
{
    const ServerLoss& row = GetParam();
    test::PrivateSoundServer server;
    ASSERT_TRUE(server.start()) << server.error();
    EnvChanges env;
    for (const auto& [name, value] : server.environment())
        env[name] = value;
    std::vector<std::string> command{m_wineRun, m_wineRoot, m_program};
    TunerSession tuner(*m_x, "bash", command, env, m_dir.file("korvelo.log"));
    ASSERT_TRUE(tuner.dismissAbout()) << "the About box did not close";
    const Screenshot pressStart = tuner.capture(layout::StatusPanel0);
    tuner.clickControl(layout::Tune);
    ASSERT_TRUE(waitFor(5s, [&] { return !(tuner.capture(layout::StatusPanel0) == pressStart); }))
        << "the status did not change on Start";

    const pid_t serverPid = server.pid();
    // A stopped server goes on on every way out of the test, so that its
    // own end (and the tuner's) is not held up.
    struct Resume {
        pid_t pid;
        bool stopped;
        void now()
        {
            if (stopped)
                ::kill(pid, SIGCONT);
            stopped = false;
        }
        ~Resume() { now(); }
    } resume{serverPid, row.signal == SIGSTOP};
    ASSERT_EQ(::kill(serverPid, row.signal), 0);
    const auto lost = std::chrono::steady_clock::now();
    const auto box = m_x->waitForTitlePrefix("Korvelo For Windows", row.within);
    const auto shownAfter =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lost);
    resume.now();
    ASSERT_TRUE(box) << "no message within " << row.within.count() << " ms of the signal (" << row.name
                     << "), while the server was " << (row.signal == SIGSTOP ? "stopped" : "gone")
                     << "; output:\n"
                     << tuner.process().log();
    RecordProperty("message_after_ms", static_cast<int>(shownAfter.count()));
    m_x->focus(box->id);
    m_x->sync();
    m_x->pressKey("Return");
    const auto status = tuner.waitForExit(20s);
    ASSERT_TRUE(status) << "the program went on after the message; output:\n" << tuner.process().log();
    EXPECT_TRUE(status->exited && status->code == 0) << status->describe();
}

INSTANTIATE_TEST_SUITE_P(Server, ServerLostWhileListening,
                         ::testing::Values(ServerLoss{"Killed", SIGKILL, 5s},
                                           ServerLoss{"StoppedForFifteenSeconds", SIGSTOP, 15s}),
                         [](const auto& row) { return std::string(row.param.name); });


// ---- the stage view ----------------------------------------------------------

// A word tesseract read, with its box in the picture's pixels.
struct OcrWord {
    std::string text;
    int left = 0, top = 0, width = 0, height = 0;
};

// The words of a picture, as tesseract reads them (its TSV); the reason in
// *why when it cannot be run.
std::vector<OcrWord> readWords(const Screenshot& shot, const std::string& dir, std::string* why)
{
    const std::string picture = dir + "/stage.ppm";
    if (!shot.savePpm(picture)) {
        *why = "the screenshot could not be saved";
        return {};
    }
    const std::string log = dir + "/ocr.tsv";
    std::remove(log.c_str());  // the log is appended to
    Process ocr = Process::start({"tesseract", picture, "stdout", "--psm", "11", "tsv"}, EnvChanges{}, log);
    const auto status = ocr.wait(60s);
    if (!status || !status->exited || status->code != 0) {
        *why = "tesseract failed (tesseract-ocr installed?): " + ocr.log();
        return {};
    }
    std::vector<OcrWord> words;
    std::istringstream lines(ocr.log());
    std::string line;
    while (std::getline(lines, line)) {
        // level page block par line word left top width height conf text
        std::vector<std::string> cells;
        std::istringstream row(line);
        std::string cell;
        while (std::getline(row, cell, '\t'))
            cells.push_back(cell);
        if (cells.size() < 12 || cells[0] != "5" || cells[11].find_first_not_of(' ') == std::string::npos)
            continue;
        try {
            words.push_back({cells[11], std::stoi(cells[6]), std::stoi(cells[7]), std::stoi(cells[8]),
                             std::stoi(cells[9])});
        } catch (const std::exception&) {
            continue;  // a header or a spoilt row
        }
    }
    return words;
}

// What the stage view shows large: the tallest note name is the note; the
// cents are the tallest number with one decimal that is followed by "c"
// on its line (the strings' cards show theirs in smaller type).
struct StageText {
    std::string note;
    std::optional<double> cents;
    OcrWord noteWord;
    OcrWord centsWord;
    std::string words;  // all of them, for the failure's message
};

StageText stageText(const std::vector<OcrWord>& words)
{
    StageText t;
    const OcrWord* tallest = nullptr;
    const OcrWord* cents = nullptr;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const OcrWord& w = words[i];
        t.words += w.text + " ";
        static const std::regex noteName(R"(^[A-H][#b]?[0-9]$)");
        if (std::regex_match(w.text, noteName) && (!tallest || w.height > tallest->height))
            tallest = &w;
        // "-7.9 c", or "-7.9c" where the reader joins them.
        std::smatch m;
        static const std::regex number(R"(^([+-]?[0-9]+\.[0-9])([cC]?)$)");
        if (!std::regex_match(w.text, m, number))
            continue;
        const bool unit = m[2].length() > 0 ||
                          (i + 1 < words.size() && (words[i + 1].text == "c" || words[i + 1].text == "C") &&
                           std::abs(words[i + 1].top + words[i + 1].height - w.top - w.height) < w.height / 2);
        if (unit && (!cents || w.height > cents->height)) {
            cents = &w;
            t.cents = std::stod(m[1].str());
            t.centsWord = w;
        }
    }
    if (tallest) {
        t.note = tallest->text;
        t.noteWord = *tallest;
    }
    return t;
}


// What the accessibility client tells of the meter's place: "area: L T W H"
// and "dpi: N"; nothing when it did not say.
struct MeterArea {
    int left = 0, top = 0, width = 0, height = 0;
    unsigned dpi = 96;
};

std::optional<MeterArea> meterArea(const std::string& client)
{
    MeterArea a;
    const auto at = client.find("area: ");
    const auto dpi = client.find("dpi: ");
    if (at == std::string::npos || dpi == std::string::npos)
        return std::nullopt;
    std::istringstream(client.substr(at + 6)) >> a.left >> a.top >> a.width >> a.height;
    std::istringstream(client.substr(dpi + 5)) >> a.dpi;
    if (a.width <= 0 || a.height <= 0 || a.dpi == 0)
        return std::nullopt;
    return a;
}

// The scene the window should show for a tone read in tune or as far as
// cents from string 2 (A2) of the guitar's Normal tuning, for the meter's
// area: the input a Win32 window at that resolution gives it (English,
// light, normal text, the scene's level bar).
stage::Scene expectedScene(const MeterArea& area, int referenceTenths, double cents)
{
    stage::SceneState st;
    st.settings.mode = stage::Mode::Tuning;
    st.settings.tuning = stage::instrumentById("guitar")->tunings.front();
    st.settings.referenceTenths = referenceTenths;
    st.display.hasReading = true;
    st.display.live = true;
    st.display.midi = 45;
    st.display.played = 45;
    st.display.cents = cents;
    st.display.playedCents = cents;
    st.display.frequency = 110.0;
    st.display.inTune = std::abs(cents) <= stage::DefaultInTuneBand;
    st.display.string = 1;
    for (int note : st.settings.tuning.notes)
        st.strings.push_back({note, false, 0.0, 0.0});
    st.ages.assign(st.strings.size(), std::nullopt);
    st.strings[1].read = true;
    st.strings[1].cents = cents;
    st.ages[1] = 0.0;
    stage::SceneInput in;
    in.scale = area.dpi / 96.0;
    in.width = area.width / in.scale;
    in.height = area.height / in.scale;
    in.levelBar = true;
    return stage::buildScene(st, in);
}

// A scene rectangle on the screen, grown by the allowance either way.
Rect onScreen(const stage::RectF& r, Point origin, double scale, int allowance)
{
    const int x = origin.x + static_cast<int>(std::floor(r.x * scale)) - allowance;
    const int y = origin.y + static_cast<int>(std::floor(r.y * scale)) - allowance;
    return {x, y, static_cast<int>(std::ceil(r.width * scale)) + 2 * allowance,
            static_cast<int>(std::ceil(r.height * scale)) + 2 * allowance};
}

bool inside(const OcrWord& w, Point shotOrigin, const Rect& r)
{
    const int x = shotOrigin.x + w.left;
    const int y = shotOrigin.y + w.top;
    return x >= r.x && y >= r.y && x + w.width <= r.x + r.width && y + w.height <= r.y + r.height;
}

// Whether a pixel of exactly this colour lies in the rectangle of the shot.
bool colourWithin(const Screenshot& shot, const Rect& r, Rgb colour)
{
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            if (shot.area().contains({x, y}) && shot.at({x, y}) == colour)
                return true;
    return false;
}

Rgb rgb(const stage::Rgba& c)
{
    return {c.r, c.g, c.b};
}

class StageView : public WindowsProgram {
protected:
    // korvelo.exe --stage with its options on a steady tone: the note and
    // the cents it shows, read off the window, once they agree with what
    // is expected or the time is up; then the close box ends the program.
    // With keys, 1 and 0 are pressed too.
    void showsOnATone(const std::vector<std::string>& options, int referenceTenths, int hz, const std::string& note,
                      double cents, bool keys = false)
    {
        test::TonePlayer tone(m_dir.file("tone.log"), hz);
        ASSERT_TRUE(tone.start(12000.0)) << "the tone did not start";
        std::vector<std::string> command{"bash", m_wineRun, m_wineRoot, m_program, "--stage"};
        command.insert(command.end(), options.begin(), options.end());
        Process program = Process::start(command, EnvChanges{}, m_dir.file("korvelo.log"));
        const auto window = m_x->waitForWindow("Korvelo stage view", 60s);
        ASSERT_TRUE(window) << "the stage view did not show; output:\n" << program.log();

        StageText seen;
        std::string why;
        Screenshot shot;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            shot = m_x->capture(window->geometry);
            seen = stageText(readWords(shot, m_dir.path(), &why));
            ASSERT_TRUE(why.empty()) << why;
            if (seen.note == note && seen.cents && std::abs(*seen.cents - cents) <= 0.5)
                break;
            std::this_thread::sleep_for(200ms);
        }
        EXPECT_EQ(seen.note, note) << "read: " << seen.words;
        ASSERT_TRUE(seen.cents) << "no cents read: " << seen.words;
        EXPECT_NEAR(*seen.cents, cents, 0.5) << "read: " << seen.words;
        if (HasFailure() && m_x->capture(window->geometry).savePpm("e2e-win32-stage.ppm"))
            std::cerr << "the stage view's window saved as e2e-win32-stage.ppm\n";

        // What a screen reader gets: the string and how far, the frequency.
        const std::string meter = readMeter();
        EXPECT_NE(meter.find("name: String "), std::string::npos) << meter;
        EXPECT_NE(meter.find(" (" + note + "): "), std::string::npos) << meter;
        EXPECT_NE(meter.find("value: " + std::to_string(hz) + "."), std::string::npos) << meter;

        // The scene the core makes for this reading, size and scale is
        // what the window painted: the note and the cents read inside
        // their boxes, the pointer's colour inside the pointer's bounds and
        // the axis at its height, each within 2 px.
        const auto area = meterArea(meter);
        ASSERT_TRUE(area) << "the client did not tell where the meter lies: " << meter;
        const stage::Scene scene = expectedScene(*area, referenceTenths, cents);
        const double scale = area->dpi / 96.0;
        const Point origin{window->geometry.x + area->left, window->geometry.y + area->top};
        const Point shotOrigin{shot.area().x, shot.area().y};
        EXPECT_TRUE(inside(seen.noteWord, shotOrigin, onScreen(scene.note.box, origin, scale, 2)))
            << "the note read at " << seen.noteWord.left << "," << seen.noteWord.top << " is outside the scene's box";
        EXPECT_TRUE(inside(seen.centsWord, shotOrigin, onScreen(scene.cents.box, origin, scale, 2)))
            << "the cents read at " << seen.centsWord.left << "," << seen.centsWord.top
            << " are outside the scene's box";
        ASSERT_TRUE(scene.bar.pointer) << "the scene has no pointer for a reading";
        EXPECT_TRUE(colourWithin(shot, onScreen(scene.bar.pointer->bounds(), origin, scale, 2),
                                 rgb(scene.bar.pointer->colour)))
            << "no pixel of the pointer's colour in the scene's pointer";
        const stage::SceneLine& axis = scene.bar.axis;
        const double between = scene.bar.centreX + 12.5 * scene.bar.perCent;  // clear of ticks and pointer
        EXPECT_TRUE(colourWithin(shot, onScreen({between, axis.from.y, 1, 0}, origin, scale, 2), rgb(axis.colour)))
            << "no pixel of the axis' colour at the scene's axis";

        if (keys) {
            // 1 fixes string 1 (E2): the A2 heard is named with how far it
            // is from it; 0 gives the choice back to the reading. Tab first
            // gives a chooser the focus, which must not take the digits.
            m_x->focus(window->id);
            m_x->sync();
            m_x->pressKey("Tab");
            m_x->pressKey("1");
            std::string words;
            const auto fixedBy = std::chrono::steady_clock::now() + 15s;
            while ((words = readMeter()).find("name: String 1 (E2): A2 sounds, 5 semitones above E2") ==
                       std::string::npos &&
                   std::chrono::steady_clock::now() < fixedBy)
                std::this_thread::sleep_for(200ms);
            EXPECT_NE(words.find("name: String 1 (E2): A2 sounds, 5 semitones above E2"), std::string::npos) << words;
            m_x->pressKey("0");
            const auto freedBy = std::chrono::steady_clock::now() + 15s;
            while ((words = readMeter()).find("name: String 2 (A2): ") == std::string::npos &&
                   std::chrono::steady_clock::now() < freedBy)
                std::this_thread::sleep_for(200ms);
            EXPECT_NE(words.find("name: String 2 (A2): "), std::string::npos) << words;
        }

        m_x->requestClose(window->id);
        const auto status = program.wait(20s);
        ASSERT_TRUE(status) << "the stage view did not end after its close box; output:\n" << program.log();
        EXPECT_TRUE(status->exited && status->code == 0) << status->describe() << "\n" << program.log();
    }
};

// 110 Hz is A2 at A4 = 440 Hz, and 1200 log2(110 / 110.5) = -7.85 c at 442.
TEST_F(StageView, ATonesNoteAndCentsShowAtTheDefaultReferenceAndTheNumberKeysFixAString)
{
    showsOnATone({}, 4400, 110, "A2", 0.0, true);
}

TEST_F(StageView, TheReferenceMovesTheCents)
{
    showsOnATone({"--reference", "442"}, 4420, 110, "A2", -7.85);
}

// A refusal of the stage view's command line: its message and status 2,
// and no window.
TEST_F(StageView, ABadSettingIsRefusedWithItsReason)
{
    Process program = Process::start({"bash", m_wineRun, m_wineRoot, m_program, "--stage", "--mode", "strobe"},
                                     EnvChanges{}, m_dir.file("refused.log"));
    const auto status = program.wait(60s);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_TRUE(status->exited && status->code == 2) << status->describe();
    EXPECT_NE(program.log().find("korvelo: --mode: 'strobe' is not chromatic, tuning or strum"), std::string::npos)
        << program.log();
}

}  // namespace
}  // namespace korvelo::e2e
