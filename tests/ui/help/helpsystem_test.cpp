// SPDX-License-Identifier: GPL-3.0-or-later
// The help file format and the help system that finds and shows its topics.

#include "ui/help/helpfile.h"
#include "ui/help/helpsystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using korvelo::HelpSystem;
using korvelo::HelpTopic;

// Checks the help reader from its text format up to the window it shows. Parsing, conversion to
// HTML and link decoding are tested on plain strings. The fixture cases then place a file, or
// something unfit to be one, in a temporary folder and compare the result of helpContext with the
// complaints collected and the state of the window. This sample serves both halves: it packs the
// odd cases of the format, such as comments, mixed line ends, a repeated number and malformed
// headers, into one text.
const char* const SmallHelpFile =
    "; a comment\n"
    "Text before the first topic is not part of any.\n"
    "[topic 1 Introduction]\n"
    "\n"
    "What the tuner does.\n"
    "; a comment inside a topic\n"
    "\n"
    "[topic 2 Program settings]\r\n"
    "Tunings, strings and levels.\r\n"
    "[topic 3   How to use  ]\n"
    "Press **Start** and pluck.\n"
    "\n"
    "\n"
    "[topic 2 A second topic 2]\n"
    "Never shown.\n"
    "[topic x Not a header]\n"
    "[topic 0 Zero is no context]\n"
    "Ignored.\n";

// True only if all of the content was taken, so a short write counts as a failure. The file is
// closed, and with that flushed, when it goes out of scope on return.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// The expected rows give the rules of the format. Blank lines around a body and comment lines
// inside it are dropped, a carriage return before the line end does not matter, and "  How to use
// " is trimmed to "How to use". Of two topics numbered 2 the first one stays, and the text under
// the second is not added to it.
TEST(HelpFileFormat, ParsesTopicsByContextNumber)
{
    const std::map<int, HelpTopic> topics = korvelo::parseHelpFile(QString::fromLatin1(SmallHelpFile));
    struct Row { int context; const char* title; const char* body; };
    const Row expected[] = {
        {1, "Introduction", "What the tuner does."},
        {2, "Program settings", "Tunings, strings and levels."},
        {3, "How to use", "Press **Start** and pluck."},
    };
    // The lookups below would not notice an extra topic; the count of three does, for instance one
    // made from the header with number 0.
    ASSERT_EQ(topics.size(), std::size(expected));
    for (const Row& row : expected) {
        const auto it = topics.find(row.context);
        ASSERT_NE(it, topics.end()) << row.context;
        EXPECT_EQ(it->second.context, row.context);
        EXPECT_EQ(it->second.title.toStdString(), row.title);
        EXPECT_EQ(it->second.body.toStdString(), row.body) << row.context;
    }
}

TEST(HelpFileFormat, TextWithoutTopicsHasNone)
{
    // The bracketed lines each lack a part of a header: the first has neither number nor title,
    // the second has no title, and the third has a word where the number belongs.
    for (const char* text : {"", "plain text\nwith no header\n", "[topic]\n", "[topic 5]\n", "[Topic one Intro]\n"})
        EXPECT_TRUE(korvelo::parseHelpFile(QString::fromLatin1(text)).empty()) << text;
}

