// SPDX-License-Identifier: GPL-3.0-or-later
#include "xsession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

namespace korvelo::e2e {

// Talks to the X server through Xlib and the XTEST extension: it finds windows, sends pointer and
// key input, and copies screen pixels. One connection, opened by the constructor and closed by the
// destructor, is shared by the session's methods together with the atoms looked up at the start.
// Window searches poll the root's children and describe each through info, so a window that
// vanishes midway just drops out. Captures become Screenshot objects, which remember their screen
// rectangle and are addressed by screen points, so two of them can be compared directly.
Rgb Screenshot::at(Point p) const
{
    if (!m_area.contains(p))
        throw std::out_of_range("Screenshot::at: point outside the captured area");
    // Pixels lie row by row from the top left. For an area at (179, 57) that is 164 wide, the
    // point (181, 58) is one row down and two across: 164 + 2 = 166.
    const auto index = static_cast<std::size_t>((p.y - m_area.y) * m_area.width + (p.x - m_area.x));
    return m_pixels[index];
}

std::vector<Point> Screenshot::differences(const Screenshot& other) const
{
    std::vector<Point> out;
    for (int y = m_area.y; y < m_area.y + m_area.height; ++y) {
        for (int x = m_area.x; x < m_area.x + m_area.width; ++x) {
            const Point p{x, y};
            // The containment test must come first, because at throws outside its area. A point
            // that other does not cover counts as different, but points only other covers are not
            // reported.
            if (!other.m_area.contains(p) || other.at(p) != at(p))
                out.push_back(p);
        }
    }
    return out;
}

bool Screenshot::savePpm(const std::string& path) const
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // Binary PPM: a text header with the size and the top channel value, then three bytes per
    // pixel. The mode "wb" keeps those bytes unchanged.
    std::fprintf(f, "P6\n%d %d\n255\n", m_area.width, m_area.height);
    for (const Rgb& px : m_pixels) {
        const unsigned char c[3] = {px.r, px.g, px.b};
        std::fwrite(c, 1, 3, f);
    }
    // Closing writes out what is still buffered, so a failure of that last write shows up here.
    return std::fclose(f) == 0;
}

struct XSession::Impl {
    Display* display = nullptr;
    Window root = 0;
    Atom netWmName = 0;
    Atom utf8String = 0;
    Atom wmProtocols = 0;
    Atom wmDeleteWindow = 0;
};

namespace {

// A window that dies while we look at it must not end the test run.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

std::string windowName(XSession::Impl& x, Window w)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    // The length is in 32-bit units, so up to 4096 bytes of the title are read. A missing or empty
    // title, or one of another type, falls through to the older WM_NAME.
    if (XGetWindowProperty(x.display, w, x.netWmName, 0, 1024, False, x.utf8String, &type, &format,
                           &count, &after, &data) == Success && data) {
        name.assign(reinterpret_cast<char*>(data), count);
        // Xlib allocated this buffer, and it must be freed before the early return.
        XFree(data);
        if (!name.empty())
            return name;
    }
    char* legacy = nullptr;
    if (XFetchName(x.display, w, &legacy) && legacy) {
        name = legacy;
        XFree(legacy);
    }
    return name;
}

} // namespace

XSession::XSession(const std::string& display) : m_impl(new Impl)
{
    // A null name makes Xlib take the display from DISPLAY.
    m_impl->display = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (!m_impl->display) {
        // The destructor does not run when a constructor throws, so both failure paths must
        // release by hand what they already hold.
        delete m_impl;
        throw std::runtime_error(display.empty() ? std::string("cannot open the X display named by DISPLAY")
                                                 : "cannot open the X display " + display);
    }
    // The handler holds for the whole process, not just this connection. With it in place, failed
    // calls are noticed by their return values.
    XSetErrorHandler(ignoreErrors);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(m_impl->display, &event, &error, &major, &minor)) {
        XCloseDisplay(m_impl->display);
        delete m_impl;
        throw std::runtime_error("the X server has no XTEST extension");
    }
    m_impl->root = DefaultRootWindow(m_impl->display);
    // False creates an atom the server does not know yet, so the lookup does not depend on another
    // program having used the name before.
    m_impl->netWmName = XInternAtom(m_impl->display, "_NET_WM_NAME", False);
    m_impl->utf8String = XInternAtom(m_impl->display, "UTF8_STRING", False);
    m_impl->wmProtocols = XInternAtom(m_impl->display, "WM_PROTOCOLS", False);
    m_impl->wmDeleteWindow = XInternAtom(m_impl->display, "WM_DELETE_WINDOW", False);
}

