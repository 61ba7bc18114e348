// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/mainwindow.h"

#include "win32/aboutbox.h"
#include "win32/meter.h"
#include "win32/pictures.h"
#include "win32/resources.h"
#include "win32/winapp.h"

#include <commctrl.h>

#include <stdexcept>

namespace korvelo::win32 {

namespace {

TMain* g_instance = nullptr;

constexpr wchar_t ClassName[] = L"KorveloTMain";
constexpr DWORD MainStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// Command numbers of the controls; menu items count from FirstMenuCommand.
// None is IDOK or IDCANCEL, which the keyboard navigation sends on Enter
// and Escape.
enum : int {
    TuneId = 100,
    StopId,
    StatusBarId,
    GroupBoxId,
    Label1Id,
    RadioGroupId,
    ProgressBarId,
    TrackBarId,
    FirstRadioId = 110,
    FirstMenuCommand = 1000,
};

HFONT windowFont()
{
    return font(layout::MainFontFace, layout::MainFontHeight, false);
}

RECT rectOf(const layout::Rect& r)
{
    return {r.left, r.top, r.right(), r.bottom()};
}

// A control of the layout in its parent's client area.
HWND makeControl(const wchar_t* windowClass, const std::string& text, DWORD style, const layout::Rect& r,
                 HWND parent, int id)
{
    HWND control = CreateWindowExW(0, windowClass, widen(text).c_str(), WS_CHILD | WS_VISIBLE | style, r.left,
                                   r.top, r.width, r.height, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                   nullptr);
    if (!control)
        throw std::runtime_error("The window's controls cannot be created");
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont()), FALSE);
    return control;
}

int textHeight(HFONT f)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, f);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return metrics.tmHeight;
}

// The rectangle of a layout control in the main window's client area.
RECT clientRectOf(const layout::ControlLayout& entry)
{
    RECT r = rectOf(entry.rect);
    if (*entry.parent) {
        const layout::Rect& p = layout::mainControl(entry.parent).rect;
        OffsetRect(&r, p.left, p.top);
    }
    return r;
}

bool isDescendant(HWND ancestor, HWND window)
{
    return window && (window == ancestor || IsChild(ancestor, window));
}

}  // namespace

TMain* TMain::instance()
{
    return g_instance;
}

TMain::TMain(TunerDevices& devices, std::function<void()> halt)
    : m_form(*this, devices, std::move(halt))
{
    g_instance = this;
    static const bool registered = [] {
        INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        return registerWindowClass(ClassName, &WindowProcedure<TMain>::procedure,
                                   LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(KORVELO_IDI_ICON)));
    }();
    if (!registered)
        throw std::runtime_error("The main window's class cannot be registered");

    buildMenus();
    const RECT frame = centredWindowRect(layout::MainClientWidth, layout::MainClientHeight, MainStyle, 0, true);
    m_window = CreateWindowExW(0, ClassName, widen(layout::MainCaption).c_str(), MainStyle, frame.left, frame.top,
                               frame.right - frame.left, frame.bottom - frame.top, applicationWindow(), m_menuBar,
                               GetModuleHandleW(nullptr), this);
    if (!m_window)
        throw std::runtime_error("The main window cannot be created");

    // A menu bar that wraps makes the client area lower than the frame was
    // made for: grow the frame by the difference.
    RECT client{};
    GetClientRect(m_window, &client);
    RECT outer{};
    GetWindowRect(m_window, &outer);
    const int dw = layout::MainClientWidth - client.right;
    const int dh = layout::MainClientHeight - client.bottom;
    if (dw != 0 || dh != 0)
        SetWindowPos(m_window, nullptr, 0, 0, outer.right - outer.left + dw, outer.bottom - outer.top + dh,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    buildControls();
    addDialogWindow(m_window);
    guarded([this] {
        // Hints on, each one shown through the form's DisplayHint.
        setPointerWatcher([this](const MSG& message) { trackPointer(message); });
        m_form.FormCreate();
    });
    m_created = true;
}

TMain::~TMain()
{
    if (m_window) {
        DestroyWindow(m_window);  // runs MainDestroy
        m_window = nullptr;
    }
    MainDestroy();
    if (g_instance == this)
        g_instance = nullptr;
}