// Lines that follow each other are joined with a space, a blank line ends the paragraph, and an
// indented line continues its list item. A link such as [[2|see settings]] turns into an anchor to
// topic:2, the form that helpLinkContext reads back.
TEST(HelpFileFormat, MarkupBecomesHtmlAndTextIsEscaped)
{
    const HelpTopic topic{9, QStringLiteral("A <b> & c"),
                          QStringLiteral("## Part <one>\n"
                                         "First line\n"
                                         "joined line with **bold** text.\n"
                                         "\n"
                                         "- item one\n"
                                         "  continued\n"
                                         "- item [[2|see settings]]\n"
                                         "\n"
                                         "<script>x</script>")};
    const QString html = korvelo::helpTopicHtml(topic);
    // Rows with present set to false catch text that slipped through unescaped and markup that was
    // left in the output.
    struct Row { const char* fragment; bool present; };
    const Row rows[] = {
        {"<h2>A &lt;b&gt; &amp; c</h2>", true},
        {"<h3>Part &lt;one&gt;</h3>", true},
        {"<p>First line joined line with <b>bold</b> text.</p>", true},
        {"<li>item one continued</li>", true},
        {"<li>item <a href=\"topic:2\">see settings</a></li>", true},
        {"&lt;script&gt;x&lt;/script&gt;", true},
        {"<script>", false},
        {"**", false},
        {"[[", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(html.contains(QString::fromLatin1(row.fragment)), row.present) << row.fragment << "\n" << html.toStdString();
}

// The result 0 means that the link names no topic, which cannot clash with a real one because the
// format accepts no topic 0. All of the text after the colon has to be a positive number, so
// "topic:2x" gives 0 and not 2.
TEST(HelpFileFormat, LinkContexts)
{
    struct Row { const char* link; int context; };
    for (const Row& row : {Row{"topic:1", 1}, Row{"topic:23", 23}, Row{"topic:", 0}, Row{"topic:2x", 0},
                           Row{"https://example.org", 0}, Row{"topic:-3", 0}, Row{"", 0}})
        EXPECT_EQ(korvelo::helpLinkContext(QString::fromLatin1(row.link)), row.context) << row.link;
}

// A help system pointed at a temporary folder, its complaints collected.
class HelpSystemTest : public ::testing::Test {
protected:
    // The temporary folder is the only one searched, so a help file installed elsewhere on the
    // machine cannot affect the result.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_help.setHelpFile(QStringLiteral("kvo11.hlp"));
        m_help.setSearchFolders({m_folder.path()});
        m_help.setComplaintHandler([this](const QString& text) { m_complaints.push_back(text.toStdString()); });
    }

    // Tests that do not call this run against an empty folder. It has to come before the
    // helpContext call that is to find the file.
    void writeHelp(const QByteArray& content = SmallHelpFile)
    {
        ASSERT_TRUE(writeFile(m_folder.filePath(QStringLiteral("kvo11.hlp")), content));
    }

    // Declared before m_help, so the folder is still there when the help system is destroyed. It
    // is deleted together with the files in it.
    QTemporaryDir m_folder;
    HelpSystem m_help;
    std::vector<std::string> m_complaints;
};

TEST_F(HelpSystemTest, ShowsEachTopicInOneReusedWindow)
{
    writeHelp();
    struct Row { int context; const char* title; const char* text; };
    // Set in the first round only. Each round closes the window at its end, and the next one must
    // get the same object back and visible, so closing may hide the window but not delete it.
    QTextBrowser* window = nullptr;
    for (const Row& row : {Row{1, "Introduction", "What the tuner does."},
                           Row{2, "Program settings", "Tunings, strings and levels."},
                           Row{3, "How to use", "Press Start and pluck."}}) {
        ASSERT_TRUE(m_help.helpContext(row.context)) << row.context;
        ASSERT_NE(m_help.window(), nullptr);
        if (!window)
            window = m_help.window();
        EXPECT_EQ(m_help.window(), window) << "one window for every topic";
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isModal());
        EXPECT_TRUE(window->windowTitle().contains(QString::fromLatin1(row.title))) << row.context;
        EXPECT_TRUE(window->toPlainText().contains(QString::fromLatin1(row.text))) << row.context;
        EXPECT_TRUE(window->toPlainText().contains(QString::fromLatin1(row.title))) << row.context;
        window->close();  // as the user closes it between topics
    }
    EXPECT_TRUE(m_complaints.empty());
}

