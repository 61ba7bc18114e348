// SPDX-License-Identifier: GPL-3.0-or-later
// The shared layout tables: what both windows are built from.

#include "core/classic/formlayout.h"
#include "core/classic/tunings.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

namespace korvelo::layout {
namespace {

// The table is checked against itself: each rectangle is measured against its container, which is
// looked up by name through mainControl, so a parent that is not an entry in the table makes the
// lookup throw.
TEST(FormLayoutTest, ControlsAreUniqueAndInsideTheClientArea)
{
    std::set<std::string> names;
    for (const ControlLayout& c : MainControls) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(names.insert(c.name).second) << "duplicate name";
        // Comparing addresses shows that the lookup returns a reference to the table entry itself
        // and not to a copy.
        EXPECT_EQ(&mainControl(c.name), &c);
        // An empty parent name marks a control placed directly on the window. The first character
        // is read, so the pointer must not be null.
        if (*c.parent) {
            // A contained control lies inside its parent's rectangle.
            const ControlLayout& parent = mainControl(c.parent);
            // A child's rectangle is relative to its parent, so its edges are compared with the
            // parent's width and height, and the parent's own left and top play no part.
            EXPECT_LE(c.rect.right(), parent.rect.width);
            EXPECT_LE(c.rect.bottom(), parent.rect.height);
        } else {
            EXPECT_GE(c.rect.left, 0);
            EXPECT_GE(c.rect.top, 0);
            EXPECT_LE(c.rect.right(), MainClientWidth);
            EXPECT_LE(c.rect.bottom(), MainClientHeight);
        }
    }
    // The controls the windows' tab order runs through (their layout tests
    // check the order itself) are the layout's.
    for (const char* name : {"Tune", "RadioGroup1", "TrackBar1", "GroupBox2", "ProgressBar1", "Stop"})
        EXPECT_NO_THROW(mainControl(name)) << name;
    // An unknown name throws in both tables, so a misspelt control can't pass as an empty layout.
    EXPECT_THROW(mainControl("Image3"), std::out_of_range);
    EXPECT_THROW(aboutControl("Cancel"), std::out_of_range);
}

TEST(FormLayoutTest, StatusPanelsFitTheBar)
{
    const ControlLayout& bar = mainControl("StatusBar1");
    EXPECT_EQ(bar.rect, (Rect{0, 336, 381, 19}));
    EXPECT_LE(StatusPanelWidths[0] + StatusPanelWidths[1], bar.rect.width);
}

TEST(FormLayoutTest, MenuBarHasTheProgramTuningAndHelpMenus)
{
    const auto& menus = mainMenu();
    // ASSERT ends the test on a wrong count, since the lines below index all three menus.
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_STREQ(menus[0].caption, "Program");
    EXPECT_STREQ(menus[1].caption, "Tuning");
    EXPECT_STREQ(menus[2].caption, "Help");

    ASSERT_EQ(menus[0].items.size(), 1u);
    EXPECT_EQ(menus[0].items[0].command, MenuCommand::Exit);
    EXPECT_EQ(menus[0].items[0].hint, "|Exit The Program");

    // Tuning menu: catalogue order by menu position, so tuning 4 is second.
    const auto& tunings = menus[1].items;
    ASSERT_EQ(tunings.size(), static_cast<size_t>(TuningCount));
    // Indexed by menu position and holding tuning numbers. The loop runs to TuningCount, so a new
    // tuning needs its number here too.
    const int expectedNumbers[] = {1, 4, 2, 3, 5, 6, 7, 8, 9, 10, 11};
    for (int i = 0; i < TuningCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tunings[i].command, MenuCommand::Tuning);
        EXPECT_EQ(tunings[i].tuningNumber, expectedNumbers[i]);
        // Numbers start at 1 and the catalogue at 0: menu position 1 holds tuning 4, which is
        // catalogue entry 3.
        const TuningEntry& entry = TuningCatalogue.at(expectedNumbers[i] - 1);
        EXPECT_EQ(tunings[i].caption, entry.caption);
        EXPECT_EQ(tunings[i].hint, entry.hint);
        EXPECT_STREQ(tunings[i].name, entry.itemName);
    }