void TMain::show()
{
    centreOnWorkArea(m_window);
    showApplicationWindow();
    ShowWindow(m_window, SW_SHOWNORMAL);
    UpdateWindow(m_window);
    // No control focused yet: the first tab stop takes the focus.
    if (!isDescendant(m_window, GetFocus()) || GetFocus() == m_window)
        SetFocus(IsWindowEnabled(m_Tune) ? m_Tune : m_window);
}

void TMain::buildMenus()
{
    m_menuBar = CreateMenu();
    UINT next = FirstMenuCommand;
    for (const layout::MenuLayout& entry : layout::mainMenu()) {
        HMENU popup = CreatePopupMenu();
        for (const layout::MenuItemLayout& item : entry.items) {
            if (item.command == layout::MenuCommand::Separator) {
                AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
                continue;
            }
            const UINT id = next++;
            std::wstring caption = widen(item.caption);
            MENUITEMINFOW info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
            info.fType = MFT_STRING | (item.command == layout::MenuCommand::Tuning ? MFT_RADIOCHECK : 0);
            info.wID = id;
            info.dwTypeData = caption.data();
            InsertMenuItemW(popup, GetMenuItemCount(popup), TRUE, &info);
            m_menuEntries.push_back({&item, id});
        }
        if (entry.items.front().command == layout::MenuCommand::Tuning)
            m_tuningMenu = popup;
        AppendMenuW(m_menuBar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup),
                    widen(entry.caption).c_str());
    }
    // Normal carries the check mark in the layout.
    setTuningChecked(1);
}

void TMain::buildControls()
{
    // Image1, Image2, Level and Label2 are painted by the window itself
    // (paint); the windowed controls follow in the layout's order, which
    // is also the order of the keyboard's tab stops.
    const auto& statusBar = layout::mainControl("StatusBar1");
    m_StatusBar1 = makeControl(STATUSCLASSNAMEW, "", CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NOMOVEY,
                               statusBar.rect, m_window, StatusBarId);
    std::array<int, layout::StatusPanelWidths.size()> edges{};
    int edge = 0;
    for (std::size_t i = 0; i < edges.size(); ++i)
        edges[i] = edge += layout::StatusPanelWidths[i];
    SendMessageW(m_StatusBar1, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));

    const auto& groupBox = layout::mainControl("GroupBox2");
    m_GroupBox2 = makeControl(L"BUTTON", groupBox.caption, BS_GROUPBOX, groupBox.rect, m_window, GroupBoxId);
    const auto& label1 = layout::mainControl("Label1");
    m_Label1 = makeControl(L"STATIC", label1.caption, SS_CENTER | SS_NOPREFIX, label1.rect, m_GroupBox2,
                           Label1Id);

    const auto& tune = layout::mainControl("Tune");
    m_Tune = makeControl(L"BUTTON", tune.caption, BS_PUSHBUTTON | WS_TABSTOP, tune.rect, m_window, TuneId);

    const auto& radioGroup = layout::mainControl("RadioGroup1");
    m_RadioGroup1 = makeControl(L"BUTTON", radioGroup.caption, BS_GROUPBOX, radioGroup.rect, m_window,
                                RadioGroupId);
    // The buttons are its children: Tab and the arrow keys go inside it.
    SetWindowLongPtrW(m_RadioGroup1, GWL_EXSTYLE,
                      GetWindowLongPtrW(m_RadioGroup1, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    const auto rows = layout::radioItemRects(radioGroup.rect.width, radioGroup.rect.height,
                                             static_cast<int>(m_radio.size()), textHeight(windowFont()));
    for (std::size_t i = 0; i < m_radio.size(); ++i)
        m_radio[i] = makeControl(L"BUTTON", layout::StringPlaceholders[i],
                                 BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0), rows[i], m_RadioGroup1,
                                 FirstRadioId + static_cast<int>(i));
    SetWindowSubclass(m_RadioGroup1, &TMain::groupProc, 1, reinterpret_cast<DWORD_PTR>(this));
    SetWindowSubclass(m_GroupBox2, &TMain::groupProc, 1, reinterpret_cast<DWORD_PTR>(this));
    setSelectedStringIndex(0);

    const auto& progressBar = layout::mainControl("ProgressBar1");
    m_ProgressBar1 = makeControl(PROGRESS_CLASSW, "", 0, progressBar.rect, m_window, ProgressBarId);
    SendMessageW(m_ProgressBar1, PBM_SETRANGE32, static_cast<WPARAM>(layout::ProgressBar1.min),
                 layout::ProgressBar1.max);
    SendMessageW(m_ProgressBar1, PBM_SETSTEP, static_cast<WPARAM>(layout::ProgressBar1.step), 0);
    SendMessageW(m_ProgressBar1, PBM_SETPOS, 0, 0);

    // No tick marks and no tab stop; a change is reported only when the user
    // moves it (WM_HSCROLL), never for a position set from code.
    const auto& trackBar = layout::mainControl("TrackBar1");
    m_TrackBar1 = makeControl(TRACKBAR_CLASSW, "", TBS_HORZ | TBS_BOTTOM | TBS_NOTICKS, trackBar.rect, m_window,
                              TrackBarId);
    SendMessageW(m_TrackBar1, TBM_SETRANGEMIN, FALSE, layout::TrackBar1.min);
    SendMessageW(m_TrackBar1, TBM_SETRANGEMAX, FALSE, layout::TrackBar1.max);
    SendMessageW(m_TrackBar1, TBM_SETLINESIZE, 0, layout::TrackBar1.lineSize);
    SendMessageW(m_TrackBar1, TBM_SETPAGESIZE, 0, layout::TrackBar1.pageSize);
    SendMessageW(m_TrackBar1, TBM_SETTICFREQ, static_cast<WPARAM>(layout::TrackBar1.frequency), 0);
    SendMessageW(m_TrackBar1, TBM_SETPOS, TRUE, layout::TrackBar1.position);

    const auto& stop = layout::mainControl("Stop");
    m_Stop = makeControl(L"BUTTON", stop.caption, BS_PUSHBUTTON | WS_TABSTOP, stop.rect, m_window, StopId);

    // Over the dial's window: what assistive technology reads of the meter.
    m_meter = std::make_unique<MeterWindow>(m_window, rectOf(layout::mainControl("Image2").rect));
}