TEST_F(HelpSystemTest, MissingFileComplainsAndReturns)
{
    // A complaint must reach both the handler and the signal, once per call: three contexts give
    // three entries in each. A failed call must not create a window either.
    QSignalSpy spy(&m_help, &HelpSystem::complained);
    for (int context : {1, 2, 3})
        EXPECT_FALSE(m_help.helpContext(context));
    ASSERT_EQ(m_complaints.size(), 3u);
    for (const std::string& c : m_complaints)
        EXPECT_EQ(c, "Cannot find the kvo11.hlp file.");
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(m_help.window(), nullptr);
}

TEST_F(HelpSystemTest, MissingTopicComplainsAndLeavesTheWindowAlone)
{
    writeHelp();
    ASSERT_TRUE(m_help.helpContext(1));
    const QString shown = m_help.window()->toPlainText();
    // 7 and 4 are not in the sample, 0 is there only as a rejected header, and -1 can never be a
    // topic. The text taken above shows that none of these calls replaces topic 1.
    for (int context : {7, 0, -1, 4}) {
        EXPECT_FALSE(m_help.helpContext(context));
        ASSERT_FALSE(m_complaints.empty());
        EXPECT_EQ(m_complaints.back(), "Help topic " + std::to_string(context) + " does not exist.");
    }
    EXPECT_EQ(m_help.window()->toPlainText(), shown);
}

TEST_F(HelpSystemTest, NoFileNamedComplains)
{
    // The file is in place, so the complaint can only come from the empty name and not from a
    // failed search.
    writeHelp();
    m_help.setHelpFile(QString());
    EXPECT_FALSE(m_help.helpContext(1));
    ASSERT_EQ(m_complaints.size(), 1u);
    EXPECT_EQ(m_complaints[0], "No help file has been named.");
}

TEST_F(HelpSystemTest, FileWithoutTopicsIsNoHelpFile)
{
    // The file is found and can be read but holds no topic header. That gets its own message,
    // different from the one for a missing topic number.
    writeHelp("just some text\n");
    EXPECT_FALSE(m_help.helpContext(1));
    ASSERT_EQ(m_complaints.size(), 1u);
    EXPECT_EQ(m_complaints[0], "The kvo11.hlp file is not a help file.");
}

// Each round puts another kind of entry at the same path, asks for a topic and removes the entry
// again. The entry exists, so the answer has to be "Cannot open" and not "Cannot find".
TEST_F(HelpSystemTest, UnopenableFileComplains)
{
    // Something named kvo11.hlp that cannot be read as a file. Nobody can
    // open a folder or a pipe as one, root included; a file without read
    // permission only tells where the user lacks the right to read anything.
    const QString path = m_folder.filePath(QStringLiteral("kvo11.hlp"));
    // mkfifo and open take the path as bytes in the file system's encoding, not as a QString.
    const QByteArray native = QFile::encodeName(path);
    enum Kind { Folder, Pipe, Unreadable };
    struct Row { Kind kind; const char* what; };
    const Row rows[] = {{Folder, "a folder"}, {Pipe, "a pipe"}, {Unreadable, "a file without read permission"}};
    int ran = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The rounds share one fixture, and each expects exactly one complaint of its own.
        m_complaints.clear();
        switch (row.kind) {
        case Folder: ASSERT_TRUE(QDir().mkdir(path)); break;
        case Pipe: ASSERT_EQ(::mkfifo(native.constData(), 0644), 0) << std::strerror(errno); break;
        case Unreadable:
            writeHelp();
            ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
            break;
        }
        QFile probe(path);
        // The kind is tested first so that the probe is never opened on the pipe, where opening
        // for reading would block the test itself. For the unreadable file the probe finds out
        // whether missing permissions stop this user at all; root can open it anyway, and the
        // round is then skipped.
        if (row.kind != Unreadable || !probe.open(QIODevice::ReadOnly)) {
            ++ran;
            // A reader that opened the pipe would wait in open() for a
            // writer; this thread plays one as soon as anyone reads, so
            // the fault shows as a failure instead of a hang.
            std::atomic<bool> done{false};
            std::atomic<bool> openedToRead{false};
            // Started for every kind, so that the join below needs no condition; for the folder
            // and the plain file it returns at once.
            std::thread writer([&] {
                if (row.kind != Pipe)
                    return;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!done && std::chrono::steady_clock::now() < deadline) {
                    // Without O_NONBLOCK this open would itself wait for a reader, and the loop
                    // could not look at done or the deadline again. With it, the call fails at
                    // once while nobody reads.
                    const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) {  // succeeds only while the pipe is open for reading
                        // Set before the close, which is what lets a waiting reader reach the end
                        // of the file and return.
                        openedToRead = true;
                        ::close(fd);
                        return;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            });
            const bool shown = m_help.helpContext(1);
            // Has to come before the join; otherwise the writer would go on polling the pipe until
            // its 30 seconds are over.
            done = true;
            writer.join();
            EXPECT_FALSE(openedToRead) << "the help system opened the pipe";
            EXPECT_FALSE(shown);
            ASSERT_EQ(m_complaints.size(), 1u);
            EXPECT_EQ(m_complaints[0], "Cannot open the kvo11.hlp file.");
            EXPECT_EQ(m_help.window(), nullptr);
        }
        probe.close();
        // The path must be free for the next round, as mkfifo fails on an existing entry. A folder
        // needs rmdir, since QFile::remove does not delete directories.
        if (row.kind == Folder)
            ASSERT_TRUE(QDir().rmdir(path));
        else
            ASSERT_TRUE(QFile::remove(path));
    }
    // The folder and the pipe run for every user, which makes two; the unreadable file adds a
    // third only where permissions apply.
    EXPECT_GE(ran, 2);
}

