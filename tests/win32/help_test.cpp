// The help window: the three topics of the shipped help file, and the help
// system's complaints when the file or a topic is missing.

#include "fixture.h"

#include "win32/helpwindow.h"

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
