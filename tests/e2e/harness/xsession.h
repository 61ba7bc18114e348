// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tests' hands and eyes on the X display: find the tuner's windows,
// press keys and buttons through the XTest extension, read pixels back.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvelo::e2e {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
};

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
    bool isBlack() const { return r < 40 && g < 40 && b < 40; }
};

// A rectangle of the screen as read at one moment.
class Screenshot {
public:
    Screenshot() = default;
    Screenshot(Rect area, std::vector<Rgb> pixels) : m_area(area), m_pixels(std::move(pixels)) {}
    const Rect& area() const { return m_area; }
    bool empty() const { return m_pixels.empty(); }
    // Screen coordinates; p must lie inside area().
    Rgb at(Point p) const;
    bool operator==(const Screenshot& other) const
    {
        return m_area.x == other.m_area.x && m_area.y == other.m_area.y
               && m_area.width == other.m_area.width && m_area.height == other.m_area.height
               && m_pixels == other.m_pixels;
    }
    // Screen points whose colour differs from the same point of other.
    std::vector<Point> differences(const Screenshot& other) const;
    // Writes a binary PPM, for a failing test's artefacts.
    bool savePpm(const std::string& path) const;

private:
    Rect m_area;
    std::vector<Rgb> m_pixels;
};

using WindowId = unsigned long;

struct WindowInfo {
    WindowId id = 0;
    std::string name;
    Rect geometry;       // outer geometry in root (screen) coordinates
    bool viewable = false;
    bool overrideRedirect = false;
};

class XSession final {
public:
    // Connects to the display named (empty: $DISPLAY); throws when that
    // fails or XTest is missing.
    explicit XSession(const std::string& display = {});
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Every top-level window (child of the root), viewable or not, bottom
    // of the stack first.
    std::vector<WindowInfo> topLevelWindows();
    // The viewable top-level window of exactly this title, waiting for it.
    std::optional<WindowInfo> waitForWindow(const std::string& name, std::chrono::milliseconds timeout);
    // Waits until the window is gone or no longer viewable.
    bool waitUntilHidden(WindowId id, std::chrono::milliseconds timeout);
    // The first viewable top-level window whose title starts with prefix
    // (any title when empty) and that is larger than a toolkit's helper
    // windows, waiting for it.
    std::optional<WindowInfo> waitForTitlePrefix(const std::string& prefix, std::chrono::milliseconds timeout);
    std::optional<WindowInfo> info(WindowId id);

    // Pointer and keyboard through XTest, as a user's devices would.
    void click(Point screen, unsigned button = 1);
    void movePointer(Point screen);
    void pressKey(const std::string& keysymName);
    void focus(WindowId id);
    // The window manager's close request (the title bar's close box).
    void requestClose(WindowId id);

    // Lays a window of our own over the area for a while and takes it away
    // again, so the windows under it get exposed and repaint. Answers what
    // the area showed while covered.
    Screenshot cover(Rect screenArea, std::chrono::milliseconds duration);

    Screenshot capture(Rect screenArea);
    Rect screen();
    void sync();

    struct Impl;

private:
    Impl* m_impl;
};

} // namespace korvelo::e2e
