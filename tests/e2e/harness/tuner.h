// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tuner as a user meets it: a running korvelo process, its main window
// on the test display, its controls at their places in the client area.

#include "needlecheck.h"
#include "tests/support/process.h"
#include "xsession.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace korvelo::e2e {

// The end-to-end tests run their processes through the tests' one runner.
using namespace korvelo::test;

// Client-area rectangles of the controls the tests look at or press.
namespace layout {
inline constexpr int ClientWidth = 381;
inline constexpr int ClientHeight = 355;
inline constexpr Rect Tune{224, 240, 57, 25};
inline constexpr Rect Stop{304, 240, 57, 25};
inline constexpr Rect Image2{179, 35, 164, 106};
inline constexpr Rect ProgressBar1{158, 315, 135, 13};
inline constexpr Rect StatusPanel0{0, 336, 140, 19};
} // namespace layout

// Whether a suite may run: the services it needs are there, or a reason.
struct Requirement {
    bool met = false;
    std::string part;    // when not met: "display" or "sound-server"
    std::string reason;
};
// KORVELO_REAL_DISPLAY=1 and, when audio is true, KORVELO_REAL_AUDIO=1 with
// the test sinks named. A test whose part is missing fails unless the run
// named the part in KORVELO_ALLOW_SKIP (tests/support/realparts.h).
Requirement realServices(bool audio);

// Environment for the tuner under test: the X back end of Qt on the test
// display at scale 1, whatever the developer's session sets.
EnvChanges tunerEnvironment();

// Sound server clients; `server` points them at another server than the
// test run's own.
std::optional<bool> sinkMuted(const std::string& sink, const EnvChanges& server = {});
bool setSinkMuted(const std::string& sink, bool muted, const EnvChanges& server = {});
// Waits until the sink's mute switch reads `muted`.
bool waitForSinkMute(const std::string& sink, bool muted, std::chrono::milliseconds timeout,
                     const EnvChanges& server = {});
// The server's index of a sink, by `pactl list short sinks`.
std::optional<int> sinkIndex(const std::string& sink);

// The sound server's events as `pactl subscribe` reports them, one line
// each ("Event 'new' on source-output #12"), in the server's order.
class ServerEvents final {
public:
    // Subscribes and waits until the subscription sees an event of the
    // sink's own (its mute switched off and on again, then left as it was).
    ServerEvents(const std::string& logPath, const std::string& sink);
    bool ready() const { return m_ready; }
    std::vector<std::string> lines() const;
    // Waits until some line from `from` on contains `text`; its index.
    std::optional<std::size_t> waitFor(const std::string& text, std::size_t from,
                                       std::chrono::milliseconds timeout) const;

private:
    Process m_process;
    bool m_ready = false;
};

// Captures a rectangle until two captures 50 ms apart agree: the window
// has finished drawing it. nullopt when it never settles.
std::optional<Screenshot> settledCapture(XSession& x, const Rect& screenArea, std::chrono::milliseconds timeout);

// Writes a plucked-string recording with korvelo-pluck; throws on failure.
void makePluck(const std::string& pluckTool, const std::string& out,
               const std::vector<std::string>& options);

class TunerSession final {
public:
    // Starts the program and waits for its main window and the About box
    // over it. Throws with the program's output when they do not appear.
    TunerSession(XSession& x, const std::string& program, const std::vector<std::string>& args,
                 const EnvChanges& env, const std::string& logPath);

    Process& process() { return m_process; }
    const WindowInfo& mainWindow() const { return m_main; }
    const WindowInfo& aboutBox() const { return m_about; }
    // Screen position of the client area's top-left pixel: with no window
    // manager the X window is the frame-less window, menu bar on top.
    Point clientOrigin() const { return m_clientOrigin; }
    Point toScreen(Point client) const { return {client.x + m_clientOrigin.x, client.y + m_clientOrigin.y}; }
    Rect toScreen(Rect client) const;

    // The About box's close box; true when it went away.
    bool dismissAbout();
    void clickControl(const Rect& control);
    Screenshot capture(const Rect& control);
    // Program menu → Exit.
    bool chooseExit();
    void closeMainWindow();
    // Waits for the end of the program.
    std::optional<ExitStatus> waitForExit(std::chrono::milliseconds timeout);

private:
    XSession& m_x;
    Process m_process;
    WindowInfo m_main;
    WindowInfo m_about;
    Point m_clientOrigin;
};

// Polls the tuner's Image2 until a needle of shapes is read or the time is
// up; last is the final screenshot taken.
NeedleReading waitForNeedle(TunerSession& tuner, const Screenshot& blank, const std::vector<NeedleShape>& shapes,
                            std::chrono::milliseconds timeout, Screenshot* last);

// Presses Enter in a message box and waits for the program's end, looking
// all the while for a viewable top-level window of that title.
struct EndAfterBox {
    std::optional<ExitStatus> status;  // none when it did not end in time
    bool windowShown = false;
};
EndAfterBox pressEnterAndWaitForExit(XSession& x, Process& program, const WindowInfo& box,
                                     const std::string& windowName, std::chrono::milliseconds timeout);

} // namespace korvelo::e2e
