// SPDX-License-Identifier: GPL-3.0-or-later
// The help window: the three topics of the shipped help file, and the help
// system's complaints when the file or a topic is missing.

#include "fixture.h"

#include "win32/helpwindow.h"

#include <commdlg.h>
#include <richedit.h>

namespace korvelo::win32::test {
namespace {

class HelpWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        help.setComplaintHandler([this](const std::string& text) { complaints.push_back(text); });
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"korvelo-help-test-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    void TearDown() override
    {
        DeleteFileW((folder + L"\\kvo11.hlp").c_str());
        RemoveDirectoryW((folder + L"\\kvo11.hlp").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    void writeHelpFile(const std::string& text)
    {
        HANDLE file = CreateFileW((folder + L"\\kvo11.hlp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }

    HelpWindow help;  // beside the test program, where the build puts the help file
    std::vector<std::string> complaints;
    std::wstring folder;
};

TEST_F(HelpWindowTest, TheThreeTopicsOfTheShippedFileOpenInOneWindow)
{
    const std::pair<int, const char*> topics[] = {
        {1, "Korvelo Help - Introduction"}, {2, "Korvelo Help - Program settings"}, {3, "Korvelo Help - How to use"}};
    HWND first = nullptr;
    for (const auto& [context, title] : topics) {
        ASSERT_TRUE(help.helpContext("kvo11.hlp", context)) << context;
        EXPECT_EQ(windowText(help.window()), title);
        EXPECT_TRUE(IsWindowVisible(help.window()));
        const std::string text = windowText(help.textControl());
        EXPECT_GT(text.size(), 200u) << context;
        EXPECT_EQ(text.find("**"), std::string::npos) << "markup is not shown";
        EXPECT_EQ(text.find("[["), std::string::npos) << "markup is not shown";
        if (!first)
            first = help.window();
        EXPECT_EQ(help.window(), first) << "the window is reused";
    }
    EXPECT_TRUE(complaints.empty());
}

// The topic's markup as rich text: bold words bold, links as links, and a
// click on a link opens its topic in the same window.
TEST_F(HelpWindowTest, BoldAndLinksAreShownAsSuchAndALinkOpensItsTopic)
{
    ASSERT_TRUE(help.helpContext("kvo11.hlp", 1));
    HWND text = help.textControl();
    const auto formatOf = [text](LONG first, LONG end) {
        SendMessageW(text, EM_SETSEL, first, end);
        CHARFORMAT2W format{};
        format.cbSize = sizeof format;
        SendMessageW(text, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
        return format;
    };
    const auto selected = [text](LONG first, LONG end) {
        SendMessageW(text, EM_SETSEL, first, end);
        wchar_t buffer[256] = {};
        SendMessageW(text, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(buffer));
        return narrow(buffer);
    };

    // "... towards the flat sign **b**, when the ...": the b alone is bold.
    FINDTEXTEXW find{{0, -1}, L"flat sign b,", {}};
    ASSERT_GE(SendMessageW(text, EM_FINDTEXTEXW, FR_DOWN, reinterpret_cast<LPARAM>(&find)), 0);
    const LONG b = find.chrgText.cpMax - 2;
    EXPECT_TRUE(formatOf(b, b + 1).dwEffects & CFE_BOLD);
    EXPECT_FALSE(formatOf(b - 5, b - 1).dwEffects & CFE_BOLD);

    // "See also": [[2|Program settings]] and [[3|How to use]].
    const std::vector<HelpWindow::Link> links = help.links();
    ASSERT_EQ(links.size(), 2u);
    const std::pair<int, const char*> expected[] = {{2, "Program settings"}, {3, "How to use"}};
    for (std::size_t i = 0; i < links.size(); ++i) {
        EXPECT_EQ(links[i].topic, expected[i].first);
        EXPECT_EQ(selected(links[i].first, links[i].end), expected[i].second);
        const CHARFORMAT2W format = formatOf(links[i].first, links[i].end);
        EXPECT_TRUE((format.dwMask & CFM_LINK) && (format.dwEffects & CFE_LINK)) << expected[i].second;
    }
    EXPECT_FALSE(formatOf(links[0].end, links[0].end + 1).dwEffects & CFE_LINK) << "the link ends with its words";

    // The control tells its window of a click on the first link.
    ENLINK click{};
    click.nmhdr.hwndFrom = text;
    click.nmhdr.code = EN_LINK;
    click.msg = WM_LBUTTONUP;
    click.chrg = {links[0].first + 1, links[0].first + 1};
    SendMessageW(help.window(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click));
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    EXPECT_EQ(windowText(help.window()), "Korvelo Help - Program settings");
    EXPECT_TRUE(complaints.empty());
}

TEST_F(HelpWindowTest, AMissingFileOrTopicGetsTheHelpSystemsComplaint)
{
    struct Row {
        const char* name;
        int context;
        const char* content;  // nullptr: no file in the folder
        bool folderInstead;
        const char* expected;
    };
    const Row rows[] = {
        {"", 1, nullptr, false, "No help file has been named."},
        {"kvo11.hlp", 1, nullptr, false, "Cannot find the kvo11.hlp file."},
        {"..\\kvo11.hlp", 1, nullptr, false, "Cannot find the ..\\kvo11.hlp file."},
        {"kvo11.hlp", 1, nullptr, true, "Cannot open the kvo11.hlp file."},
        {"kvo11.hlp", 1, "just some text\n", false, "The kvo11.hlp file is not a help file."},
        {"kvo11.hlp", 4, "[topic 1 One]\nbody\n", false, "Help topic 4 does not exist."},
    };
    for (const Row& row : rows) {
        HelpWindow here({folder});
        std::vector<std::string> said;
        here.setComplaintHandler([&said](const std::string& text) { said.push_back(text); });
        DeleteFileW((folder + L"\\kvo11.hlp").c_str());
        RemoveDirectoryW((folder + L"\\kvo11.hlp").c_str());
        if (row.content)
            writeHelpFile(row.content);
        if (row.folderInstead)
            CreateDirectoryW((folder + L"\\kvo11.hlp").c_str(), nullptr);
        EXPECT_FALSE(here.helpContext(row.name, row.context)) << row.expected;
        ASSERT_EQ(said.size(), 1u) << row.expected;
        EXPECT_EQ(said[0], row.expected);
        EXPECT_EQ(here.window(), nullptr) << "no window for a complaint";
    }
}

// A list item's wrapped lines start under its text, not under its bullet
// nor at the margin; the paragraph after it starts at the margin again.
TEST_F(HelpWindowTest, AListItemWrapsWithAHangingIndent)
{
    std::string item = "- first";
    for (int i = 0; i < 40; ++i)
        item += " word";
    writeHelpFile("[topic 1 One]\n" + item + "\n\nlast paragraph\n");
    HelpWindow here({folder});
    here.setComplaintHandler([this](const std::string& text) { complaints.push_back(text); });
    ASSERT_TRUE(here.helpContext("kvo11.hlp", 1));
    HWND text = here.textControl();
    const auto find = [text](const wchar_t* what) {
        FINDTEXTEXW f{{0, -1}, what, {}};
        return static_cast<LONG>(SendMessageW(text, EM_FINDTEXTEXW, FR_DOWN, reinterpret_cast<LPARAM>(&f)));
    };
    const auto x = [text](LONG at) {
        POINTL p{};
        SendMessageW(text, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), at);
        return p.x;
    };
    const LONG first = find(L"first");
    const LONG last = find(L"last paragraph");
    ASSERT_GE(first, 1);
    ASSERT_GT(last, first);
    const LONG bullet = find(L"\u2022");
    ASSERT_GE(bullet, 0);
    ASSERT_LT(bullet, first);

    const LONG line = static_cast<LONG>(SendMessageW(text, EM_EXLINEFROMCHAR, 0, first));
    const LONG secondLine = static_cast<LONG>(SendMessageW(text, EM_LINEINDEX, line + 1, 0));
    ASSERT_GT(secondLine, first);
    ASSERT_LT(secondLine, last) << "the item does not wrap in the window";
    EXPECT_GT(x(first), x(bullet)) << "the text stands behind its bullet";
    EXPECT_EQ(x(secondLine), x(first)) << "a wrapped line starts under the item's text";
    const LONG margin = x(last);
    EXPECT_LT(margin, x(bullet)) << "the bullet is indented from the margin";
    EXPECT_EQ(x(0), margin) << "the title starts at the margin";
    EXPECT_TRUE(complaints.empty());
}

// Where the viewer opens from a window: cascaded a little right of and
// below it, moved into the work area, shrunk to it when larger.
TEST(HelpPlacementTest, ACascadeFromTheAnchorStaysInTheWorkArea)
{
    struct Row {
        const char* name;
        RECT anchor;
        SIZE size;
        RECT work;
        RECT expected;
    };
    const Row rows[] = {
        {"in the middle", {100, 100, 500, 400}, {480, 420}, {0, 0, 1000, 700}, {130, 130, 610, 550}},
        {"at the bottom right", {800, 500, 1200, 800}, {480, 420}, {0, 0, 1000, 700}, {520, 280, 1000, 700}},
        {"partly off the top left", {-300, -50, 100, 200}, {480, 420}, {0, 0, 1000, 700}, {0, 0, 480, 420}},
        {"larger than the area", {100, 100, 500, 400}, {1200, 900}, {0, 0, 1000, 700}, {0, 0, 1000, 700}},
        {"on a second monitor", {1100, 50, 1400, 300}, {480, 420}, {1000, 0, 2000, 700}, {1130, 80, 1610, 500}},
        {"below a taskbar on top", {10, 0, 300, 200}, {480, 420}, {0, 40, 1000, 700}, {40, 40, 520, 460}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RECT at = cascadedPlacement(row.anchor, row.size, row.work, 30);
        EXPECT_EQ(at.left, row.expected.left);
        EXPECT_EQ(at.top, row.expected.top);
        EXPECT_EQ(at.right, row.expected.right);
        EXPECT_EQ(at.bottom, row.expected.bottom);
    }
}

// The viewer opens over the window it was asked from, not in a corner of
// the screen; once open it stays where the user moved it; with its anchor
// gone it opens in the middle of the screen.
TEST_F(HelpWindowTest, TheViewerOpensCascadedFromItsAnchorWithinTheWorkArea)
{
    HWND anchor = CreateWindowExW(0, L"STATIC", L"anchor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 150, 320, 240,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(anchor, nullptr);
    help.setAnchor(anchor);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(anchor, MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT work = monitor.rcWork;
    const auto rectOf = [](HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        return r;
    };
    const auto expectWithinWork = [&work](const RECT& r) {
        EXPECT_GE(r.left, work.left);
        EXPECT_GE(r.top, work.top);
        EXPECT_LE(r.right, work.right);
        EXPECT_LE(r.bottom, work.bottom);
    };

    ASSERT_TRUE(help.helpContext("kvo11.hlp", 1));
    RECT a = rectOf(anchor);
    RECT h = rectOf(help.window());
    EXPECT_GT(h.left, a.left);
    EXPECT_LE(h.left, a.left + 64);
    EXPECT_EQ(h.left - a.left, h.top - a.top) << "cascaded along the diagonal";
    expectWithinWork(h);

    // Another topic while it is open: it stays where the user put it.
    SetWindowPos(help.window(), nullptr, work.left + 40, work.top + 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_TRUE(help.helpContext("kvo11.hlp", 2));
    h = rectOf(help.window());
    EXPECT_EQ(h.left, work.left + 40);
    EXPECT_EQ(h.top, work.top + 50);

    // Closed, and the main window moved into the bottom right corner: it
    // opens over it again, inside the work area.
    SendMessageW(help.window(), WM_CLOSE, 0, 0);
    ASSERT_FALSE(IsWindowVisible(help.window()));
    SetWindowPos(anchor, nullptr, work.right - 100, work.bottom - 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_TRUE(help.helpContext("kvo11.hlp", 3));
    a = rectOf(anchor);
    h = rectOf(help.window());
    expectWithinWork(h);
    RECT overlap{};
    EXPECT_TRUE(IntersectRect(&overlap, &a, &h)) << "it opens over its anchor";

    // The main window minimised: over where it is restored to.
    SendMessageW(help.window(), WM_CLOSE, 0, 0);
    ShowWindow(anchor, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(anchor));
    ASSERT_TRUE(help.helpContext("kvo11.hlp", 1));
    h = rectOf(help.window());
    expectWithinWork(h);
    EXPECT_TRUE(IntersectRect(&overlap, &a, &h)) << "it opens over where its anchor is restored to";

    // No anchor left: the middle of the primary monitor.
    DestroyWindow(anchor);
    SendMessageW(help.window(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(help.helpContext("kvo11.hlp", 1));
    MONITORINFO primary{};
    primary.cbSize = sizeof primary;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY), &primary));
    h = rectOf(help.window());
    EXPECT_NEAR((h.left + h.right) / 2, (primary.rcWork.left + primary.rcWork.right) / 2, 1);
    EXPECT_NEAR((h.top + h.bottom) / 2, (primary.rcWork.top + primary.rcWork.bottom) / 2, 1);
    EXPECT_TRUE(complaints.empty());
}

TEST_F(HelpWindowTest, RelativeFoldersAreNeverSearched)
{
    HelpWindow relative({L".", L"bin", L""});
    std::vector<std::string> said;
    relative.setComplaintHandler([&said](const std::string& text) { said.push_back(text); });
    EXPECT_FALSE(relative.helpContext("kvo11.hlp", 1));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "Cannot find the kvo11.hlp file.");
}

}  // namespace
}  // namespace korvelo::win32::test
