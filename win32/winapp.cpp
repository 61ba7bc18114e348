// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/winapp.h"

#include "core/classic/formlayout.h"
#include "win32/aboutbox.h"
#include "win32/resources.h"

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>

namespace korvelo::win32 {

namespace {

// Provides what the program's windows share: text conversion, a font cache, message boxes, the
// application window that owns others, and the message loop. Both runMessageLoop and
// processMessages pass their messages through dispatch, which offers them to the pointer watcher
// and the registered dialog windows before the ordinary window procedures. The state behind this
// sits in function-local statics, created at first use. An exception inside guarded ends up as an
// error message through the same presenter as other messages.
MessagePresenter& presenter()
{
    static MessagePresenter instance;
    return instance;
}

std::vector<HWND>& dialogWindows()
{
    static std::vector<HWND> instance;
    return instance;
}

PointerWatcher& pointerWatcher()
{
    static PointerWatcher instance;
    return instance;
}

std::vector<std::unique_ptr<TAboutBox>>& boxes()
{
    static std::vector<std::unique_ptr<TAboutBox>> instance;
    return instance;
}

void present(MessageKind kind, const std::string& text)
{
    if (presenter()) {
        presenter()(kind, text);
        return;
    }
    // Owned by the active window of ours so it stays above it; the
    // application's title names the program.
    HWND owner = GetActiveWindow();
    // Without an owner no window would be disabled while the box is open; MB_TASKMODAL disables
    // the thread's top-level windows instead.
    MessageBoxW(owner, widen(text).c_str(), widen(layout::ApplicationTitle).c_str(),
                MB_OK | (kind == MessageKind::Error ? MB_ICONERROR : 0) | (owner ? 0 : MB_TASKMODAL));
}

bool isPointerMessage(UINT message)
{
    return message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE || message == WM_MOUSELEAVE ||
           message == WM_NCMOUSELEAVE;
}

}  // namespace

// Converts in two passes, the first only measuring. The length is passed explicitly, so the text
// needs no terminating zero and none is counted. Empty text returns early because the API treats a
// length of zero as an error.
std::wstring widen(std::string_view text)
{
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// Measures first and then converts, like widen. For CP_UTF8 the last two arguments have to be
// null, or the call fails.
std::string narrow(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr,
                        nullptr);
    return bytes;
}

std::string windowText(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    // The reported length can exceed the real one and leaves out the terminating zero, hence the
    // extra character here and the cut to the number actually copied below.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    return narrow(text);
}

// The fonts are cached by face, height and weight and shared among callers, so a caller must not
// delete the one it gets: the next request would return a dead handle. A request that fell back to
// the stock font is cached as well and is not tried again.
HFONT font(const char* face, int height, bool bold)
{
    static std::map<std::tuple<std::string, int, bool>, HFONT> fonts;
    const auto key = std::make_tuple(std::string(face), height, bold);
    if (const auto found = fonts.find(key); found != fonts.end())
        return found->second;
    // A negative height asks for the character height, as the layout gives it.
    HFONT made = CreateFontW(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_SWISS, widen(face).c_str());
    if (!made)
        made = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    fonts.emplace(key, made);
    return made;
}

bool registerWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = icon;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    // A system colour used as a class brush needs 1 added, so that colour 0 is not taken for no
    // brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0;
}

namespace {

LRESULT CALLBACK applicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Closed from the task bar: the main window's close, which ends the
    // program.
    if (message == WM_CLOSE) {
        // The application window is top-level, so this walks the top-level windows in z-order and
        // takes the first one it owns. The message is posted, so this procedure returns before
        // that window handles it. Returning 0 keeps DefWindowProcW from destroying the application
        // window itself.
        for (HWND w = GetWindow(window, GW_HWNDFIRST); w; w = GetWindow(w, GW_HWNDNEXT))
            if (GetWindow(w, GW_OWNER) == window) {
                PostMessageW(w, WM_CLOSE, 0, 0);
                break;
            }
        return 0;
    }
    // Restored from the task bar: the windows it owns come back, as the
    // minimising hid them.
    if (message == WM_SIZE && wParam == SIZE_RESTORED) {
        for (HWND w = GetWindow(window, GW_HWNDFIRST); w; w = GetWindow(w, GW_HWNDNEXT))
            if (GetWindow(w, GW_OWNER) == window && !IsWindowVisible(w))
                ShowWindow(w, SW_SHOW);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

// The first call registers the class and creates the window; later calls return the same handle.
// The window has no size and sits at the middle of the work area, for instance at (960, 520) in
// one of 1920 by 1040. It starts hidden, until showApplicationWindow.
HWND applicationWindow()
{
    static const HWND window = [] {
        constexpr wchar_t ClassName[] = L"KorveloApplication";
        if (!registerWindowClass(ClassName, &applicationProc,
                                 LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(KORVELO_IDI_ICON))))
            throw std::runtime_error("The application window's class cannot be registered");
        const RECT area = [] {
            RECT r{};
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
            return r;
        }();
        HWND w = CreateWindowExW(0, ClassName, widen(layout::ApplicationTitle).c_str(),
                                 WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                                 (area.left + area.right) / 2, (area.top + area.bottom) / 2, 0, 0, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        if (!w)
            throw std::runtime_error("The application window cannot be created");
        return w;
    }();
    return window;
}

void showApplicationWindow()
{
    // Shown without activation, so the window in use keeps the focus.
    ShowWindow(applicationWindow(), SW_SHOWNOACTIVATE);
}

void showMessageBox(const std::string& text)
{
    present(MessageKind::Message, text);
}

void showErrorMessage(const std::string& text)
{
    present(MessageKind::Error, text);
}

// A presenter that tests false brings the real message box back.
void setMessagePresenter(MessagePresenter p)
{
    presenter() = std::move(p);
}

// The handler stops at the throw, and what it did before stays done. The caller carries on either
// way and is not told of the failure.
void guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        showErrorMessage(e.what());
    } catch (...) {
        showErrorMessage("Unknown error");
    }
}

