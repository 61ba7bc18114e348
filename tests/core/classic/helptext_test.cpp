// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/classic/helptext.h"

#include <gtest/gtest.h>

namespace korvelo::help {
namespace {

// The parser drops text before the first header, lines that start with a semicolon, carriage
// returns, and blank lines at either end of a body. Extra blanks in a header do no harm.
TEST(HelpTextTest, TopicsAreFoundByTheirHeadersAndTheFirstOfANumberWins)
{
    const char* text =
        "; a comment\r\n"
        "before any topic\n"
        "[topic 1 Introduction]\r\n"
        "\n"
        "First line.\r\n"
        "; not part of the body\n"
        "Second line.\n"
        "\n\n"
        "[topic  2   Program settings  ]  \n"
        "Settings.\n"
        "[topic 0 Ignored]\n"
        "nothing\n"
        "[topic 1 Again]\n"
        "later\n"
        "[topic 4 Four]\n"
        "x\n"
        "[topic x Bad]\n";
    const std::map<int, Topic> topics = parseHelpText(text);
    // Topics 1, 2 and 4 remain. The lines under the second topic 1 are lost and not added to the
    // first.
    ASSERT_EQ(topics.size(), 3u);
    EXPECT_EQ(topics.at(1).title, "Introduction");
    EXPECT_EQ(topics.at(1).body, "First line.\nSecond line.");
    EXPECT_EQ(topics.at(2).title, "Program settings");
    EXPECT_EQ(topics.at(2).body, "Settings.") << "topic 0 is no topic, but ends the one before";
    EXPECT_EQ(topics.at(4).body, "x\n[topic x Bad]") << "a header without a number is text";
    EXPECT_TRUE(parseHelpText("no topics here\n").empty());
    EXPECT_TRUE(parseHelpText("").empty());
}

TEST(HelpTextTest, ComplaintsNameTheFileOrTheTopic)
{
    const std::pair<Problem, const char*> rows[] = {
        {Problem::NoFileNamed, "No help file has been named."},
        {Problem::FileNotFound, "Cannot find the kvo11.hlp file."},
        {Problem::FileNotOpened, "Cannot open the kvo11.hlp file."},
        {Problem::NotAHelpFile, "The kvo11.hlp file is not a help file."},
        {Problem::NoSuchTopic, "Help topic 7 does not exist."},
    };
    // The file name and the number are passed for each problem; the message uses the one it needs
    // or, for NoFileNamed, neither.
    for (const auto& [problem, expected] : rows)
        EXPECT_EQ(complaint(problem, "kvo11.hlp", 7), expected);
}

TEST(HelpTextTest, PlainTextKeepsTheWordsAndDropsTheMarkup)
{
    // A line break within a paragraph becomes a space, and an indented line continues the item
    // above it. The last line has no indent, so it starts a paragraph even without a blank line
    // before it.
    const Topic topic{3, "How to use",
                      "Pluck **one** string\nat a time.\n\n## Steps\n- Press [[2|Start]]\n  and wait.\n- Stop\nAfter."};
    // An empty line goes before each block except an item that follows another item, which keeps
    // the list together.
    EXPECT_EQ(plainText(topic),
              "How to use\r\n"
              "\r\nPluck one string at a time.\r\n"
              "\r\nSteps\r\n"
              "\r\n  - Press Start and wait.\r\n  - Stop\r\n"
              "\r\nAfter.\r\n");
}


TEST(HelpTextTest, ABodysBlocksAreHeadingsParagraphsAndItemsInOrder)
{
    const Topic topic{3, "How to use",
                      "Pluck **one** string\nat a time.\n\n## Steps\n- Press [[2|Start]]\n  and wait.\n- Stop\nAfter."};
    // The title is not among the blocks, and the bold and link marks stay in the text, in the form
    // that spans takes.
    const std::vector<Block> blocks = topicBlocks(topic);
    ASSERT_EQ(blocks.size(), 5u);
    const std::pair<BlockKind, const char*> expected[] = {
        {BlockKind::Paragraph, "Pluck **one** string at a time."},
        {BlockKind::Heading, "Steps"},
        {BlockKind::Item, "Press [[2|Start]] and wait."},
        {BlockKind::Item, "Stop"},
        {BlockKind::Paragraph, "After."},
    };
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].kind, expected[i].first) << i;
        EXPECT_EQ(blocks[i].markup, expected[i].second) << i;
    }
}

TEST(HelpTextTest, SpansCarryBoldAndLinksAndLeaveMarkupThatDoesNotClose)
{
    // A span holds its text, whether it is bold, and the topic it links to, with 0 for no link. A
    // link inside bold carries both: "here" is bold and leads to topic 3. A mark that does not
    // close, or a link without a number, stays in one span as plain text.
    const struct {
        const char* markup;
        std::vector<Span> expected;
    } rows[] = {
        {"plain", {{"plain", false, 0}}},
        {"a **bold** word", {{"a ", false, 0}, {"bold", true, 0}, {" word", false, 0}}},
        {"see [[2|the settings]].", {{"see ", false, 0}, {"the settings", false, 2}, {".", false, 0}}},
        {"**go [[3|here]]**", {{"go ", true, 0}, {"here", true, 3}}},
        {"2 ** 3", {{"2 ** 3", false, 0}}},
        {"[[x|no link]]", {{"[[x|no link]]", false, 0}}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(spans(row.markup), row.expected) << row.markup;
}

}  // namespace
}  // namespace korvelo::help
