// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/helpwindow.h"

#include "core/classic/formlayout.h"
#include "core/classic/helptext.h"
#include "win32/winapp.h"

#include <richedit.h>

#include <algorithm>
#include <stdexcept>

namespace korvelo::win32 {

namespace {

constexpr wchar_t ClassName[] = L"KorveloHelp";
constexpr UINT FollowLinkMessage = WM_APP + 1;
// A list item's indents in twips: the bullet about four spaces of the
// body's face in, its text a bullet's width and a little behind that.
constexpr LONG ItemIndentTwips = 210;
constexpr LONG ItemTextOffsetTwips = 240;

bool isBareName(const std::wstring& name)
{
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"/\\:") == std::wstring::npos;
}

bool isRelative(const std::wstring& folder)
{
    // "C:\..." and "\\server\..." are absolute; a folder of our own
    // never depends on the current one.
    return folder.size() < 3 || !((folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) ||
                                  folder.rfind(L"\\\\", 0) == 0);
}

enum class FileRead { Missing, Unopenable, Read };

// Anything of that name is the help file, so a folder in its place is
// reported as unopenable rather than as missing.
FileRead readHelpFile(const std::vector<std::wstring>& folders, const std::wstring& name, std::string& text)
{
    if (!isBareName(name))
        return FileRead::Missing;
    for (const std::wstring& folder : folders) {
        if (isRelative(folder))
            continue;
        const std::wstring path = folder + L"\\" + name;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            continue;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return FileRead::Unopenable;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return FileRead::Unopenable;
        LARGE_INTEGER size{};
        // A help file is a few kilobytes; anything past a megabyte is not one.
        bool ok = GetFileSizeEx(file, &size) && size.QuadPart <= (1 << 20);
        if (ok) {
            text.assign(static_cast<std::size_t>(size.QuadPart), '\0');
            DWORD got = 0;
            ok = text.empty() || (ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr) &&
                                  got == text.size());
        }
        CloseHandle(file);
        return ok ? FileRead::Read : FileRead::Unopenable;
    }
    return FileRead::Missing;
}

}  // namespace

HelpWindow::HelpWindow(std::vector<std::wstring> folders) : m_folders(std::move(folders)) {}

HelpWindow::~HelpWindow()
{
    if (m_window) {
        WindowProcedure<HelpWindow>::release(m_window);
        DestroyWindow(m_window);
    }
}

std::wstring HelpWindow::executableFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

void HelpWindow::setComplaintHandler(std::function<void(const std::string&)> handler)
{
    m_complaintHandler = std::move(handler);
}

bool HelpWindow::helpContext(const std::string& bareName, int context)
{
    using help::Problem;
    const auto fail = [&](Problem problem) {
        complain(help::complaint(problem, bareName, context));
        return false;
    };
    if (bareName.empty())
        return fail(Problem::NoFileNamed);
    std::string text;
    switch (readHelpFile(m_folders, widen(bareName), text)) {
    case FileRead::Missing: return fail(Problem::FileNotFound);
    case FileRead::Unopenable: return fail(Problem::FileNotOpened);
    case FileRead::Read: break;
    }
    const std::map<int, help::Topic> topics = help::parseHelpText(text);
    if (topics.empty())
        return fail(Problem::NotAHelpFile);
    const auto topic = topics.find(context);
    if (topic == topics.end())
        return fail(Problem::NoSuchTopic);

    ensureWindow();
    m_file = bareName;
    SetWindowTextW(m_window, widen("Korvelo Help - " + topic->second.title).c_str());
    showTopic(topic->second.title, topic->second.body);
    // A viewer that opens comes up beside the window it was asked from; one
    // already open stays where the user has it.
    if (!IsWindowVisible(m_window))
        placeBesideAnchor();
    ShowWindow(m_window, SW_SHOWNORMAL);
    SetForegroundWindow(m_window);
    return true;
}

void HelpWindow::setAnchor(HWND anchor)
{
    m_anchor = anchor;
}