XSession::~XSession()
{
    XCloseDisplay(m_impl->display);
    delete m_impl;
}

std::optional<WindowInfo> XSession::info(WindowId id)
{
    XWindowAttributes attrs;
    // This call fails for a window that is already gone, which is how callers learn of it.
    if (!XGetWindowAttributes(m_impl->display, id, &attrs))
        return std::nullopt;
    WindowInfo w;
    w.id = id;
    w.name = windowName(*m_impl, id);
    int rx = 0, ry = 0;
    Window child = 0;
    // The attributes give a position relative to the parent. Translating the window's own (0, 0)
    // to the root gives the screen position however deeply the window is nested.
    XTranslateCoordinates(m_impl->display, id, m_impl->root, 0, 0, &rx, &ry, &child);
    w.geometry = Rect{rx, ry, attrs.width, attrs.height};
    // Viewable means that the window and its ancestors are mapped; it may still be covered by
    // others.
    w.viewable = attrs.map_state == IsViewable;
    w.overrideRedirect = attrs.override_redirect;
    return w;
}

std::vector<WindowInfo> XSession::topLevelWindows()
{
    std::vector<WindowInfo> out;
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m_impl->display, m_impl->root, &rootReturn, &parent, &children, &count))
        return out;
    // XQueryTree lists bottom to top; callers get the same stacking order.
    for (unsigned i = 0; i < count; ++i) {
        // A window may be destroyed between the listing and this query; it is then left out.
        if (auto w = info(children[i]))
            out.push_back(*w);
    }
    if (children)
        XFree(children);
    return out;
}