HWND TMain::control(const char* name) const
{
    const std::string_view n(name);
    if (n == "StatusBar1") return m_StatusBar1;
    if (n == "GroupBox2") return m_GroupBox2;
    if (n == "Label1") return m_Label1;
    if (n == "Tune") return m_Tune;
    if (n == "RadioGroup1") return m_RadioGroup1;
    if (n == "ProgressBar1") return m_ProgressBar1;
    if (n == "TrackBar1") return m_TrackBar1;
    if (n == "Stop") return m_Stop;
    return nullptr;
}

UINT TMain::commandOf(const char* itemName) const
{
    for (const MenuEntry& entry : m_menuEntries)
        if (std::string_view(entry.item->name) == itemName)
            return entry.id;
    return 0;
}

// ---- start-up and shut-down -------------------------------------------

void TMain::MainDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    setPointerWatcher({});
    m_form.MainDestroy();
}

// ---- the window procedure -----------------------------------------------

LRESULT CALLBACK TMain::groupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR data)
{
    // The radio buttons and Label1 report to their group box; the main
    // window handles them.
    if (message == WM_COMMAND)
        return reinterpret_cast<TMain*>(data)->onMessage(message, wParam, lParam);
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT TMain::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (lParam == 0) {
            if (HIWORD(wParam) == 0)
                command(static_cast<UINT>(id));
            return 0;
        }
        if (HIWORD(wParam) != BN_CLICKED)
            return 0;
        if (id == TuneId && IsWindowEnabled(m_Tune))
            m_form.guarded([this] { m_form.TuneClick(); });
        else if (id == StopId && IsWindowEnabled(m_Stop))
            m_form.guarded([this] { m_form.StopClick(); });
        else if (id >= FirstRadioId && id < FirstRadioId + static_cast<int>(m_radio.size()))
            updateRadioTabStops();
        return 0;
    }
    case WM_HSCROLL:
        if (reinterpret_cast<HWND>(lParam) == m_TrackBar1)
            m_form.guarded([this] { m_form.TrackBar1Change(); });
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_window, &ps);
        paint(dc, ps.rcPaint);
        EndPaint(m_window, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        paint(reinterpret_cast<HDC>(wParam), {0, 0, layout::MainClientWidth, layout::MainClientHeight});
        return 0;
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(wParam) == m_TrackBar1 && LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));  // IDC_HAND
            return TRUE;
        }
        break;
    case WM_MENUSELECT:
        menuSelected(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));
        return 0;
    case WM_HELP: {
        // F1 on a highlighted menu item opens the item's help topic.
        const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
        if (info && info->iContextType == HELPINFO_MENUITEM)
            for (const MenuEntry& entry : m_menuEntries)
                if (static_cast<int>(entry.id) == info->iCtrlId && entry.item->helpContext != 0) {
                    const int topic = entry.item->helpContext;
                    m_form.guarded([this, topic] { m_form.helpContext(topic); });
                }
        return TRUE;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (isDescendant(m_window, focus) && focus != m_window)
                m_focus = focus;
        } else {
            // Back to the control that had the focus; with none, the first
            // tab stop that can take it.
            HWND target = m_focus && IsWindow(m_focus) && IsWindowEnabled(m_focus) ? m_focus : nullptr;
            if (!target)
                target = IsWindowEnabled(m_Tune) ? m_Tune : nullptr;
            if (target)
                SetFocus(target);
        }
        return 0;
    case WM_CLOSE:
        // Closing the main window ends the program, About boxes or not; the
        // program body destroys the window after the loop.
        ShowWindow(m_window, SW_HIDE);
        PostQuitMessage(0);
        return 0;
    case WM_SYSCOMMAND:
        // Minimised, the application goes to the task bar, and the windows
        // it owns with it; restored from there, they come back.
        if ((wParam & 0xFFF0) == SC_MINIMIZE) {
            ShowWindow(m_window, SW_HIDE);
            ShowWindow(applicationWindow(), SW_MINIMIZE);
            return 0;
        }
        break;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        // The session ends and the process with it once this returns.
        if (wParam)
            MainDestroy();
        return 0;
    case WM_DESTROY:
        removeDialogWindow(m_window);
        MainDestroy();
        return 0;
    case WimDataMessage:
        m_form.blockArrived();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

