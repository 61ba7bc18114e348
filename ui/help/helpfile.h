// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The help file's format and its conversion to what the help window shows.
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

#include <QString>

#include <map>

namespace korvelo {

struct HelpTopic {
    int context = 0;
    QString title;
    QString body;  // markup, as written in the file
};

// Topics by context number; a later topic with a number already used is
// ignored, so the first one in the file is the one shown.
std::map<int, HelpTopic> parseHelpFile(const QString& text);

// The topic as an HTML document for a QTextBrowser; links to other topics
// have the form "topic:N".
QString helpTopicHtml(const HelpTopic& topic);

// The context number of a "topic:N" link, or 0 when the link is not one.
int helpLinkContext(const QString& link);

}  // namespace korvelo
