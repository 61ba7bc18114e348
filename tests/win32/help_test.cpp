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
