// SPDX-License-Identifier: GPL-3.0-or-later
// The window as laid out after start-up: geometry, texts, states, tab
// stops, form properties and the menu bar.

#include "fixture.h"

#include "core/classic/fftunit.h"
#include "ui/main/controls.h"
#include "ui/main/fonts.h"
#include "ui/main/hints.h"

#include <QAbstractButton>
#include <QAction>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>

#include <algorithm>

namespace korvelo::test {
namespace {

// Tries the label, button and group box casts in turn and gives a null QString for any other
// widget. Qt compares a null and an empty string as equal, so such controls match the "" in the
// table below.
QString textOf(const QWidget* w)
{
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(w))
        return group->title();
    return {};
}

// The answer comes from the focus policy alone, so a disabled control can still count as a tab
// stop: the Stop row has enabled false and tabStop true.
bool isTabStop(const QWidget* w)
{
    // A radio group is judged by its selected button, because the focus goes to that button and
    // not to the frame around it. With nothing selected w becomes null and the group counts as no
    // tab stop.
    if (auto* group = qobject_cast<const TRadioGroup*>(w))
        w = group->selectedButton();
    // The mask is compared with TabFocus itself, so StrongFocus passes because it contains that
    // bit, while ClickFocus and NoFocus do not.
    return w && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// One expected control. Rows that leave out autoSize get false and are held to their exact
// geometry.
struct ControlRow {
    const char* name;
    const char* parent;  // the control it lies in; "" for the client area
    QRect geometry;
    const char* text;
    bool enabled;
    bool tabStop;
    bool autoSize = false;  // grows to its text when the face is wider
};

using LayoutTest = MainWindowTest;

TEST_F(LayoutTest, EveryControlSitsWhereTheLayoutPutsIt)
{
    createWindow();
    // Each geometry is relative to the parent named in the row. Label1 at (8, 16) in GroupBox2 at
    // (16, 232) therefore lies at (24, 248) in the client area.
    const ControlRow rows[] = {
        {"Image1", "", {158, 16, 211, 207}, "", true, false},
        {"Image2", "", {179, 35, 164, 106}, "", true, false},
        {"Level", "", {72, 315, 66, 16}, "Input level :", true, false, true},
        {"Label2", "", {33, 285, 107, 16}, "Recognition level:", true, false, true},
        {"StatusBar1", "", {0, 336, 381, 19}, "", true, false},
        {"GroupBox2", "", {16, 232, 185, 41}, "Tuning type", true, false},
        {"Label1", "GroupBox2", {8, 16, 169, 16}, "Normal", true, false},
        {"Tune", "", {224, 240, 57, 25}, "Start", true, true},
        {"RadioGroup1", "", {16, 16, 121, 201}, "String", true, true},
        {"ProgressBar1", "", {158, 315, 135, 13}, "", true, false},
        {"TrackBar1", "", {150, 279, 150, 34}, "", true, false},
        {"Stop", "", {304, 240, 57, 25}, "Stop", false, true},
    };
    for (const ControlRow& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* w = control(row.name);
        ASSERT_NE(w, nullptr);
        // The first character of "" is the terminating zero, so an empty parent name selects the
        // client area and any other name is looked up as a control.
        QWidget* expectedParent = *row.parent ? control(row.parent) : window->clientArea();
        EXPECT_EQ(w->parentWidget(), expectedParent);
        // An auto-sized label keeps its corner and height, but its width is only a lower bound:
        // Level may be 66 pixels wide or more. The second width check measures the text in the
        // font in use, so a label that kept 66 pixels while its text needed 70 would fail.
        if (row.autoSize) {
            EXPECT_EQ(w->pos(), row.geometry.topLeft());
            EXPECT_EQ(w->height(), row.geometry.height());
            EXPECT_GE(w->width(), row.geometry.width());
            EXPECT_GE(w->width(), w->fontMetrics().horizontalAdvance(textOf(w))) << "text cut";
        } else {
            EXPECT_EQ(w->geometry(), row.geometry);
        }
        EXPECT_EQ(textOf(w), QString::fromLatin1(row.text));
        EXPECT_EQ(w->isEnabled(), row.enabled);
        EXPECT_EQ(isTabStop(w), row.tabStop);
        // Qt reports a widget as visible only when its ancestors are shown too, so this also fails
        // if the window or the parent group is hidden.
        EXPECT_TRUE(w->isVisible());
    }
}

TEST_F(LayoutTest, FormIsFixedCentredAndUnscaled)
{
    createWindow();
    EXPECT_EQ(window->objectName(), QStringLiteral("Main"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("KVO11"));
    // The menu bar is not part of this size. The height ends exactly under the status bar, whose
    // top is 336 and height 19: 336 + 19 = 355.
    EXPECT_EQ(window->clientArea()->size(), QSize(381, 355));
    EXPECT_EQ(window->clientArea()->y(), window->menuBar()->height());
    // Equal minimum and maximum sizes leave the window a single possible size.
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the window must not be resizable";
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // pixelSize() gives -1 for a font that was set in points, so this also checks that the size is
    // fixed in pixels and does not follow the screen's resolution.
    EXPECT_EQ(window->font().pixelSize(), 13);
    EXPECT_EQ(control<QLabel>("Level")->font().pixelSize(), 13);

    const QRect screen = window->screen()->availableGeometry();
    // Centres are whole pixels and QRect rounds them when a side is even, so a correctly centred
    // window can be off by one in either direction.
    const QPoint offset = window->frameGeometry().center() - screen.center();
    EXPECT_LE(std::abs(offset.x()), 1);
    EXPECT_LE(std::abs(offset.y()), 1);
}

TEST_F(LayoutTest, DialIsDrawnUnscaledWithItsWhiteBorderTransparent)
{
    createWindow();
    const QImage client = grabClient(*window);
    // The point lies left of and above Image1, which starts at (158, 16), and right of
    // RadioGroup1, so no control covers it. On a white window a white border could not be told
    // from a transparent one.
    const QRgb background = client.pixel(150, 8);  // bare window
    ASSERT_NE(background, qRgb(255, 255, 255)) << "the check needs a background other than white";
    // Bitmap (0, 0) is the white border, (1, 1) the black frame, (5, 5) the
    // grey body; the picture sits at Image1's top left.
    EXPECT_EQ(client.pixel(158, 16), background);
    // Image1 is 211 by 207, larger than the picture. Stretching the bitmap to fill it would move
    // the far corner, so the border at (205, 198) and the frame at (204, 197) together show that
    // it is drawn at its own size.
    EXPECT_EQ(client.pixel(158 + 205, 16 + 198), background);
    EXPECT_EQ(client.pixel(158 + 1, 16 + 1), qRgb(0, 0, 0));
    EXPECT_EQ(client.pixel(158 + 5, 16 + 5), qRgb(107, 115, 107));
    EXPECT_EQ(client.pixel(158 + 204, 16 + 197), qRgb(0, 0, 0));
}

TEST_F(LayoutTest, StartValuesOfTheControls)
{
    createWindow();
    auto* slider = control<QSlider>("TrackBar1");
    // Slider and level bar share the range 200 to 2000, so a position on one corresponds to the
    // same value on the other.
    EXPECT_EQ(slider->minimum(), 200);
    EXPECT_EQ(slider->maximum(), 2000);
    EXPECT_EQ(slider->value(), 450);
    EXPECT_EQ(slider->pageStep(), 100);
    EXPECT_EQ(slider->singleStep(), 20);
    EXPECT_EQ(slider->tickPosition(), QSlider::NoTicks);
    EXPECT_EQ(slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(slider->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(fft().Threshold, 400) << "the threshold differs from the slider until it is moved";
    EXPECT_EQ(fft().BlockLength, 128);

    auto* bar = control<QProgressBar>("ProgressBar1");
    EXPECT_EQ(bar->minimum(), 200);
    EXPECT_EQ(bar->maximum(), 2000);
    // A QProgressBar that has been reset holds a value under its minimum, which Qt keeps apart
    // from progress at the minimum itself. A bar standing at 200 would fail here.
    EXPECT_LT(bar->value(), bar->minimum()) << "the level bar starts empty";

    auto* strings = control<TRadioGroup>("RadioGroup1");
    // The count is asserted first because the loop below reads items 0 to 5.
    ASSERT_EQ(strings->count(), 6);
    const char* captions[] = {"String 1 (E)", "String 2 (A)", "String 3 (D)",
                              "String 4 (G)", "String 5 (H)", "String 6 (E)"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(strings->item(i), QString::fromLatin1(captions[i]));
    EXPECT_EQ(strings->itemIndex(), 0);

    auto* status = control<TStatusBar>("StatusBar1");
    ASSERT_EQ(status->panelCount(), 2);
    EXPECT_EQ(status->panel(0)->geometry().left(), 0);
    EXPECT_EQ(status->panel(1)->geometry().left(), 140);
    // QRect::right() is left + width - 1, so right + 1 - left is the panel's width. With left 140
    // and width 118 this gives 257 + 1 - 140 + 2 = 120, two pixels more than the widget covers.
    EXPECT_EQ(status->panel(1)->geometry().right() + 1 - status->panel(1)->geometry().left() + 2, 120);
    EXPECT_EQ(status->panelText(0), QStringLiteral("Press Start to begin."));
    EXPECT_EQ(status->panelText(1), QString());
}

TEST_F(LayoutTest, WithANarrowFaceInstalledTheLabelsKeepTheirLayoutWidths)
{
    // A face of about the named one's widths is chosen before the default
    // sans-serif, so the labels need not grow into the slider beside them.
    const QStringList installed = QFontDatabase::families();
    // Held once: begin() and end() must belong to the same list.
    const QStringList faces = sansSerifFamilies();
    // One installed family out of the list is enough. Case is ignored since font names may differ
    // in capitals between systems.
    const bool standIn = std::any_of(faces.begin(), faces.end(),
                                     [&](const QString& f) { return installed.contains(f, Qt::CaseInsensitive); });
    // The font is part of what the program needs (scripts/install-deps.sh
    // installs it), so its absence is a fault of the machine, not a skip.
    ASSERT_TRUE(standIn) << "none of " << faces.join(QStringLiteral(", ")).toStdString()
                         << " is installed (Debian package fonts-liberation2)";
    createWindow();
    // family() returns the name that was requested, so this checks which face the program chose;
    // the exact label sizes below check how wide its text really comes out.
    EXPECT_TRUE(sansSerifFamilies().contains(window->font().family(), Qt::CaseInsensitive))
        << window->font().family().toStdString();
    // Exact here, although the layout test above lets these two labels grow: with a suitable face
    // installed they have no reason to.
    EXPECT_EQ(control<QLabel>("Label2")->geometry(), QRect(33, 285, 107, 16));
    EXPECT_EQ(control<QLabel>("Level")->geometry(), QRect(72, 315, 66, 16));
    // Label2 ends at 33 + 107 - 1 = 139 and the slider starts at 150.
    EXPECT_LE(control<QLabel>("Label2")->geometry().right(), control<QSlider>("TrackBar1")->geometry().left());
}

TEST_F(LayoutTest, GroupCaptionsSitOnTheFrameLine)
{
    // A caption set above the frame pushes the frame's top line down into
    // the box's contents; it belongs level with the caption's text.
    createWindow();
    for (const char* name : {"GroupBox2", "RadioGroup1"}) {
        SCOPED_TRACE(name);
        auto* box = control<QGroupBox>(name);
        ASSERT_NE(box, nullptr);
        // In RGB32 every pixel is opaque, as is the value of QColor::rgb(), so the two can be
        // compared directly without alpha making them differ.
        const QImage face = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb background = box->palette().color(QPalette::Window).rgb();
        // Right of the caption the frame's top line is the first thing that
        // differs from the window's background on the way down.
        const int x = face.width() - 12;
        // Stays -1 if the column holds nothing but background, and the check for a value above 0
        // then fails as well.
        int frameTop = -1;
        for (int y = 0; y < face.height() && frameTop < 0; ++y)
            if (face.pixel(x, y) != background)
                frameTop = y;
        const int captionHeight = box->fontMetrics().height();
        // A line in row 0 would mean the frame starts above the caption's middle, at the very top
        // of the box. With a caption 16 pixels high, rows 1 to 15 pass.
        EXPECT_GT(frameTop, 0);
        EXPECT_LT(frameTop, captionHeight) << "the frame starts below the caption";
    }
}

TEST_F(LayoutTest, TabOrderAndFirstFocus)
{
    createWindow();
    // setFocus() and the Tab key move the real keyboard focus only within an active window, so the
    // window is activated before any focus check.
    QApplication::setActiveWindow(window.get());
    settle();
    EXPECT_EQ(window->focusWidget(), window->tune()) << "the first tab stop takes the focus";

    // The focus chain runs through the controls that can take the focus in
    // the layout's tab order (the group box and the level bar take none).
    const char* order[] = {"Tune", "RadioGroup1", "TrackBar1", "Stop"};
    QStringList seen;
    QWidget* w = window->tune();
    // The focus chain is a ring, so the walk needs a bound: it ends when four names are found or
    // after 64 steps. A missing control then shows up as a short list and not as an endless loop.
    for (int guard = 0; guard < 64 && seen.size() < 4; ++guard, w = w->nextInFocusChain()) {
        QWidget* top = w;
        // The chain holds the radio buttons one by one. Each is counted as its group, and the
        // contains() test below records that group once, at its first button.
        if (qobject_cast<QRadioButton*>(w))
            top = w->parentWidget();
        const QString name = top->objectName();
        for (const char* o : order)
            if (name == QLatin1String(o) && !seen.contains(name))
                seen << name;
    }
    QStringList expected;
    for (const char* o : order)
        expected << QLatin1String(o);
    // Comparing whole lists checks order and completeness together.
    EXPECT_EQ(seen, expected);

    // Tab from Start lands on the selected string, wherever it is.
    auto* strings = window->radioGroup1();
    // Index 3 is neither the first button nor the start value, so landing on it shows that Tab
    // follows the selection.
    strings->setItemIndex(3);
    window->tune()->setFocus();
    QTest::keyClick(window->tune(), Qt::Key_Tab);
    EXPECT_EQ(window->focusWidget(), strings->button(3));
    // The slider is no tab stop: the next stop is Stop, when enabled.
    window->stop()->setEnabled(true);
    // Qt skips disabled widgets when tabbing and Stop starts out disabled, which is why it was
    // enabled first.
    QTest::keyClick(strings->button(3), Qt::Key_Tab);
    EXPECT_EQ(window->focusWidget(), window->stop());
}

// One expected menu entry. The rows stand in menu order, and their position in the table is what
// the test checks the order by.
struct MenuRow {
    const char* menu;
    const char* item;  // object name; "-" for the separator
    const char* caption;
    // Compared character for character, with the leading '|' where there is one; the Dmod row has
    // none.
    const char* hint;
    bool checkable;
};

TEST_F(LayoutTest, MenusInOrderWithCaptionsHintsAndCheckMarks)
{
    createWindow();
    const MenuRow rows[] = {
        {"Program1", "Exit1", "Exit", "|Exit The Program", false},
        {"Tuning", "Normal1", "Normal", "|E A D G B E", true},
        {"Tuning", "up1", "All up by one half note", "|F A# D# G# C F", true},
        {"Tuning", "b1", "All down by one half note", "|Eb Ab Db Gb A# Eb", true},
        {"Tuning", "b2", "All down by two half notes", "|D G C F A D", true},
        {"Tuning", "Db", "Dropped D", "|D A D G B E", true},
        {"Tuning", "D", "D major", "|D A D F# A D", true},
        {"Tuning", "Dm", "D minor", "|D A D F A D", true},
        {"Tuning", "Dmod", "D modal", "D A D G A D", true},
        {"Tuning", "C", "C major", "|C G C G C E", true},
        {"Tuning", "G", "G major", "|D G D G B D", true},
        {"Tuning", "A", "A major", "|E A C# E A E", true},
        {"Help1", "Introduction1", "Introduction", "", false},
        {"Help1", "Programsettings1", "Program settings", "", false},
        {"Help1", "HowtouseKVO1", "How to use KVO ?", "", false},
        {"Help1", "N1", "", "", false},
        {"Help1", "About1", "About", "", false},
    };

    const QList<QMenu*> menus = window->menus();
    // Asserted, since the lines below index menus 0 to 2.
    ASSERT_EQ(menus.size(), 3);
    for (QMenu* menu : menus)
        EXPECT_FALSE(menu->toolTipsVisible()) << "hints go to the status bar only";
    EXPECT_EQ(menus[0]->objectName(), QStringLiteral("Program1"));
    EXPECT_EQ(menus[0]->title(), QStringLiteral("Program"));
    EXPECT_EQ(menus[1]->objectName(), QStringLiteral("Tuning"));
    EXPECT_EQ(menus[1]->title(), QStringLiteral("Tuning"));
    EXPECT_EQ(menus[2]->objectName(), QStringLiteral("Help1"));
    EXPECT_EQ(menus[2]->title(), QStringLiteral("Help"));

    // All menus are flattened into one list of menu name and action, menu after menu. An entry
    // that sits in the wrong menu or place then differs from the row with the same index.
    QList<QPair<QString, QAction*>> actual;
    for (QMenu* menu : menus)
        for (QAction* a : menu->actions())
            actual.append({menu->objectName(), a});
    // Must hold before the loop, which uses one index for both lists. The table has 1 + 11 + 5 =
    // 17 rows, the separator included, because Qt counts it among a menu's actions.
    ASSERT_EQ(actual.size(), static_cast<qsizetype>(std::size(rows)));
    for (qsizetype i = 0; i < actual.size(); ++i) {
        const MenuRow& row = rows[i];
        SCOPED_TRACE(row.item);
        QAction* a = actual[i].second;
        EXPECT_EQ(actual[i].first, QLatin1String(row.menu));
        EXPECT_EQ(a->objectName(), QLatin1String(row.item));
        EXPECT_EQ(a->text(), QLatin1String(row.caption));
        EXPECT_EQ(hintOf(a), QLatin1String(row.hint));
        EXPECT_EQ(a->isCheckable(), row.checkable);
        // Checked on every row, so it proves both that Normal1 is ticked and that no second tuning
        // is.
        EXPECT_EQ(a->isChecked(), QLatin1String(row.item) == QLatin1String("Normal1"));
        // The separator is recognised by its object name N1.
        EXPECT_EQ(a->isSeparator(), QLatin1String(row.item) == QLatin1String("N1"));
    }
}

}  // namespace
}  // namespace korvelo::test
