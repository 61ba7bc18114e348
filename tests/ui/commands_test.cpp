// SPDX-License-Identifier: GPL-3.0-or-later
// Menu commands: tuning choice, About boxes, help topics.

#include "fixture.h"

#include "core/classic/tunings.h"
#include "ui/about/aboutbox.h"
#include "ui/help/helpsystem.h"
#include "ui/main/application.h"
#include "ui/main/controls.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace korvelo::test {
namespace {

using CommandsTest = MainWindowTest;

// Drives the main window through its menu actions and checks what each one changes: the tuning
// state and its labels, the About boxes that exist, or the help topic asked for. Actions are found
// by object name and triggered directly, mostly without opening a menu. The help tests add a
// temporary folder as the search path and collect the help system's complaints in a list, so a
// test decides whether the help file is found by copying it there or not.
struct TuningRow {
    const char* item;
    int number;
    const char* typeText;
    // String 1 comes first; the note at index k is expected in the radio button for string k + 1.
    const char* notes[6];
};

TEST_F(CommandsTest, ChoosingATuningWhileString4IsSelected)
{
    createWindow();
    const TuningRow rows[] = {
        {"Dmod", 8, "D modal", {"D", "A", "D", "G", "A", "D"}},
        {"up1", 4, "All up by one halftone", {"F", "A#", "D#", "G#", "C", "F"}},
        {"b1", 2, "All down by one halftone", {"Eb", "Ab", "Db", "Gb", "A#", "Eb"}},
        {"Db", 5, "Dropped D", {"D", "A", "D", "G", "B", "E"}},
        {"Db", 5, "Dropped D", {"D", "A", "D", "G", "B", "E"}},  // again: all steps repeat
        {"Normal1", 1, "Normal", {"E", "A", "D", "G", "H", "E"}},
    };
    TRadioGroup* strings = window->radioGroup1();
    for (const TuningRow& row : rows) {
        SCOPED_TRACE(row.item);
        // Index 3 is string 4. It is selected again for every row, so the later check for index 0
        // proves that each choice resets the selection, including the repeated one.
        strings->setItemIndex(3);
        window->menuItem(QLatin1String(row.item))->trigger();
        EXPECT_EQ(window->form().TuningIndex, row.number);
        EXPECT_EQ(strings->itemIndex(), 0);
        EXPECT_EQ(strings->count(), 6);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(strings->item(k), QStringLiteral("String %1 (%2)").arg(k + 1).arg(QLatin1String(row.notes[k])));
        EXPECT_EQ(window->label1()->text(), QLatin1String(row.typeText));
        int checked = 0;
        // Counts the ticks over the whole tuning menu; together with the check on the chosen item,
        // a total of one proves that the previous tick was removed.
        for (QAction* a : window->menus().at(1)->actions())
            checked += a->isChecked() ? 1 : 0;
        EXPECT_EQ(checked, 1);
        EXPECT_TRUE(window->menuItem(QLatin1String(row.item))->isChecked());
    }
}

TEST_F(CommandsTest, EachAboutClickBuildsOneMoreBox)
{
    createWindow();
    ASSERT_TRUE(aboutBoxes().isEmpty());
    for (int i = 0; i < 3; ++i)
        window->menuItem(QStringLiteral("About1"))->trigger();
    settle();
    const QList<TAboutBox*> boxes = aboutBoxes();
    ASSERT_EQ(boxes.size(), 3);
    for (TAboutBox* box : boxes) {
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(box->isModal());
        EXPECT_EQ(box->parentWidget(), nullptr) << "owned by the application, not the window";
    }
    // OK on the middle one hides that one only; the instance stays.
    QPushButton* ok = nullptr;
    // The button is looked up by its caption, so this works without knowing its object name.
    for (QPushButton* b : boxes[1]->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("OK"))
            ok = b;
    ASSERT_NE(ok, nullptr);
    ok->click();
    settle();
    EXPECT_TRUE(boxes[0]->isVisible());
    EXPECT_FALSE(boxes[1]->isVisible());
    EXPECT_TRUE(boxes[2]->isVisible());
    // The hidden box still counts, so dismissing a box does not reduce the number of instances.
    EXPECT_EQ(aboutBoxes().size(), 3);
    // The tuner goes on meanwhile.
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->tune()->isEnabled());
}

class HelpTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The window must exist before the handler is set, because the help system is reached
        // through it.
        createWindow();
        ASSERT_TRUE(folder.isValid());
        // Complaints are recorded in the list, where the tests can count them.
        window->helpSystem()->setComplaintHandler([this](const QString& text) { complaints << text; });
    }
    QTemporaryDir folder;
    QStringList complaints;
};

TEST_F(HelpTest, CommandsOpenTheirTopicsWhenTheFileIsThere)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVELO_TEST_HELP_FILE), folder.filePath(QStringLiteral("kvo11.hlp"))));
    window->helpSystem()->setSearchFolders({folder.path()});
    EXPECT_EQ(window->helpSystem()->helpFile(), QStringLiteral("kvo11.hlp"));

    QSignalSpy shown(window->helpSystem(), &HelpSystem::topicShown);
    const struct {
        const char* item;
        int context;
    } rows[] = {{"Introduction1", 1}, {"Programsettings1", 2}, {"HowtouseKVO1", 3}};
    for (const auto& row : rows) {
        window->menuItem(QLatin1String(row.item))->trigger();
        ASSERT_FALSE(shown.isEmpty()) << row.item;
        // takeLast also removes the record, so with one signal per command the next isEmpty check
        // cannot be satisfied by an older signal.
        EXPECT_EQ(shown.takeLast().at(0).toInt(), row.context) << row.item;
    }
    EXPECT_TRUE(complaints.isEmpty());

    // F1 while "How to use KVO ?" is highlighted opens topic 3.
    QMenu* help = window->menus().at(2);
    // popup returns at once, unlike exec, so the test can go on to highlight an item and send the
    // key while the menu is open.
    help->popup(window->mapToGlobal(QPoint(40, 10)));
    settle();
    help->setActiveAction(window->menuItem(QStringLiteral("HowtouseKVO1")));
    QTest::keyClick(help, Qt::Key_F1);
    settle();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.takeLast().at(0).toInt(), 3);
}

TEST_F(HelpTest, WithoutTheFileTheHelpSystemComplainsAndTheProgramGoesOn)
{
    // Nothing has been copied into the folder, so the search fails for all three commands and each
    // must produce one complaint.
    window->helpSystem()->setSearchFolders({folder.path()});
    for (const char* item : {"Introduction1", "Programsettings1", "HowtouseKVO1"})
        window->menuItem(QLatin1String(item))->trigger();
    EXPECT_EQ(complaints.size(), 3);
    EXPECT_TRUE(messages.isEmpty()) << "the complaint is the help system's, not an error";
    EXPECT_TRUE(window->isVisible());
    // Starting the tuner after the failed help calls shows that the capture cycle still works.
    window->form().TuneClick();
    EXPECT_EQ(window->statusBar1()->panelText(0), QStringLiteral("Listening..."));
}

}  // namespace
}  // namespace korvelo::test
