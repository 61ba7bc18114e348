// SPDX-License-Identifier: GPL-3.0-or-later
#include "tuner.h"

#include "tests/support/realparts.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace korvelo::e2e {

// Runs the tuner and the sound server's command-line clients from outside and reads the results
// off the screen and out of logs. A test asks the gate first, starts a session with the prepared
// environment, dismisses the About box, then presses controls by their client rectangles, which
// the session shifts by its client origin into screen points for the X connection. The sound
// helpers read pactl's printed replies, and most waiting here is polling against a steady-clock
// deadline, which checks at least once even with a zero timeout.
Requirement realServices(bool audio)
{
    using test::DisplayPart;
    using test::SoundServerPart;
    if (envOr("KORVELO_REAL_DISPLAY") != "1")
        return {false, DisplayPart, "needs a real X display: KORVELO_REAL_DISPLAY is not 1"};
    if (envOr("DISPLAY").empty())
        return {false, DisplayPart, "KORVELO_REAL_DISPLAY is 1 but DISPLAY is not set"};
    if (audio) {
        if (envOr("KORVELO_REAL_AUDIO") != "1")
            return {false, SoundServerPart, "needs a real sound server: KORVELO_REAL_AUDIO is not 1"};
        if (envOr("KORVELO_TEST_PLAY_SINK").empty() || envOr("KORVELO_TEST_MUTED_SINK").empty())
            return {false, SoundServerPart,
                    "the sound server's environment names no KORVELO_TEST_PLAY_SINK / KORVELO_TEST_MUTED_SINK"};
    }
    return {true, {}, {}};
}

EnvChanges tunerEnvironment()
{
    // The layout rectangles and the needle's points are in unscaled pixels, so Qt's scaling is
    // turned off and inherited scale factors are removed; at scale 2 neither the width check nor a
    // click position would fit.
    return {
        {"QT_QPA_PLATFORM", "xcb"},
        {"QT_SCALE_FACTOR", std::nullopt},
        {"QT_SCREEN_SCALE_FACTORS", std::nullopt},
        {"QT_AUTO_SCREEN_SCALE_FACTOR", std::nullopt},
        {"QT_ENABLE_HIGHDPI_SCALING", "0"},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"KORVELO_DEVICE", std::nullopt},
    };
}

std::optional<bool> sinkMuted(const std::string& sink, const EnvChanges& server)
{
    const CommandResult r = run({"pactl", "get-sink-mute", sink}, server, std::chrono::seconds(10));
    if (!r.ok())
        return std::nullopt;
    // A reply with neither phrase is unknown, kept apart from unmuted, just as a failed command
    // is.
    if (r.output.find("Mute: yes") != std::string::npos)
        return true;
    if (r.output.find("Mute: no") != std::string::npos)
        return false;
    return std::nullopt;
}

bool setSinkMuted(const std::string& sink, bool muted, const EnvChanges& server)
{
    // A failed command returns at once. After a successful one the switch is read back, so true
    // means that the server reports the new state, not merely that it took the request.
    return run({"pactl", "set-sink-mute", sink, muted ? "1" : "0"}, server, std::chrono::seconds(10)).ok()
           && waitForSinkMute(sink, muted, std::chrono::seconds(2), server);
}

bool waitForSinkMute(const std::string& sink, bool muted, std::chrono::milliseconds timeout,
                     const EnvChanges& server)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        // An unknown state equals neither true nor false, so a failed reading leads to another try
        // instead of a match.
        if (sinkMuted(sink, server) == muted)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

std::optional<int> sinkIndex(const std::string& sink)
{
    const CommandResult r = run({"pactl", "list", "short", "sinks"}, {}, std::chrono::seconds(10));
    if (!r.ok())
        return std::nullopt;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        int index = -1;
        std::string name;
        // The first two columns are the index and the name. The name must match in full, so a sink
        // whose name merely begins with the wanted one is passed over.
        if (fields >> index >> name && name == sink)
            return index;
    }
    return std::nullopt;
}

ServerEvents::ServerEvents(const std::string& logPath, const std::string& sink)
    // Line-buffered, so each event is in the log as soon as it happens.
    : m_process(Process::start({"stdbuf", "-oL", "pactl", "subscribe"}, {}, logPath))
{
    const std::optional<int> index = sinkIndex(sink);
    const std::optional<bool> was = sinkMuted(sink);
    // Without the index there is no event text to look for, and without the old state nothing to
    // restore, so the object stays not ready and the mute switch is left untouched.
    if (!index || !was)
        return;
    const std::string own = "on sink #" + std::to_string(*index);
    // Switch until the subscription reports it: it may start late.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_ready && std::chrono::steady_clock::now() < deadline) {
        setSinkMuted(sink, !*was);
        setSinkMuted(sink, *was);
        m_ready = waitFor(own, 0, std::chrono::milliseconds(500)).has_value();
    }
}

std::vector<std::string> ServerEvents::lines() const
{
    std::vector<std::string> out;
    std::istringstream in(m_process.log());
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Event ", 0) == 0)
            out.push_back(line);
    return out;
}

std::optional<std::size_t> ServerEvents::waitFor(const std::string& text, std::size_t from,
                                                 std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        const std::vector<std::string> all = lines();
        // The caller sets where to begin: the index returned plus one finds the next match, and
        // lines().size() taken before an action finds only what comes after it. A start past the
        // end simply waits for more lines.
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].find(text) != std::string::npos)
                return i;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

