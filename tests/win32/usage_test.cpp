// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line text in a message box: no line leans on a fixed-width
// font to line its columns up.

#include "win32/usage.h"
#include "tests/support/textlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace korvelo::win32::test {
namespace {

using korvelo::test::lines;

TEST(UsageTest, AMessageBoxGetsEachOptionOnItsOwnLineAndItsWholeDescriptionBelow)
{
    const std::vector<std::string> box = lines(messageBoxLayout(
        "Usage: x [--a]\n"
        "\n"
        "  --device N   capture from device N instead of\n"
        "               the default device\n"
        "  --help       show this text\n"));
    const std::vector<std::string> expected{
        "Usage: x [--a]",
        "",
        "--device N",
        "    capture from device N instead of the default device",
        "--help",
        "    show this text",
    };
    EXPECT_EQ(box, expected);
}

// A description longer than a line of the box is wrapped at its spaces,
// every line of it indented as its first, so none starts at the margin.
TEST(UsageTest, ALongDescriptionWrapsOntoIndentedLinesOfTheWidth)
{
    struct Row {
        const char* name;
        const char* text;
        std::size_t width;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"fits exactly", "  --a   one two three\n", 17, {"--a", "    one two three"}},
        {"one character over", "  --a   one two three\n", 16, {"--a", "    one two", "    three"}},
        {"continuation lines joined, then wrapped",
         "  --device N   capture from device N instead\n"
         "               of the default device\n",
         24,
         {"--device N", "    capture from device", "    N instead of the", "    default device"}},
        {"a word wider than a line stays whole",
         "  --a   short averyveryverylongword end\n", 12, {"--a", "    short", "    averyveryverylongword", "    end"}},
        {"only descriptions are wrapped", "A line of text that is not an option at all\n  --b   x\n", 10,
         {"A line of text that is not an option at all", "--b", "    x"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(lines(messageBoxLayout(row.text, row.width)), row.expected);
    }
}

// The usage lines name every way to start the program, --list-devices too,
// and no line of the box is wider than a line the box shows whole.
TEST(UsageTest, TheProgramsUsageNamesEveryModeAndFitsTheBoxsLines)
{
    const std::string usage = Usage;
    const std::string synopsis = usage.substr(0, usage.find("\n\n"));
    for (const char* option : {"korvelo.exe", "--device N", "--precise", "--list-devices", "--stage", "--reference HZ",
                               "--mode MODE", "--instrument ID", "--tuning NAME"}) {
        EXPECT_NE(synopsis.find(option), std::string::npos) << option << " is not in the usage lines:\n" << synopsis;
    }
    for (const std::string& line : lines(messageBoxLayout(Usage))) {
        EXPECT_LE(line.size(), MessageBoxLineWidth) << line;
    }
}

TEST(UsageTest, TheProgramsUsageKeepsEveryOptionAndNoColumnGap)
{
    const std::vector<std::string> box = lines(messageBoxLayout(Usage));
    for (const char* option : {"--device N", "--list-devices", "--precise", "--stage", "--reference HZ", "--mode MODE",
                               "--instrument ID", "--tuning NAME", "--help", "--version"}) {
        SCOPED_TRACE(option);
        const auto at = std::find(box.begin(), box.end(), option);
        ASSERT_NE(at, box.end()) << "the option has no line of its own";
        ASSERT_NE(at + 1, box.end());
        EXPECT_EQ((at + 1)->rfind("    ", 0), 0u) << "its description is not below it";
    }
    for (const std::string& line : box) {
        const auto text = line.find_first_not_of(' ');
        if (text != std::string::npos) {
            EXPECT_EQ(line.find("  ", text), std::string::npos) << "a gap that lines up a column: " << line;
        }
    }
}

} // namespace
} // namespace korvelo::win32::test