void TMain::command(UINT id)
{
    for (const MenuEntry& entry : m_menuEntries)
        if (entry.id == id) {
            const layout::MenuItemLayout& item = *entry.item;
            m_form.guarded([this, &item] { m_form.menuCommand(item); });
            return;
        }
}

void TMain::paint(HDC dc, const RECT&)
{
    // Image1: the dial unscaled at its top left, transparent; Image2 has no
    // picture.
    const layout::Rect& image1 = layout::mainControl("Image1").rect;
    const SIZE dial = bitmapSize(dialBitmap());
    drawTransparent(dc, image1.left, image1.top, dial.cx, dial.cy, dialBitmap());

    HGDIOBJ oldFont = SelectObject(dc, windowFont());
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    for (const char* name : {"Level", "Label2"}) {
        const auto& entry = layout::mainControl(name);
        RECT r = rectOf(entry.rect);
        // The labels size themselves to their text: a wider face widens
        // them to the right instead of cutting the text.
        DrawTextW(dc, widen(entry.caption).c_str(), -1, &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
    }
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);

    // The needle stays until the next measurement, whatever repaints.
    if (m_needle) {
        HPEN wide = CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
        HPEN thin = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
        HGDIOBJ oldPen = SelectObject(dc, wide);
        MoveToEx(dc, m_needle->s.x, m_needle->s.y, nullptr);
        LineTo(dc, m_needle->m.x, m_needle->m.y);
        SelectObject(dc, thin);
        LineTo(dc, m_needle->e.x, m_needle->e.y);
        SelectObject(dc, oldPen);
        DeleteObject(wide);
        DeleteObject(thin);
    }
}

// ---- hints ------------------------------------------------------------

