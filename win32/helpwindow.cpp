#include "win32/helpwindow.h"

#include "core/helptext.h"
#include "win32/winapp.h"

#include <stdexcept>

namespace korvelo::win32 {

namespace {

constexpr wchar_t ClassName[] = L"KorveloHelp";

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
    SetWindowTextW(m_window, widen("Korvelo Help - " + topic->second.title).c_str());
    SetWindowTextW(m_text, widen(help::plainText(topic->second)).c_str());
    ShowWindow(m_window, SW_SHOWNORMAL);
    SetForegroundWindow(m_window);
    return true;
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
    m_text = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                             WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0,
                             client.right, client.bottom, m_window, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(m_text, WM_SETFONT, reinterpret_cast<WPARAM>(font("MS Sans Serif", 13, false)), FALSE);
}

LRESULT HelpWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        if (m_text)
            MoveWindow(m_text, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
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