void HelpWindow::placeBesideAnchor()
{
    const HWND anchor = m_anchor && IsWindow(m_anchor) ? m_anchor : nullptr;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(anchor ? MonitorFromWindow(anchor, MONITOR_DEFAULTTONEAREST)
                                : MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY),
                         &monitor))
        return;
    RECT own{};
    GetWindowRect(m_window, &own);
    const SIZE size{own.right - own.left, own.bottom - own.top};
    RECT at{};
    if (anchor) {
        RECT anchorRect{};
        GetWindowRect(anchor, &anchorRect);
        // A minimised window stands far off the screen: its restored place
        // is where the user knows it.
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        if (IsIconic(anchor) && GetWindowPlacement(anchor, &placement))
            anchorRect = placement.rcNormalPosition;
        at = cascadedPlacement(anchorRect, size, monitor.rcWork,
                               GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYSIZEFRAME));
    } else {
        // Nothing to open beside: the middle of the primary monitor.
        const RECT& work = monitor.rcWork;
        const RECT middle{(work.left + work.right - size.cx) / 2, (work.top + work.bottom - size.cy) / 2,
                          (work.left + work.right + size.cx) / 2, (work.top + work.bottom + size.cy) / 2};
        at = cascadedPlacement(middle, size, work, 0);
    }
    SetWindowPos(m_window, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT cascadedPlacement(const RECT& anchor, SIZE size, const RECT& workArea, int step)
{
    // Larger than the work area: as large as it.
    const LONG width = std::min<LONG>(size.cx, workArea.right - workArea.left);
    const LONG height = std::min<LONG>(size.cy, workArea.bottom - workArea.top);
    const LONG left = std::clamp<LONG>(anchor.left + step, workArea.left, workArea.right - width);
    const LONG top = std::clamp<LONG>(anchor.top + step, workArea.top, workArea.bottom - height);
    return RECT{left, top, left + width, top + height};
}

void HelpWindow::ensureWindow()
{
    if (m_window)
        return;
    static const bool registered = registerWindowClass(ClassName, &WindowProcedure<HelpWindow>::procedure);
    if (!registered)
        throw std::runtime_error("The help window's class cannot be registered");
    m_window = CreateWindowExW(0, ClassName, L"Korvelo Help", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                               480, 420, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!m_window)
        throw std::runtime_error("The help window cannot be created");
    RECT client{};
    GetClientRect(m_window, &client);
    // The system's rich-edit control: bold, headings, list items and links
    // as the Linux help viewer shows them.
    static const bool richEdit = LoadLibraryW(L"msftedit.dll") != nullptr;
    if (!richEdit)
        throw std::runtime_error("The help window's rich-edit control cannot be loaded");
    m_text = CreateWindowExW(WS_EX_CLIENTEDGE, MSFTEDIT_CLASS, L"",
                             WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0,
                             client.right, client.bottom, m_window, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!m_text)
        throw std::runtime_error("The help window's text cannot be created");
    SendMessageW(m_text, WM_SETFONT,
                 reinterpret_cast<WPARAM>(font(layout::MainFontFace, layout::MainFontHeight, false)), FALSE);
    SendMessageW(m_text, EM_SETEVENTMASK, 0, ENM_LINK);
}

void HelpWindow::showTopic(const std::string& title, const std::string& body)
{
    SetWindowTextW(m_text, L"");
    m_links.clear();
    // The title as a larger heading, the body's headings a little larger,
    // a blank line between blocks but none between the items of a list.
    append(title, true, 0, 150);
    help::BlockKind last = help::BlockKind::Heading;
    bool first = true;
    for (const help::Block& block : help::topicBlocks(help::Topic{0, title, body})) {
        if (!(block.kind == help::BlockKind::Item && last == help::BlockKind::Item && !first))
            append("\r", false, 0, 100);
        append("\r", false, 0, 100);
        first = false;
        last = block.kind;
        const bool heading = block.kind == help::BlockKind::Heading;
        const bool item = block.kind == help::BlockKind::Item;
        const LONG blockStart = textEnd();
        if (item)
            append("\u2022\t", false, 0, 100);
        for (const help::Span& span : help::spans(block.markup))
            append(span.text, span.bold || heading, span.link, heading ? 117 : 100);
        setParagraphIndent(blockStart, item);
    }
    SendMessageW(m_text, EM_SETSEL, 0, 0);
    SendMessageW(m_text, EM_SCROLLCARET, 0, 0);
}

LONG HelpWindow::textEnd()
{
    SendMessageW(m_text, EM_SETSEL, -1, -1);
    CHARRANGE end{};
    SendMessageW(m_text, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&end));
    return end.cpMax;
}