TEST_F(HelpSystemTest, FileInTheWorkingDirectoryIsNotUsed)
{
    QTemporaryDir cwd;
    ASSERT_TRUE(cwd.isValid());
    // The search folder of the fixture stays empty, so the file in the working directory is the
    // only one that a wrong lookup could find.
    ASSERT_TRUE(writeFile(cwd.filePath(QStringLiteral("kvo11.hlp")), SmallHelpFile));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd.path()));

    // Relative folders name the working directory; they are passed over.
    m_help.setSearchFolders({m_folder.path(), QStringLiteral("."), QString(), QStringLiteral("sub/..")});
    const bool shown = m_help.helpContext(1);
    // Restored before the checks, since a failing ASSERT leaves the test early and the working
    // directory is shared by the whole process.
    QDir::setCurrent(before);

    EXPECT_FALSE(shown);
    ASSERT_EQ(m_complaints.size(), 1u);
    EXPECT_EQ(m_complaints[0], "Cannot find the kvo11.hlp file.");
}

// Both temporary folders have the same parent, so the second name, taken from the search folder,
// would lead to an existing file. It must be refused for containing a path, just like the absolute
// name. ".." names a folder, and the empty name names nothing.
TEST_F(HelpSystemTest, OnlyABareFileNameIsLookedUp)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(writeFile(elsewhere.filePath(QStringLiteral("kvo11.hlp")), SmallHelpFile));
    for (const QString& name : {elsewhere.filePath(QStringLiteral("kvo11.hlp")),
                                QStringLiteral("../") + QDir(elsewhere.path()).dirName() + QStringLiteral("/kvo11.hlp"),
                                QStringLiteral(".."), QString()}) {
        m_help.setHelpFile(name);
        EXPECT_TRUE(m_help.locateHelpFile().isEmpty()) << name.toStdString();
        EXPECT_FALSE(m_help.helpContext(1)) << name.toStdString();
    }
}

