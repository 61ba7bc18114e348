/*
 * Runs the help text code on literal strings, with no file read: one test parses topics from a
 * text, one checks the wording of each complaint, and one turns a topic's markup into plain text.
 * The tests share no state and can run in any order.
 */
#include "core/helptext.h"

#include <gtest/gtest.h>

namespace korvelo::help {
namespace {

TEST(HelpTextTest, TopicsAreFoundByTheirHeadersAndTheFirstOfANumberWins)
{
    // The text mixes both line endings and puts stray words before the first header. The blank
    // lines around a body must go too, so topic 1 ends as two lines joined by one "\n".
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
    // All rows get the same file name and topic number; a message uses just the one it needs, so 7
    // shows up in the last row alone.
    for (const auto& [problem, expected] : rows)
        EXPECT_EQ(complaint(problem, "kvo11.hlp", 7), expected);
}

TEST(HelpTextTest, PlainTextKeepsTheWordsAndDropsTheMarkup)
{
    // A single line break inside a paragraph or list item becomes a space, while the unindented
    // "After." ends the list and starts a paragraph.
    const Topic topic{3, "How to use",
                      "Pluck **one** string\nat a time.\n\n## Steps\n- Press [[2|Start]]\n  and wait.\n- Stop\nAfter."};
    EXPECT_EQ(plainText(topic),
              "How to use\r\n"
              "\r\nPluck one string at a time.\r\n"
              "\r\nSteps\r\n"
              "\r\n  - Press Start and wait.\r\n  - Stop\r\n"
              "\r\nAfter.\r\n");
}

}  // namespace
}  // namespace korvelo::help