std::string TMain::hintAt(POINT client)
{
    // The topmost control under the point: windowed controls lie above the
    // pictures and labels, and a later one above an earlier; none of the
    // layout's windowed controls overlap a painted one. A control without a
    // hint takes that of the control it lies in.
    for (auto it = layout::MainControls.rbegin(); it != layout::MainControls.rend(); ++it) {
        const RECT r = clientRectOf(*it);
        if (!PtInRect(&r, client))
            continue;
        if (*it->hint || !*it->parent)
            return it->hint;
        return layout::mainControl(it->parent).hint;
    }
    return {};
}

void TMain::trackPointer(const MSG& message)
{
    if (!m_window)
        return;
    POINT screen{};
    HWND over = message.hwnd;
    switch (message.message) {
    case WM_MOUSEMOVE:
        screen = {static_cast<short>(LOWORD(message.lParam)), static_cast<short>(HIWORD(message.lParam))};
        ClientToScreen(message.hwnd, &screen);
        break;
    case WM_NCMOUSEMOVE:
        // The frame, caption and menu bar carry no hint.
        setHint({});
        return;
    default:  // the pointer left a window: where is it now?
        GetCursorPos(&screen);
        over = WindowFromPoint(screen);
        break;
    }
    if (!isDescendant(m_window, over)) {
        setHint({});
        return;
    }
    // Told when the pointer leaves this window, whichever it goes to: after
    // a leave too, or a pointer that then left the whole window at once
    // would leave its hint behind.
    watchLeave(over);
    POINT client = screen;
    ScreenToClient(m_window, &client);
    setHint(std::string(layout::longHint(hintAt(client))));
}

void TMain::watchLeave(HWND over)
{
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, over, 0};
    TrackMouseEvent(&track);
}

void TMain::watchLeaveUnderPointer()
{
    // A button under the pointer that is disabled hears no more of it: the
    // window now under the pointer is watched instead.
    POINT screen{};
    if (!m_window || !GetCursorPos(&screen))
        return;
    HWND over = WindowFromPoint(screen);
    if (isDescendant(m_window, over))
        watchLeave(over);
}

void TMain::menuSelected(UINT item, UINT flags, HMENU menu)
{
    // The menu closed (flags 0xFFFF without a menu), a top-level menu or a
    // separator: no hint.
    if ((flags == 0xFFFF && !menu) || (flags & (MF_POPUP | MF_SEPARATOR))) {
        setHint({});
        return;
    }
    for (const MenuEntry& entry : m_menuEntries)
        if (entry.id == item) {
            setHint(std::string(layout::longHint(entry.item->hint)));
            return;
        }
    setHint({});
}

void TMain::setHint(const std::string& hint)
{
    // The application's hint changes only when the text does: moving
    // between two controls of the same hint calls nothing.
    if (hint == m_hint)
        return;
    m_hint = hint;
    m_form.guarded([this] { m_form.DisplayHint(m_hint); });
}

void TMain::setHintText(const std::string& text)
{
    const std::wstring wide = widen(text);
    SendMessageW(m_StatusBar1, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(wide.c_str()));
}

// ---- the form's commands ------------------------------------------------

void TMain::repostBlock()
{
    PostMessageW(m_window, WimDataMessage, 0, 0);
}

void TMain::showError(const std::string& text)
{
    showErrorMessage(text);
}

void TMain::closeWindow()
{
    SendMessageW(m_window, WM_CLOSE, 0, 0);
}

void TMain::showHelpTopic(int topic)
{
    if (m_helpHandler)
        m_helpHandler(topic);
}

void TMain::showAboutBox()
{
    // Owned by the application: it stays, shown or hidden, until the
    // program ends.
    createAboutBox(m_window);
}

void TMain::setTrackBarMinimum(std::int32_t minimum)
{
    SendMessageW(m_TrackBar1, TBM_SETRANGEMIN, TRUE, minimum);
}

void TMain::setProgressBarMinimum(std::int32_t minimum)
{
    SendMessageW(m_ProgressBar1, PBM_SETRANGE32, static_cast<WPARAM>(minimum), layout::ProgressBar1.max);
}

void TMain::setTrackBarPosition(std::int32_t position)
{
    SendMessageW(m_TrackBar1, TBM_SETPOS, TRUE, position);
}

