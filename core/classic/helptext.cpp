// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/classic/helptext.h"

#include <regex>
#include <vector>

namespace korvelo::help {

namespace {

// Turns help text into topics, and a topic's body into what the viewers show. parseHelpText cuts
// the text into lines and gathers each topic's body still in markup. topicBlocks later splits a
// body into headings, paragraphs and items, and spans splits one block's markup into runs.
// plainText builds on topicBlocks too, but strips the markup instead of calling spans. Apart from
// compiled patterns nothing is kept between calls.
bool isBlank(std::string_view line)
{
    return line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

// The results are views into text, so they are valid only while its characters live. Text ending
// in a newline yields a last empty line, and empty text yields one empty line.
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> result;
    for (;;) {
        const auto end = text.find('\n');
        result.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return result;
        text.remove_prefix(end + 1);
    }
}

// Bold markers dropped, links reduced to their words.
std::string withoutMarkup(const std::string& text)
{
    static const std::regex link(R"(\[\[(\d{1,9})\|(.+?)\]\])");
    static const std::regex bold(R"(\*\*(.+?)\*\*)");
    return std::regex_replace(std::regex_replace(text, link, "$2"), bold, "$1");
}

}  // namespace

std::map<int, Topic> parseHelpText(std::string_view text)
{
    // Nine digits at most keep the number within std::stoi's range. The title must end in a
    // non-blank and cannot contain "]": "[topic 12 Tuning a string ]" gives 12 and "Tuning a
    // string".
    static const std::regex header(R"(^\[topic\s+(\d{1,9})\s+([^\]]*\S)\s*\]\s*$)");
    std::map<int, Topic> topics;
    Topic current;
    bool inTopic = false;
    std::vector<std::string> body;

    // Stores the topic gathered so far. It has to run before a new header overwrites current, and
    // once more after the loop, because no header follows the last topic.
    const auto finish = [&] {
        if (!inTopic)
            return;
        while (!body.empty() && isBlank(body.back()))
            body.pop_back();
        std::string joined;
        for (std::size_t i = 0; i < body.size(); ++i)
            joined += (i ? "\n" : "") + body[i];
        current.body = joined;
        topics.emplace(current.context, current);  // keeps the first of a number
    };

    for (std::string_view line : lines(text)) {
        // Lines are split at "\n" alone, so a file with "\r\n" endings leaves the "\r" here.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Skipped before anything else sees it, so a comment line inside a paragraph does not end
        // that paragraph.
        if (!line.empty() && line.front() == ';')
            continue;
        const std::string owned(line);
        std::smatch match;
        if (std::regex_match(owned, match, header)) {
            finish();
            current = Topic{std::stoi(match[1].str()), trimmed(match[2].str()), {}};
            // Number 0 matches the header pattern but opens no topic: the lines under it are
            // dropped until the next header.
            inTopic = current.context > 0;
            body.clear();
            continue;
        }
        // Leading blank lines are left out, while inner ones are kept because topicBlocks needs
        // them to end paragraphs.
        if (inTopic && !(body.empty() && isBlank(line)))
            body.push_back(owned);
    }
    finish();
    return topics;
}

std::string complaint(Problem problem, std::string_view fileName, int context)
{
    const std::string name(fileName);
    switch (problem) {
    case Problem::NoFileNamed: return "No help file has been named.";
    case Problem::FileNotFound: return "Cannot find the " + name + " file.";
    case Problem::FileNotOpened: return "Cannot open the " + name + " file.";
    case Problem::NotAHelpFile: return "The " + name + " file is not a help file.";
    case Problem::NoSuchTopic: return "Help topic " + std::to_string(context) + " does not exist.";
    }
    return {};
}

std::vector<Block> topicBlocks(const Topic& topic)
{
    std::vector<Block> blocks;
    bool open = false;  // the last block still takes lines
    for (std::string_view line : lines(topic.body)) {
        const std::string text = trimmed(line);
        if (text.empty()) {
            // The next text line then starts a block of its own, even when it is indented below an
            // item.
            open = false;
        } else if (line.substr(0, 3) == "## ") {
            blocks.push_back({BlockKind::Heading, trimmed(line.substr(3))});
            open = false;
        } else if (line.substr(0, 2) == "- ") {
            blocks.push_back({BlockKind::Item, trimmed(line.substr(2))});
            open = true;
        } else if (open && blocks.back().kind == BlockKind::Item && (line.front() == ' ' || line.front() == '\t')) {
            // Reached only for an indented line; an unindented one after an item falls through to
            // a new paragraph. The last block exists whenever open is set, since open is set only
            // after a push.
            blocks.back().markup += " " + text;
        } else if (open && blocks.back().kind == BlockKind::Paragraph) {
            blocks.back().markup += " " + text;
        } else {
            blocks.push_back({BlockKind::Paragraph, text});
            open = true;
        }
    }
    return blocks;
}

std::vector<Span> spans(std::string_view markup)
{
    static const std::regex link(R"(^\[\[(\d{1,9})\|(.+?)\]\])");
    std::vector<Span> out;
    bool bold = false;
    std::string text;
    const auto flush = [&] {
        // The run gets the value bold has now, so flush must come before bold is flipped or a link
        // is pushed. For example "**Tune** see [[3|help]]" gives "Tune" in bold, " see " plain,
        // and "help" with link 3.
        if (!text.empty())
            out.push_back({text, bold, 0});
        text.clear();
    };
    std::size_t pos = 0;
    while (pos < markup.size()) {
        const std::string_view rest = markup.substr(pos);
        std::match_results<std::string_view::const_iterator> match;
        if (rest.substr(0, 2) == "[[" && std::regex_search(rest.begin(), rest.end(), match, link)) {
            flush();
            out.push_back({match[2].str(), bold, std::stoi(match[1].str())});
            pos += static_cast<std::size_t>(match.length(0));
        } else if (rest.substr(0, 2) == "**" && (bold || rest.find("**", 3) != std::string_view::npos)) {
            // An opening marker counts only if another follows with at least one character
            // between, hence the search from 3; "****" therefore stays as text. Once bold is on,
            // the next marker closes it.
            flush();
            bold = !bold;
            pos += 2;
        } else {
            text += markup[pos++];
        }
    }
    flush();
    return out;
}

std::string plainText(const Topic& topic)
{
    std::string out = topic.title + "\r\n";
    // Starting as Paragraph puts a blank line between the title and a leading item. Items in a row
    // get none between them.
    BlockKind last = BlockKind::Paragraph;
    for (const Block& block : topicBlocks(topic)) {
        const std::string text = withoutMarkup(block.markup);
        if (block.kind == BlockKind::Item)
            out += (last == BlockKind::Item ? "" : "\r\n") + std::string("  - ") + text + "\r\n";
        else
            out += "\r\n" + text + "\r\n";
        last = block.kind;
    }
    return out;
}

}  // namespace korvelo::help