std::optional<WindowInfo> XSession::waitForWindow(const std::string& name, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        for (const auto& w : topLevelWindows()) {
            // The title must match exactly. The list runs from bottom to top, so the lowest of
            // several windows with the same title is returned.
            if (w.viewable && w.name == name)
                return w;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

std::optional<WindowInfo> XSession::waitForTitlePrefix(const std::string& prefix,
                                                       std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        for (const auto& w : topLevelWindows()) {
            // Passes over menus and other override-redirect windows as well as tiny ones: both
            // sides must exceed 16 pixels, so 16 by 300 is refused. Searching backwards from
            // position 0 can match only at the start of the title.
            if (w.viewable && !w.overrideRedirect && w.geometry.width > 16 && w.geometry.height > 16
                && w.name.rfind(prefix, 0) == 0)
                return w;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

bool XSession::waitUntilHidden(WindowId id, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        const auto w = info(id);
        // A destroyed window counts as hidden just like an unmapped one.
        if (!w || !w->viewable)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void XSession::movePointer(Point screen)
{
    XTestFakeMotionEvent(m_impl->display, -1, screen.x, screen.y, CurrentTime);
    // Xlib buffers requests. Without the flush the event could stay in the buffer during the
    // caller's pause, and the pause would separate nothing.
    XFlush(m_impl->display);
}

void XSession::click(Point screen, unsigned button)
{
    movePointer(screen);
    // The toolkit sees the pointer arrive before the button goes down, as
    // with a real mouse; a press without the enter can be ignored.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    XTestFakeButtonEvent(m_impl->display, button, True, CurrentTime);
    XFlush(m_impl->display);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    XTestFakeButtonEvent(m_impl->display, button, False, CurrentTime);
    XFlush(m_impl->display);
}

void XSession::pressKey(const std::string& keysymName)
{
    const KeySym sym = XStringToKeysym(keysymName.c_str());
    if (sym == NoSymbol)
        throw std::invalid_argument("unknown key " + keysymName);
    // Only the key itself is pressed, with no modifier, and it goes to whichever window has the
    // focus, so callers set that first. The name is X's own, such as Return.
    const KeyCode code = XKeysymToKeycode(m_impl->display, sym);
    XTestFakeKeyEvent(m_impl->display, code, True, CurrentTime);
    XFlush(m_impl->display);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    XTestFakeKeyEvent(m_impl->display, code, False, CurrentTime);
    XFlush(m_impl->display);
}

void XSession::focus(WindowId id)
{
    // The window must be viewable, or the server refuses and the error is swallowed. When it goes
    // away later, the focus falls back to the window under the pointer.
    XSetInputFocus(m_impl->display, id, RevertToPointerRoot, CurrentTime);
    XFlush(m_impl->display);
}

void XSession::requestClose(WindowId id)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = id;
    ev.xclient.message_type = m_impl->wmProtocols;
    // Format 32 means that the data is read as longs, also where a long has 64 bits.
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(m_impl->wmDeleteWindow);
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window. That
    // program decides what to do, so callers must wait for the effect themselves.
    XSendEvent(m_impl->display, id, False, NoEventMask, &ev);
    XFlush(m_impl->display);
}

Screenshot XSession::cover(Rect area, std::chrono::milliseconds duration)
{
    XSetWindowAttributes attrs{};
    // Keeps a window manager from moving or framing the cover, so it lies exactly over the area.
    attrs.override_redirect = True;
    attrs.background_pixel = WhitePixel(m_impl->display, DefaultScreen(m_impl->display));
    const Window w = XCreateWindow(m_impl->display, m_impl->root, area.x, area.y,
                                   static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), 0,
                                   CopyFromParent, InputOutput, CopyFromParent,
                                   CWOverrideRedirect | CWBackPixel, &attrs);
    XMapRaised(m_impl->display, w);
    // Waits until the server has mapped the cover, so the duration counts from then and the
    // capture shows it.
    XSync(m_impl->display, False);
    std::this_thread::sleep_for(duration);
    Screenshot covered = capture(area);
    XDestroyWindow(m_impl->display, w);
    XSync(m_impl->display, False);
    return covered;
}

Screenshot XSession::capture(Rect area)
{
    // Reads the root window, so the image holds what is visible there, including whatever
    // overlaps. The area must lie wholly on the screen.
    XImage* image = XGetImage(m_impl->display, m_impl->root, area.x, area.y,
                              static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                              AllPlanes, ZPixmap);
    if (!image)
        throw std::runtime_error("XGetImage failed (area off the screen?)");
    std::vector<Rgb> pixels;
    pixels.reserve(static_cast<std::size_t>(area.width * area.height));
    // TrueColor root: each pixel's channels sit under the visual's masks.
    const auto shiftOf = [](unsigned long mask) {
        int s = 0;
        // Counts the zero bits below the mask: 0x00ff00 gives 8, so the pixel 0x336699 yields
        // 0x6600 >> 8 = 0x66 for green. Testing the mask itself first ends the loop for an empty
        // one.
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    const int rs = shiftOf(image->red_mask), gs = shiftOf(image->green_mask), bs = shiftOf(image->blue_mask);
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            const unsigned long px = XGetPixel(image, x, y);
            pixels.push_back(Rgb{static_cast<std::uint8_t>((px & image->red_mask) >> rs),
                                 static_cast<std::uint8_t>((px & image->green_mask) >> gs),
                                 static_cast<std::uint8_t>((px & image->blue_mask) >> bs)});
        }
    }
    XDestroyImage(image);
    return Screenshot(area, std::move(pixels));
}

Rect XSession::screen()
{
    const int n = DefaultScreen(m_impl->display);
    return Rect{0, 0, DisplayWidth(m_impl->display, n), DisplayHeight(m_impl->display, n)};
}

void XSession::sync()
{
    // Unlike a flush, this returns only after the server has processed the earlier requests. It
    // does not wait for other programs to react, and False keeps queued events.
    XSync(m_impl->display, False);
}

} // namespace korvelo::e2e
