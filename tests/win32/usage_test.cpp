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

TEST(UsageTest, TheProgramsUsageKeepsEveryOptionAndNoColumnGap)
{
    const std::vector<std::string> box = lines(messageBoxLayout(Usage));
    for (const char* option : {"--device N", "--list-devices", "--precise", "--help", "--version"}) {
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