std::optional<Screenshot> settledCapture(XSession& x, const Rect& screenArea, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Screenshot last = x.capture(screenArea);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Screenshot now = x.capture(screenArea);
        if (now == last)
            return now;
        // Each capture is compared with the one just before it, not with the first: the series A,
        // B, B returns at the second B.
        last = std::move(now);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

void makePluck(const std::string& pluckTool, const std::string& out, const std::vector<std::string>& options)
{
    std::vector<std::string> argv{pluckTool};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(out);
    const CommandResult r = run(argv);
    if (!r.ok())
        throw std::runtime_error("korvelo-pluck failed (" + r.status.describe() + "): " + r.output);
}

TunerSession::TunerSession(XSession& x, const std::string& program, const std::vector<std::string>& args,
                           const EnvChanges& env, const std::string& logPath)
    : m_x(x)
{
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    m_process = Process::start(argv, env, logPath);

    // A wait of zero only asks whether the program has ended, which tells a crash at start from a
    // slow one. It throws each time, so the code after a failed check may rely on the windows
    // being there.
    const auto fail = [&](const std::string& what) {
        std::string status = "still running";
        if (auto s = m_process.wait(std::chrono::milliseconds(0)))
            status = s->describe();
        throw std::runtime_error(what + " (program " + status + "); its output:\n" + m_process.log());
    };
    // The main window shows first, then the About box over it.
    auto main = m_x.waitForWindow("KVO11", std::chrono::seconds(15));
    if (!main)
        fail("no window named KVO11 appeared");
    auto about = m_x.waitForWindow("About", std::chrono::seconds(10));
    if (!about)
        fail("no About box appeared");
    m_main = *main;
    m_about = *about;
    // The width must match exactly, while the height may be larger, since the menu bar adds to it.
    if (m_main.geometry.width != layout::ClientWidth || m_main.geometry.height < layout::ClientHeight)
        fail("main window is " + std::to_string(m_main.geometry.width) + "x"
             + std::to_string(m_main.geometry.height) + ", not 381 wide with a 355-high client area");
    // The client area is the bottom 355 rows of the window. With a window at (0, 0) that is 377
    // high, the origin is (0, 22), and a control at client (224, 240) starts at screen (224, 262).
    m_clientOrigin = Point{m_main.geometry.x, m_main.geometry.y + m_main.geometry.height - layout::ClientHeight};
}

Rect TunerSession::toScreen(Rect client) const
{
    const Point p = toScreen(Point{client.x, client.y});
    return Rect{p.x, p.y, client.width, client.height};
}

bool TunerSession::dismissAbout()
{
    // Goes through the window's close request instead of a click, so it needs no position for the
    // close box.
    m_x.requestClose(m_about.id);
    return m_x.waitUntilHidden(m_about.id, std::chrono::seconds(5));
}

void TunerSession::clickControl(const Rect& control)
{
    // Aims at the middle, rounded down: Tune at (224, 240), 57 by 25, is pressed at client (252,
    // 252).
    m_x.click(toScreen(Point{control.x + control.width / 2, control.y + control.height / 2}));
}

Screenshot TunerSession::capture(const Rect& control)
{
    // The screenshot keeps screen coordinates, which is why readNeedle also needs the client
    // origin.
    return m_x.capture(toScreen(control));
}

bool TunerSession::chooseExit()
{
    // "Program" is the first title of the menu bar, above the client area.
    const int menuBarHeight = m_clientOrigin.y - m_main.geometry.y;
    // Remembers what was visible before the click, so that the drop-down can be told from other
    // override-redirect windows already on the screen.
    std::vector<WindowId> before;
    for (const auto& w : m_x.topLevelWindows())
        if (w.viewable)
            before.push_back(w.id);
    m_x.click(Point{m_main.geometry.x + 24, m_main.geometry.y + menuBarHeight / 2});
    // Its drop-down is a new override-redirect window holding Exit alone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& w : m_x.topLevelWindows()) {
            if (w.viewable && w.overrideRedirect
                && std::find(before.begin(), before.end(), w.id) == before.end()) {
                m_x.click(Point{w.geometry.x + w.geometry.width / 2, w.geometry.y + w.geometry.height / 2});
                // True means that the click on Exit was sent, not that the program has ended;
                // waitForExit tells that.
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void TunerSession::closeMainWindow()
{
    m_x.requestClose(m_main.id);
}

std::optional<ExitStatus> TunerSession::waitForExit(std::chrono::milliseconds timeout)
{
    return m_process.wait(timeout);
}

NeedleReading waitForNeedle(TunerSession& tuner, const Screenshot& blank, const std::vector<NeedleShape>& shapes,
                            std::chrono::milliseconds timeout, Screenshot* last)
{
    NeedleReading reading;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        *last = tuner.capture(layout::Image2);
        // The screenshot is stored before it is judged, so last must point to a real object and
        // always matches the reading returned, also on a timeout, when the reading's why explains
        // the miss.
        reading = readNeedle(*last, blank, tuner.clientOrigin(), shapes);
        if (reading.found)
            return reading;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return reading;
}

EndAfterBox pressEnterAndWaitForExit(XSession& x, Process& program, const WindowInfo& box,
                                     const std::string& windowName, std::chrono::milliseconds timeout)
{
    EndAfterBox end;
    const auto look = [&] {
        // Once seen, the window stays recorded, even if it vanishes before the next look.
        for (const WindowInfo& w : x.topLevelWindows())
            end.windowShown = end.windowShown || (w.viewable && w.name == windowName);
    };
    look();
    x.focus(box.id);
    // The server must have handled the focus change before the key arrives, or Return could go to
    // another window.
    x.sync();
    x.pressKey("Return");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The 20 ms wait also paces the looks. The loop stops as soon as a status is there, so no look
    // follows the program's end.
    while (!(end.status = program.wait(std::chrono::milliseconds(20))) && std::chrono::steady_clock::now() < deadline)
        look();
    return end;
}

} // namespace korvelo::e2e
