// SPDX-License-Identifier: GPL-3.0-or-later
// Hints reach status panel 1 only: the long part of the hint of the
// control under the pointer (or of an enclosing one) or of the highlighted
// menu item, empty elsewhere; no tooltip ever opens.

#include "fixture.h"

#include "ui/main/controls.h"
#include "ui/main/hints.h"

#include <QAction>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

namespace korvelo::test {
namespace {

// Follows hints from their raw text to the status bar. GetLongHint is tested on strings alone:
// only the first bar splits, so "short|long|more" gives "long|more", and a leading space is kept.
// The HintFlowTest cases work on a live window: they move the pointer or highlight a menu item,
// call settle so that the queued hint change runs, and then read panel 1.
TEST(GetLongHint, TextAfterTheFirstBarOrTheWholeText)
{
    const struct {
        const char* hint;
        const char* longPart;
    } rows[] = {
        {"| Start tuning", " Start tuning"},
        {"|Exit The Program", "Exit The Program"},
        {"D A D G A D", "D A D G A D"},
        {"short|long|more", "long|more"},
        {"", ""},
        {"|", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(GetLongHint(QString::fromLatin1(row.hint)), QString::fromLatin1(row.longPart))
            << row.hint;
}

class HintFlowTest : public MainWindowTest {
protected:
    // The base has to run first, as createWindow needs the fake backends that it selects.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        createWindow();
    }

    QString panel1() const { return window->statusBar1()->panelText(1); }

    // The default (-1, -1) lies outside the widget and stands for its centre.
    void pointAt(QWidget* w, QPoint at = {-1, -1})
    {
        QTest::mouseMove(w, at == QPoint(-1, -1) ? w->rect().center() : at);
        settle();
    }
};

TEST_F(HintFlowTest, ControlUnderThePointer)
{
    const struct {
        const char* control;
        const char* panel;
    } rows[] = {
        {"Tune", " Start tuning"},
        {"ProgressBar1", "Shows the level of the input signal"},
        {"Label1", " Shows the current tuning type"},  // from its group box
        {"TrackBar1", " Set the recognition level"},
        {"Level", ""},
        {"Stop", " Finish Tuning"},
        {"Label2", ""},
        {"Image1", " Frequency display"},
    };
    // The rows share one window, so their order matters: "Level" follows "TrackBar1" and shows
    // that an earlier hint is cleared and does not linger.
    for (const auto& row : rows) {
        pointAt(control(row.control));
        EXPECT_EQ(panel1(), QString::fromLatin1(row.panel)) << row.control;
    }
    // A string's button gives the group's hint.
    pointAt(window->radioGroup1()->button(2));
    EXPECT_EQ(panel1(), QStringLiteral(" Select a string to tune"));
}

TEST_F(HintFlowTest, MovingBetweenControlsWithTheSameHintReportsNoChange)
{
    // Over Image1 outside Image2, then into Image2.
    pointAt(window->image1(), {5, 190});
    ASSERT_EQ(panel1(), QStringLiteral(" Frequency display"));
    // Created once the first hint is in place, so that only the move into Image2 is counted.
    QSignalSpy changes(window->hintTracker(), &HintTracker::hintChanged);
    pointAt(window->image2());
    EXPECT_EQ(panel1(), QStringLiteral(" Frequency display"));
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(HintFlowTest, HighlightedMenuItem)
{
    QMenu* tuning = window->menus().at(1);
    QMenu* program = window->menus().at(0);
    const struct {
        QMenu* menu;
        const char* item;
        const char* panel;
    } rows[] = {
        {tuning, "Normal1", "E A D G B E"},
        {tuning, "Dmod", "D A D G A D"},
        {tuning, "up1", "F A# D# G# C F"},
        {program, "Exit1", "Exit The Program"},
        {window->menus().at(2), "About1", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.item);
        // This empties the panel, so any text that appears later must come from the menu.
        pointAt(control("Level"));  // a control without a hint
        row.menu->popup(window->mapToGlobal(QPoint(10, 10)));
        settle();
        EXPECT_EQ(panel1(), QString()) << "no item highlighted yet";
        // Highlights the item without triggering it, which is why Exit1 can be among the rows.
        row.menu->setActiveAction(window->menuItem(QLatin1String(row.item)));
        settle();
        EXPECT_EQ(panel1(), QString::fromLatin1(row.panel));
        row.menu->hide();
        settle();
        EXPECT_EQ(panel1(), QString()) << "the closed menu highlights nothing";
    }
}

TEST_F(HintFlowTest, NoTooltipEverOpens)
{
    QWidget* tune = window->tune();
    EXPECT_TRUE(tune->toolTip().isEmpty());
    // Sent directly, the event requests a tooltip at once, without waiting for the hover delay.
    QHelpEvent help(QEvent::ToolTip, tune->rect().center(), tune->mapToGlobal(tune->rect().center()));
    QCoreApplication::sendEvent(tune, &help);
    settle();
    EXPECT_FALSE(QToolTip::isVisible());
}

}  // namespace
}  // namespace korvelo::test