TEST_F(HelpSystemTest, FirstSearchFolderWithTheFileWins)
{
    QTemporaryDir first, second;
    ASSERT_TRUE(writeFile(second.filePath(QStringLiteral("kvo11.hlp")), "[topic 1 Second]\nfrom the second\n"));
    ASSERT_TRUE(writeFile(first.filePath(QStringLiteral("kvo11.hlp")), "[topic 1 First]\nfrom the first\n"));
    QTemporaryDir empty;
    // The empty folder is passed over, and the search stops at the next one. The two files differ
    // in their text, so the window shows which of them was read.
    m_help.setSearchFolders({empty.path(), first.path(), second.path()});
    EXPECT_EQ(m_help.locateHelpFile(), QDir(first.path()).absoluteFilePath(QStringLiteral("kvo11.hlp")));
    ASSERT_TRUE(m_help.helpContext(1));
    EXPECT_TRUE(m_help.window()->toPlainText().contains(QStringLiteral("from the first")));
}

TEST_F(HelpSystemTest, LinkOpensTheLinkedTopic)
{
    writeHelp("[topic 1 One]\nSee [[2|the second]].\n[topic 2 Two]\nThe second topic.\n");
    ASSERT_TRUE(m_help.helpContext(1));
    // Created after topic 1 was shown, so the single signal it counts belongs to the link.
    QSignalSpy shown(&m_help, &HelpSystem::topicShown);
    // Stands in for a mouse click, with the same address that the converter writes for [[2|the
    // second]].
    emit m_help.window()->anchorClicked(QUrl(QStringLiteral("topic:2")));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toInt(), 2);
    EXPECT_TRUE(m_help.window()->toPlainText().contains(QStringLiteral("The second topic.")));
}

TEST(HelpSystemFolders, BesideTheExecutableThenShareThenTheDataFolder)
{
    const QStringList folders = HelpSystem::defaultSearchFolders();
    const QString exeDir = QCoreApplication::applicationDirPath();
    ASSERT_GE(folders.size(), 2);
    EXPECT_EQ(folders[0], exeDir);
    // For a program in /opt/x/bin this is /opt/x/share/korvelo, because cleanPath resolves the
    // "..".
    EXPECT_EQ(folders[1], QDir::cleanPath(exeDir + QStringLiteral("/../share/korvelo")));
    // The lookup passes over relative folders, so a relative default would never be searched.
    for (const QString& folder : folders)
        EXPECT_FALSE(QDir::isRelativePath(folder)) << folder.toStdString();
#ifdef KORVELO_DATADIR
    EXPECT_TRUE(folders.contains(QStringLiteral(KORVELO_DATADIR)));
#endif
}

TEST(ShippedHelpFile, HasTheThreeTopicsTheMenuAsksFor)
{
    // The build puts the help file beside every executable, this one's too.
    HelpSystem help;
    help.setHelpFile(QStringLiteral("kvo11.hlp"));
    std::vector<std::string> complaints;
    help.setComplaintHandler([&](const QString& text) { complaints.push_back(text.toStdString()); });
    ASSERT_FALSE(help.locateHelpFile().isEmpty()) << "kvo11.hlp is not beside the test binary";

    // The words in mentions must appear in the rendered text, so a topic that has a title but lost
    // its content fails too.
    struct Row { int context; const char* title; std::vector<const char*> mentions; };
    const Row rows[] = {
        {1, "Introduction", {"flat", "sharp"}},
        {2, "Program settings", {"Tuning", "String", "Recognition level", "Input level"}},
        {3, "How to use", {"Start", "Stop", "left", "right"}},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(help.helpContext(row.context)) << row.context;
        EXPECT_TRUE(help.window()->windowTitle().contains(QString::fromLatin1(row.title)));
        const QString text = help.window()->toPlainText();
        for (const char* word : row.mentions)
            EXPECT_TRUE(text.contains(QString::fromLatin1(word))) << row.title << ": " << word;
        EXPECT_FALSE(text.contains(QStringLiteral("Control Panel")));
    }
    EXPECT_TRUE(complaints.empty());
}

}  // namespace
