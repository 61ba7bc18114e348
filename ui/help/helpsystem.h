// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opens topics of the program's help file in one reused help window, and
// complains in the manner of a help system when the file or a topic is
// missing; the caller always goes on.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

#include <QTextBrowser>

namespace korvelo {

namespace help {
enum class Problem;
}

class HelpSystem : public QObject {
    Q_OBJECT
public:
    explicit HelpSystem(QObject* parent = nullptr);
    ~HelpSystem() override;

    // A bare file name such as "kvo11.hlp", looked up in the search folders.
    void setHelpFile(const QString& bareName);
    QString helpFile() const { return m_helpFile; }

    // Beside the executable, then ../share/korvelo from it, then the
    // installed data folder. Relative folders are never searched, so the
    // current working directory plays no part.
    static QStringList defaultSearchFolders();
    void setSearchFolders(const QStringList& folders);
    QStringList searchFolders() const { return m_searchFolders; }

    // The full path of the help file in the first search folder that has
    // it; empty when none has.
    QString locateHelpFile() const;

    // Shows the topic with this context number; returns false after a
    // complaint (no file, unreadable file, no such topic).
    bool helpContext(int context);

    // Replaces the modal message box that carries complaints; tests observe
    // them through this or through complained().
    void setComplaintHandler(std::function<void(const QString&)> handler);

    // The help window, once a topic has been shown; null before.
    QTextBrowser* window() const { return m_window; }

signals:
    void complained(const QString& text);
    void topicShown(int context);

private:
    void complain(const QString& text);
    QString complaintText(help::Problem problem, int context) const;
    QTextBrowser* ensureWindow();

    QString m_helpFile;
    QStringList m_searchFolders;
    std::function<void(const QString&)> m_complaintHandler;
    QPointer<QTextBrowser> m_window;
};

}  // namespace korvelo
