// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The help file's format and the help system's complaints, for both
// windows' help viewers.
//
// A help file is UTF-8 text made of topics, each opened by a header line
//     [topic N Title]
// where N is the topic's context number. Lines before the first header and
// lines starting with ';' are comments. A topic's body is light markup:
//     a blank line ends a paragraph
//     "## Heading"       a heading inside the topic
//     "- item"           an item of a bulleted list; indented lines continue it
//     **words**          bold
//     [[N|words]]        a link to topic N

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korvelo::help {

struct Topic {
    int context = 0;
    std::string title;
    std::string body;  // markup, as written in the file
};

// Topics by context number; a later topic with a number already used is
// ignored, so the first one in the file is the one shown.
std::map<int, Topic> parseHelpText(std::string_view text);

// What can go wrong between a help command and its topic, in the order the
// help system finds out.
enum class Problem { NoFileNamed, FileNotFound, FileNotOpened, NotAHelpFile, NoSuchTopic };

// The help system's complaint, naming the file or the topic.
std::string complaint(Problem problem, std::string_view fileName, int context);

// A topic's body as the viewers lay it out: headings, paragraphs (lines
// joined by a space) and list items (indented lines joined to theirs), in
// order, each still in markup.
enum class BlockKind { Heading, Paragraph, Item };
struct Block {
    BlockKind kind;
    std::string markup;
};
std::vector<Block> topicBlocks(const Topic& topic);

// A block's text as runs: bold or not, a link to a topic (its number) or
// none (0). Markup that does not close is shown as it is.
struct Span {
    std::string text;
    bool bold = false;
    int link = 0;
    bool operator==(const Span&) const = default;
};
std::vector<Span> spans(std::string_view markup);

// The topic as plain text: headings on lines of their own, list items
// behind a dash, markup removed, paragraphs as single lines separated by a
// blank line; lines end with "\r\n".
std::string plainText(const Topic& topic);

}  // namespace korvelo::help
