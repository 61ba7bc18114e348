// SPDX-License-Identifier: GPL-3.0-or-later
#include "helpsystem.h"

#include "helpfile.h"

#include "core/classic/helptext.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextBrowser>
#include <QUrl>

namespace korvelo {

namespace {

// Finds the help file, parses it and shows one topic in a browser window that is made on first use
// and then reused. helpContext drives the whole path, and a clicked topic link comes back to it,
// so links meet the same checks as direct calls. The file is located and read again on each
// request, so no parsed topics are kept between calls. A failed step reports through complain and
// returns false.
const QString ComplaintTitle = QStringLiteral("Help");

}  // namespace

HelpSystem::HelpSystem(QObject* parent)
    : QObject(parent), m_searchFolders(defaultSearchFolders())
{
}

HelpSystem::~HelpSystem()
{
    delete m_window;  // a top-level window: no parent would delete it
}

QStringList HelpSystem::defaultSearchFolders()
{
    // Order is priority: with the program in /opt/k/bin, that folder is searched before
    // /opt/k/share/korvelo, and the compiled-in folder comes last. removeDuplicates keeps the
    // first occurrence, so it doesn't disturb this.
    QStringList folders;
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (!exeDir.isEmpty()) {
        folders << exeDir;
        folders << QDir::cleanPath(exeDir + QStringLiteral("/../share/korvelo"));
    }
#ifdef KORVELO_DATADIR
    folders << QStringLiteral(KORVELO_DATADIR);
#endif
    folders.removeDuplicates();
    return folders;
}

void HelpSystem::setHelpFile(const QString& bareName)
{
    // The name isn't checked here; one with a slash is turned down by locateHelpFile and reported
    // as a file not found.
    m_helpFile = bareName;
}

void HelpSystem::setSearchFolders(const QStringList& folders)
{
    m_searchFolders = folders;
}

void HelpSystem::setComplaintHandler(std::function<void(const QString&)> handler)
{
    m_complaintHandler = std::move(handler);
}

QString HelpSystem::locateHelpFile() const
{
    // Only a bare name: anything with a folder in it could reach outside
    // the search folders.
    if (m_helpFile.isEmpty() || m_helpFile.contains(QLatin1Char('/')) || m_helpFile == QLatin1String("..")
        || m_helpFile == QLatin1String("."))
        return {};
    for (const QString& folder : m_searchFolders) {
        // A relative folder would depend on the current working directory, so it is skipped.
        if (folder.isEmpty() || QDir::isRelativePath(folder))
            continue;
        // Anything of that name is the help file, so that a folder or a pipe
        // in its place is reported as unopenable rather than as missing.
        const QFileInfo candidate(QDir(folder).filePath(m_helpFile));
        if (candidate.exists())
            return candidate.absoluteFilePath();
    }
    return {};
}

bool HelpSystem::helpContext(int context)
{
    if (m_helpFile.isEmpty()) {
        complain(complaintText(help::Problem::NoFileNamed, 0));
        return false;
    }
    const QString path = locateHelpFile();
    if (path.isEmpty()) {
        complain(complaintText(help::Problem::FileNotFound, 0));
        return false;
    }
    // Only a regular file is opened: opening a pipe would wait for a writer.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        complain(complaintText(help::Problem::FileNotOpened, 0));
        return false;
    }
    const std::map<int, HelpTopic> topics = parseHelpFile(QString::fromUtf8(file.readAll()));
    if (topics.empty()) {
        complain(complaintText(help::Problem::NotAHelpFile, 0));
        return false;
    }
    const auto topic = topics.find(context);
    if (topic == topics.end()) {
        complain(complaintText(help::Problem::NoSuchTopic, context));
        return false;
    }

    // The window is touched only after every check has passed, so a failed request leaves the
    // topic already on show in place.
    QTextBrowser* browser = ensureWindow();
    browser->setWindowTitle(QStringLiteral("Korvelo Help - %1").arg(topic->second.title));
    browser->setHtml(helpTopicHtml(topic->second));
    browser->show();
    browser->raise();
    browser->activateWindow();
    emit topicShown(context);
    return true;
}

QTextBrowser* HelpSystem::ensureWindow()
{
    if (m_window)
        return m_window;
    m_window = new QTextBrowser;
    m_window->setObjectName(QStringLiteral("HelpWindow"));
    m_window->setWindowFlag(Qt::Window);
    // Otherwise the browser would try to load "topic:N" as a document itself; anchorClicked is
    // still emitted.
    m_window->setOpenLinks(false);
    m_window->resize(480, 420);
    connect(m_window, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        const int context = helpLinkContext(url.toString());
        if (context > 0)
            helpContext(context);
    });
    return m_window;
}

QString HelpSystem::complaintText(help::Problem problem, int context) const
{
    return QString::fromStdString(help::complaint(problem, m_helpFile.toStdString(), context));
}

void HelpSystem::complain(const QString& text)
{
    // The signal goes out in both cases, before the handler or the message box, which blocks until
    // it is dismissed.
    emit complained(text);
    if (m_complaintHandler) {
        m_complaintHandler(text);
        return;
    }
    QMessageBox::warning(QApplication::activeWindow(), ComplaintTitle, text);
}

}  // namespace korvelo