    // Topic 0 stands for no help topic, as for the separator and About. The helpContext is checked
    // apart from it and is nonzero just for HowtouseKVO1.
    struct Row {
        const char* name;
        const char* caption;
        MenuCommand command;
        int topic;
        int helpContext;
    };
    const Row help[] = {
        {"Introduction1", "Introduction", MenuCommand::Introduction, 1, 0},
        {"Programsettings1", "Program settings", MenuCommand::ProgramSettings, 2, 0},
        {"HowtouseKVO1", "How to use KVO ?", MenuCommand::HowToUse, 3, 3},
        {"N1", "-", MenuCommand::Separator, 0, 0},
        {"About1", "About", MenuCommand::About, 0, 0},
    };
    ASSERT_EQ(menus[2].items.size(), std::size(help));
    for (size_t i = 0; i < std::size(help); ++i) {
        SCOPED_TRACE(help[i].name);
        const MenuItemLayout& item = menus[2].items[i];
        EXPECT_STREQ(item.name, help[i].name);
        EXPECT_EQ(item.caption, help[i].caption);
        EXPECT_EQ(item.command, help[i].command);
        EXPECT_EQ(item.topic, help[i].topic);
        EXPECT_EQ(item.helpContext, help[i].helpContext);
        EXPECT_EQ(item.hint, "");
    }
}

TEST(FormLayoutTest, AboutBoxScalesRoundedToNearest)
{
    // Sizes are laid out for 120 pixels per inch, so the result is value * ppi / 120 to the
    // nearest whole number: 368 * 96 / 120 = 294.4 gives 294.
    struct Row {
        int value;
        int ppi;
        int expected;
    };
    const Row rows[] = {
        {368, 120, 368}, {368, 96, 294},  // 294.4
        {18, 96, 14},                     // 14.4
        {30, 96, 24}, {14, 96, 11},       // 11.2
        {13, 96, 10},                     // 10.4
        {296, 144, 355},                  // 355.2
        {5, 96, 4},                       // 4.0
        {3, 100, 3},                      // 2.5 rounds up
        {368, 0, 368},                    // no resolution known: as laid out
    };
    for (const Row& r : rows)
        EXPECT_EQ(scaleToResolution(r.value, r.ppi), r.expected) << r.value << " at " << r.ppi;
    EXPECT_EQ(scaleToResolution(aboutControl("OKButton").rect, 96), (Rect{109, 198, 74, 24}));
}

TEST(FormLayoutTest, LongHintIsTheTextAfterTheFirstBar)
{
    // A hint without a bar comes back whole, later bars stay in the text, and the blank after the
    // bar in the first row is kept.
    const std::pair<const char*, const char*> rows[] = {
        {"| Start tuning", " Start tuning"},
        {"|Shows the level of the input signal", "Shows the level of the input signal"},
        {"D A D G A D", "D A D G A D"},
        {"short|long|more", "long|more"},
        {"", ""},
        {"|", ""},
    };
    for (const auto& [hint, expected] : rows)
        EXPECT_EQ(longHint(hint), expected) << hint;
}

// One column below the caption line; the height left over by whole rows is
// split above and below.
TEST(FormLayoutTest, RadioItemsShareTheGroupsHeightBelowTheCaption)
{
    struct Row {
        int width, height, count, textHeight;
        Rect first, last;
    };
    // The items share height - textHeight - 5: with 201 and 13 that is 183, six rows of 30 and 3
    // over. Half of the 3, rounded down, goes above, so the first top is 13 + 1 + 1 = 15 and the
    // last is 15 + 5 * 30 = 165. The width is the group's less 10.
    const Row rows[] = {
        {121, 201, 6, 16, {8, 17, 111, 30}, {8, 167, 111, 30}},  // 180 = 6 x 30
        {121, 201, 6, 15, {8, 16, 111, 30}, {8, 166, 111, 30}},  // 181: one left over
        {121, 201, 6, 13, {8, 15, 111, 30}, {8, 165, 111, 30}},  // 183: three, one above
        {100, 50, 1, 15, {8, 16, 90, 30}, {8, 16, 90, 30}},
    };
    for (const Row& r : rows) {
        const std::vector<Rect> rects = radioItemRects(r.width, r.height, r.count, r.textHeight);
        ASSERT_EQ(rects.size(), static_cast<std::size_t>(r.count));
        EXPECT_EQ(rects.front(), r.first) << r.textHeight;
        EXPECT_EQ(rects.back(), r.last) << r.textHeight;
    }
    EXPECT_TRUE(radioItemRects(121, 201, 0, 15).empty());
}

}  // namespace
}  // namespace korvelo::layout
