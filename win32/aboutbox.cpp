// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/aboutbox.h"

#include "core/classic/formlayout.h"
#include "win32/pictures.h"
#include "win32/winapp.h"

#include <stdexcept>

namespace korvelo::win32 {

namespace {

// Puts up a small popup window whose geometry, captions and fonts come from the layout tables,
// scaled to a screen resolution read once in the constructor. That reading has to come first,
// because control rectangles and label fonts are worked out from it. OK is a child window, while
// the panel, icon and labels are painted on request. Closing hides the window, and the destructor
// destroys it.
constexpr wchar_t ClassName[] = L"KorveloTAboutBox";
// These styles go both to the size calculation and to CreateWindowExW, so the frame allowed for is
// the frame the window gets.
constexpr DWORD BoxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD BoxExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

int screenPixelsPerInch()
{
    HDC dc = GetDC(nullptr);
    const int n = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 0;
    if (dc)
        ReleaseDC(nullptr, dc);
    // With no screen DC or no usable reading, the layout's own resolution stands in.
    return n > 0 ? n : layout::AboutPixelsPerInch;
}

int scaled(int value, int pixelsPerInch)
{
    return layout::scaleToResolution(value, pixelsPerInch);
}

// A label's font, smaller until the text fits the label's width, so that a
// wider substitute face never cuts the text off.
HFONT fittingFont(HDC dc, const layout::AboutControlLayout& entry, int width, int pixelsPerInch)
{
    const std::wstring text = widen(entry.caption);
    // Goes down a pixel at a time, so a scaled height of 20 is measured at 20, 19 and so on to 2.
    // Height 1 is the unmeasured last resort below.
    for (int height = scaled(entry.fontHeight, pixelsPerInch); height > 1; --height) {
        HFONT f = font(entry.fontFace, height, entry.bold);
        HGDIOBJ old = SelectObject(dc, f);
        SIZE extent{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        // The old font goes back before either outcome, so the caller's DC is left as it came.
        SelectObject(dc, old);
        if (extent.cx <= width)
            return f;
    }
    return font(entry.fontFace, 1, entry.bold);
}

}  // namespace

TAboutBox::TAboutBox(HWND owner)
{
    // Registered once per process; the outcome is kept, so later boxes reuse it.
    static const bool registered = registerWindowClass(ClassName, &WindowProcedure<TAboutBox>::procedure);
    if (!registered)
        throw std::runtime_error("The About box's class cannot be registered");

    m_pixelsPerInch = screenPixelsPerInch();
    const int n = m_pixelsPerInch;
    const RECT frame = centredWindowRect(scaled(layout::AboutClientWidth, n), scaled(layout::AboutClientHeight, n),
                                         BoxStyle, BoxExStyle, false);
    m_window = CreateWindowExW(BoxExStyle, ClassName, widen(layout::AboutCaption).c_str(), BoxStyle, frame.left,
                               frame.top, frame.right - frame.left, frame.bottom - frame.top, owner, nullptr,
                               GetModuleHandleW(nullptr), this);
    if (!m_window)
        throw std::runtime_error("The About box cannot be created");

    const RECT ok = controlRect("OKButton");
    // The IDOK identifier is what WM_COMMAND carries on a click and what DM_GETDEFID reports.
    m_OKButton = CreateWindowExW(0, L"BUTTON", widen(layout::aboutControl("OKButton").caption).c_str(),
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, ok.left, ok.top,
                                 ok.right - ok.left, ok.bottom - ok.top, m_window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), GetModuleHandleW(nullptr),
                                 nullptr);
    SendMessageW(m_OKButton, WM_SETFONT,
                 reinterpret_cast<WPARAM>(font(layout::MainFontFace, scaled(layout::AboutFontHeight, n), false)),
                 FALSE);
    addDialogWindow(m_window);
    ShowWindow(m_window, SW_SHOWNORMAL);
    UpdateWindow(m_window);
    SetFocus(m_OKButton);
}

TAboutBox::~TAboutBox()
{
    if (m_window) {
        removeDialogWindow(m_window);
        WindowProcedure<TAboutBox>::release(m_window);
        // Destroys the OK button too, as it is a child window.
        DestroyWindow(m_window);
    }
}

RECT TAboutBox::controlRect(const char* name) const
{
    const layout::AboutControlLayout& entry = layout::aboutControl(name);
    layout::Rect r = entry.rect;
    // A nested control's place is relative to its parent, so 20 inside a parent at 10 becomes 30,
    // added before scaling. Only one level of nesting is resolved.
    if (*entry.parent) {
        const layout::Rect& parent = layout::aboutControl(entry.parent).rect;
        r.left += parent.left;
        r.top += parent.top;
    }
    const layout::Rect s = layout::scaleToResolution(r, m_pixelsPerInch);
    return {s.left, s.top, s.right(), s.bottom()};
}

void TAboutBox::OKButtonClick()
{
    // The OK result, and the box hides; the instance stays.
    ShowWindow(m_window, SW_HIDE);
}

LRESULT TAboutBox::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // OK and Enter (the default button) hide the box; there is no
        // Cancel button, so Escape does nothing.
        if (LOWORD(wParam) == IDOK)
            guarded([this] { OKButtonClick(); });
        return 0;
    // The dialog keyboard handling asks this to learn which button Enter presses.
    case DM_GETDEFID:
        return MAKELRESULT(IDOK, DC_HASDEFID);
    case WM_CLOSE:
        // DefWindowProcW would destroy the window here and leave m_window stale.
        ShowWindow(m_window, SW_HIDE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_window, &ps);
        paint(dc);
        EndPaint(m_window, &ps);
        return 0;
    }
    // The DC belongs to the sender, so there is no BeginPaint or EndPaint.
    case WM_PRINTCLIENT:
        paint(reinterpret_cast<HDC>(wParam));
        return 0;
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

void TAboutBox::paint(HDC dc)
{
    // Panel1: a lowered outer and a raised inner bevel, one pixel each.
    RECT panel = controlRect("Panel1");
    DrawEdge(dc, &panel, BDR_SUNKENOUTER | BDR_RAISEDINNER, BF_RECT);

    const RECT icon = controlRect("ProgramIcon");
    drawTransparent(dc, icon.left, icon.top, icon.right - icon.left, icon.bottom - icon.top, headstockBitmap());

    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    for (const char* name : {"ProductName", "Version"}) {
        const layout::AboutControlLayout& entry = layout::aboutControl(name);
        RECT r = controlRect(name);
        HGDIOBJ old = SelectObject(dc, fittingFont(dc, entry, r.right - r.left, m_pixelsPerInch));
        DrawTextW(dc, widen(entry.caption).c_str(), -1, &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
    }
    // Under WM_PRINTCLIENT the DC is someone else's, so its colour and mode are put back.
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
}

}  // namespace korvelo::win32