void HelpWindow::setParagraphIndent(LONG first, bool item)
{
    // An item's bullet stands at its indent and its text at a tab stop
    // behind it, where its wrapped lines start too (a hanging indent);
    // other blocks start at the margin.
    PARAFORMAT2 format{};
    format.cbSize = sizeof format;
    format.dwMask = PFM_STARTINDENT | PFM_OFFSET | PFM_TABSTOPS;
    format.dxStartIndent = item ? ItemIndentTwips : 0;
    format.dxOffset = item ? ItemTextOffsetTwips : 0;
    format.cTabCount = item ? 1 : 0;
    format.rgxTabs[0] = ItemIndentTwips + ItemTextOffsetTwips;
    CHARRANGE block{first, textEnd()};
    SendMessageW(m_text, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&block));
    SendMessageW(m_text, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format));
}

void HelpWindow::append(const std::string& text, bool bold, int link, int sizePercent)
{
    CHARFORMAT2W defaults{};
    defaults.cbSize = sizeof defaults;
    SendMessageW(m_text, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&defaults));
    const LONG base = defaults.yHeight > 0 ? defaults.yHeight : 195;  // twips of a 13-pixel face
    SendMessageW(m_text, EM_SETSEL, -1, -1);
    CHARRANGE start{};
    SendMessageW(m_text, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&start));
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_BOLD | CFM_LINK | CFM_SIZE;
    format.dwEffects = (bold ? CFE_BOLD : 0) | (link ? CFE_LINK : 0);
    format.yHeight = base * sizePercent / 100;
    SendMessageW(m_text, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    SendMessageW(m_text, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(widen(text).c_str()));
    if (link) {
        CHARRANGE end{};
        SendMessageW(m_text, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&end));
        m_links.push_back({start.cpMin, end.cpMax, link});
    }
}

void HelpWindow::followLink(LONG at)
{
    for (const Link& link : m_links)
        if (at >= link.first && at < link.end) {
            helpContext(m_file, link.topic);
            return;
        }
}

LRESULT HelpWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        if (m_text)
            MoveWindow(m_text, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    case WM_NOTIFY: {
        // A click on a link opens its topic once the control's notification
        // has returned, as the new topic replaces the text clicked.
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->hwndFrom == m_text && header->code == EN_LINK) {
            const auto* link = reinterpret_cast<const ENLINK*>(lParam);
            if (link->msg == WM_LBUTTONUP)
                PostMessageW(m_window, FollowLinkMessage, static_cast<WPARAM>(link->chrg.cpMin), 0);
        }
        return 0;
    }
    case FollowLinkMessage:
        followLink(static_cast<LONG>(wParam));
        return 0;
    case WM_CLOSE:
        // Reused for the next topic.
        ShowWindow(m_window, SW_HIDE);
        return 0;
    default:
        return DefWindowProcW(m_window, message, wParam, lParam);
    }
}

void HelpWindow::complain(const std::string& text)
{
    if (m_complaintHandler) {
        m_complaintHandler(text);
        return;
    }
    MessageBoxW(GetActiveWindow(), widen(text).c_str(), L"Help", MB_OK | MB_ICONWARNING);
}

}  // namespace korvelo::win32
