// SPDX-License-Identifier: GPL-3.0-or-later
#include "helpfile.h"

#include "core/classic/helptext.h"

#include <QRegularExpression>
#include <QStringList>

namespace korvelo {

namespace {

// Escapes first, then turns the inline markup into tags, so text can never
// inject markup of its own.
QString inlineHtml(const QString& text)
{
    static const QRegularExpression bold(QStringLiteral(R"(\*\*(.+?)\*\*)"));
    // At most nine digits keep the number within an int, and the lazy match ends at the first
    // closing brackets, so two links on one line stay separate.
    static const QRegularExpression link(QStringLiteral(R"(\[\[(\d{1,9})\|(.+?)\]\])"));
    QString html = text.toHtmlEscaped();
    html.replace(link, QStringLiteral(R"(<a href="topic:\1">\2</a>)"));
    html.replace(bold, QStringLiteral(R"(<b>\1</b>)"));
    return html;
}

}  // namespace

std::map<int, HelpTopic> parseHelpFile(const QString& text)
{
    std::map<int, HelpTopic> topics;
    for (const auto& [context, topic] : help::parseHelpText(text.toStdString()))
        topics.emplace(context, HelpTopic{context, QString::fromStdString(topic.title),
                                          QString::fromStdString(topic.body)});
    return topics;
}

QString helpTopicHtml(const HelpTopic& topic)
{
    QString html = QStringLiteral("<html><body><h2>%1</h2>\n").arg(topic.title.toHtmlEscaped());
    QStringList paragraph;
    QStringList items;

    // Lines are joined before their markup is read, so bold words or a link may run over a line
    // break in the source.
    const auto flushParagraph = [&] {
        if (!paragraph.isEmpty())
            html += QStringLiteral("<p>%1</p>\n").arg(inlineHtml(paragraph.join(QLatin1Char(' '))));
        paragraph.clear();
    };
    const auto flushList = [&] {
        if (items.isEmpty())
            return;
        html += QStringLiteral("<ul>\n");
        for (const QString& item : items)
            html += QStringLiteral("<li>%1</li>\n").arg(inlineHtml(item));
        html += QStringLiteral("</ul>\n");
        items.clear();
    };

    // At most one of paragraph and items holds text at a time, since starting either one flushes
    // the other first.
    for (const QString& line : topic.body.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            flushParagraph();
            flushList();
        } else if (line.startsWith(QLatin1String("## "))) {
            flushParagraph();
            flushList();
            html += QStringLiteral("<h3>%1</h3>\n").arg(inlineHtml(line.mid(3).trimmed()));
        } else if (line.startsWith(QLatin1String("- "))) {
            flushParagraph();
            items.append(line.mid(2).trimmed());
        } else if (!items.isEmpty() && line.front().isSpace()) {
            // An indented line extends the open item: "- one" followed by "  two" gives "one two".
            // With no list open it becomes paragraph text instead. front() is valid because the
            // blank-line branch has already taken empty lines.
            items.last() += QLatin1Char(' ') + trimmed;
        } else {
            flushList();
            paragraph.append(trimmed);
        }
    }
    // The body may end without a blank line, so its last block can still be pending here.
    flushParagraph();
    flushList();
    html += QStringLiteral("</body></html>\n");
    return html;
}

int helpLinkContext(const QString& link)
{
    static const QRegularExpression re(QStringLiteral(R"(^topic:(\d{1,9})$)"));
    const QRegularExpressionMatch m = re.match(link);
    // Zero doubles as the answer for no link, so "topic:0" looks the same as a foreign link.
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

}  // namespace korvelo