void TMain::showReading(const Measurement&, const MeterReading& words)
{
    m_meter->setReading(words);
}

HWND TMain::meter() const
{
    return m_meter->handle();
}

void TMain::DrawNeedle(Extended ratio)
{
    const layout::Rect& image1 = layout::mainControl("Image1").rect;
    m_needle = needleGeometry(ratio, image1.left, image1.top);
    // Repaints Image2's rectangle now: the old needle goes and the new one
    // is painted over the dial.
    const RECT image2 = rectOf(layout::mainControl("Image2").rect);
    RedrawWindow(m_window, &image2, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// ---- TuningView -------------------------------------------------------

void TMain::setTuningChecked(std::int32_t tuningNumber)
{
    const int count = GetMenuItemCount(m_tuningMenu);
    for (int position = 0; position < count; ++position) {
        const UINT id = GetMenuItemID(m_tuningMenu, position);
        for (const MenuEntry& entry : m_menuEntries)
            if (entry.id == id && entry.item->tuningNumber == tuningNumber) {
                CheckMenuRadioItem(m_tuningMenu, 0, static_cast<UINT>(count - 1), static_cast<UINT>(position),
                                   MF_BYPOSITION);
                return;
            }
    }
    throw std::out_of_range("no Tuning menu item for tuning " + std::to_string(tuningNumber));
}

void TMain::setTuningTypeText(const std::string& text)
{
    SetWindowTextW(m_Label1, widen(text).c_str());
}

void TMain::setSelectedStringIndex(std::int32_t itemIndex)
{
    for (std::size_t i = 0; i < m_radio.size(); ++i)
        SendMessageW(m_radio[i], BM_SETCHECK, static_cast<int>(i) == itemIndex ? BST_CHECKED : BST_UNCHECKED, 0);
    updateRadioTabStops();
}

void TMain::updateRadioTabStops()
{
    // Inside the group only the selected button is a tab stop.
    for (HWND button : m_radio) {
        const bool checked = SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
        LONG_PTR style = GetWindowLongPtrW(button, GWL_STYLE);
        style = checked ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
        SetWindowLongPtrW(button, GWL_STYLE, style);
    }
}

void TMain::setStringItem(int index, const std::string& caption)
{
    SetWindowTextW(m_radio.at(static_cast<std::size_t>(index)), widen(caption).c_str());
}

// ---- CycleControls and CycleOutput ------------------------------------

void TMain::setTuneEnabled(bool enabled)
{
    EnableWindow(m_Tune, enabled ? TRUE : FALSE);
    watchLeaveUnderPointer();
}

void TMain::setStopEnabled(bool enabled)
{
    EnableWindow(m_Stop, enabled ? TRUE : FALSE);
    watchLeaveUnderPointer();
}

bool TMain::stopEnabled() const
{
    return IsWindowEnabled(m_Stop) != FALSE;
}

void TMain::focusStringSelector()
{
    // Inside the group only the selected button is a tab stop, so that is
    // where the focus lands.
    const std::int32_t index = selectedStringIndex();
    if (index >= 0)
        SetFocus(m_radio[static_cast<std::size_t>(index)]);
}

void TMain::focusTune()
{
    SetFocus(m_Tune);
}

void TMain::setStatusText(const std::string& text)
{
    const std::wstring wide = widen(text);
    SendMessageW(m_StatusBar1, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

void TMain::setLevelPosition(std::int32_t position)
{
    m_levelPosition = position;
    // The bar shows positions below its minimum as empty and clamps those
    // above its maximum.
    SendMessageW(m_ProgressBar1, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

std::int32_t TMain::trackBarPosition() const
{
    return static_cast<std::int32_t>(SendMessageW(m_TrackBar1, TBM_GETPOS, 0, 0));
}

std::int32_t TMain::selectedStringIndex() const
{
    for (std::size_t i = 0; i < m_radio.size(); ++i)
        if (SendMessageW(m_radio[i], BM_GETCHECK, 0, 0) == BST_CHECKED)
            return static_cast<std::int32_t>(i);
    return -1;
}

void TMain::drawNeedle(Extended ratio)
{
    DrawNeedle(ratio);
}

}  // namespace korvelo::win32