void addDialogWindow(HWND window)
{
    dialogWindows().push_back(window);
}

void removeDialogWindow(HWND window)
{
    auto& list = dialogWindows();
    // Erases every entry for the window, so one added twice is gone after a single removal.
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
}

void setPointerWatcher(PointerWatcher watcher)
{
    pointerWatcher() = std::move(watcher);
}

void dispatch(MSG& message)
{
    // The watcher only sees the message first; it still goes on to its window below.
    if (isPointerMessage(message.message) && pointerWatcher())
        pointerWatcher()(message);
    if (message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST) {
        // Focus is usually on a control inside the dialog, so the comparison needs the top-level
        // window above it.
        const HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
        for (HWND window : dialogWindows())
            if (window == root && IsDialogMessageW(window, &message))
                return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

int runMessageLoop()
{
    MSG message{};
    for (;;) {
        // GetMessageW has three outcomes: 0 for WM_QUIT, whose wParam is the exit code, -1 for an
        // error, and other values for a message. A plain truth test would take the error for a
        // message.
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0)
            return static_cast<int>(message.wParam);
        if (got == -1)
            return 1;
        dispatch(message);
    }
}

bool processMessages()
{
    MSG message{};
    // Bounded: a window that posts to itself for ever cannot hold a caller.
    for (int i = 0; i < 10000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
        // WM_QUIT has been taken off the queue here, so a caller that gets false must end by
        // itself; a loop further out will not see it.
        if (message.message == WM_QUIT)
            return false;
        dispatch(message);
    }
    return true;
}

TAboutBox* createAboutBox(HWND owner)
{
    // The list owns the box. The returned pointer stays valid while more boxes are added, since
    // growth moves only the owning pointers, and ends with destroyAboutBoxes.
    boxes().push_back(std::make_unique<TAboutBox>(owner));
    return boxes().back().get();
}

std::vector<TAboutBox*> aboutBoxes()
{
    std::vector<TAboutBox*> list;
    for (const auto& box : boxes())
        list.push_back(box.get());
    return list;
}

void destroyAboutBoxes()
{
    boxes().clear();
}

namespace {

RECT workArea()
{
    RECT area{};
    // Falls back to the whole primary screen, task bar included.
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0))
        area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return area;
}

RECT centred(int width, int height)
{
    const RECT area = workArea();
    // In a work area of 1920 by 1040 at the origin, a window of 800 by 600 gets left 560 and top
    // 220. One wider than the area overhangs both sides equally: 2000 gives -40.
    const int left = area.left + (area.right - area.left - width) / 2;
    const int top = area.top + (area.bottom - area.top - height) / 2;
    return {left, top, left + width, top + height};
}

}  // namespace

RECT centredWindowRect(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, bool menu)
{
    RECT frame{0, 0, clientWidth, clientHeight};
    // The frame grows outwards from the client area, so left and top can become negative; the
    // outer size is therefore taken from the differences.
    AdjustWindowRectEx(&frame, style, menu ? TRUE : FALSE, exStyle);
    return centred(frame.right - frame.left, frame.bottom - frame.top);
}

void centreOnWorkArea(HWND window)
{
    RECT outer{};
    GetWindowRect(window, &outer);
    const RECT target = centred(outer.right - outer.left, outer.bottom - outer.top);
    SetWindowPos(window, nullptr, target.left, target.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace korvelo::win32
