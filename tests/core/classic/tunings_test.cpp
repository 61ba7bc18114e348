// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/classic/tunings.h"
#include "core/classic/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace korvelo {
namespace {

// The catalogue as a user meets it, written out by hand and apart from the table under test, so a
// slip in one shows against the other.
struct CatalogueRow {
    std::int32_t number;
    int menuPosition;
    std::string itemName, handlerName, caption, hint, typeText;
    std::array<std::string, 6> notes;
    std::array<double, 6> freqs;  // to four decimals
};

// Rows stand in the order of tuning numbers, so tuning n is at index n - 1, and other tests rely
// on that. Menu positions follow another order. Texts are compared as written: Normal calls its
// fifth string H where Dropped D has B, both at 246.94 Hz, and the hint of tuning 8 has no leading
// bar.
const std::vector<CatalogueRow>& expectedCatalogue()
{
    static const std::vector<CatalogueRow> rows = {
        {1, 1, "Normal1", "Normal1Click", "Normal", "|E A D G B E", "Normal",
         {"E", "A", "D", "G", "H", "E"}, {82.36, 110.0, 146.83, 196.0, 246.94, 329.62}},
        {2, 3, "b1", "b1Click", "All down by one half note", "|Eb Ab Db Gb A# Eb",
         "All down by one halftone", {"Eb", "Ab", "Db", "Gb", "A#", "Eb"},
         {77.7348, 103.8226, 138.5842, 184.9929, 233.0722, 311.1090}},
        {3, 4, "b2", "b2Click", "All down by two half notes", "|D G C F A D",
         "All down by two halftones", {"D", "G", "C", "F", "A", "D"},
         {73.3693, 97.9920, 130.8015, 174.6040, 219.9832, 293.6376}},
        {4, 2, "up1", "up1Click", "All up by one half note", "|F A# D# G# C F",
         "All up by one halftone", {"F", "A#", "D#", "G#", "C", "F"},
         {87.2604, 116.5450, 155.5664, 207.6620, 261.6329, 349.2324}},
        {5, 5, "Db", "DbClick", "Dropped D", "|D A D G B E", "Dropped D",
         {"D", "A", "D", "G", "B", "E"}, {73.3693, 110.0, 146.83, 196.0, 246.94, 329.62}},
        {6, 6, "D", "DClick", "D major", "|D A D F# A D", "D major",
         {"D", "A", "D", "F#", "A", "D"}, {73.3693, 110.0, 146.83, 184.9929, 219.9832, 293.6376}},
        {7, 7, "Dm", "DmClick", "D minor", "|D A D F A D", "D minor",
         {"D", "A", "D", "F", "A", "D"}, {73.3693, 110.0, 146.83, 174.6040, 219.9832, 293.6376}},
        {8, 8, "Dmod", "DmodClick", "D modal", "D A D G A D", "D modal",
         {"D", "A", "D", "G", "A", "D"}, {73.3693, 110.0, 146.83, 196.0, 219.9832, 293.6376}},
        {9, 9, "C", "CClick", "C major", "|C G C G C E", "C major",
         {"C", "G", "C", "G", "C", "E"}, {65.3601, 97.9920, 130.8015, 196.0, 261.6329, 329.62}},
        {10, 10, "G", "GClick", "G major", "|D G D G B D", "G major",
         {"D", "G", "D", "G", "B", "D"}, {73.3693, 97.9920, 146.83, 196.0, 246.94, 293.6376}},
        {11, 11, "A", "AClick", "A major", "|E A C# E A E", "A major",
         {"E", "A", "C#", "E", "A", "E"}, {82.36, 110.0, 138.5842, 164.7985, 219.9832, 329.62}},
    };
    return rows;
}

TEST(Tunings, CatalogueRows)
{
    const auto& rows = expectedCatalogue();
    // An ASSERT, because the loop uses one index for both tables and a shorter catalogue would be
    // read past its end.
    ASSERT_EQ(rows.size(), TuningCatalogue.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CatalogueRow& want = rows[i];
        const TuningEntry& got = TuningCatalogue[i];
        SCOPED_TRACE("tuning " + std::to_string(want.number));
        EXPECT_EQ(got.number, want.number);
        EXPECT_EQ(got.menuPosition, want.menuPosition);
        EXPECT_EQ(got.itemName, want.itemName);
        EXPECT_EQ(got.handlerName, want.handlerName);
        EXPECT_EQ(got.caption, want.caption);
        EXPECT_EQ(got.hint, want.hint);
        EXPECT_EQ(got.typeText, want.typeText);
        for (std::size_t s = 0; s < 6; ++s) {
            EXPECT_EQ(got.notes[s], want.notes[s]) << "string " << s + 1;
            // The stored notes count from 0 and the lookup counts strings from 1, so index s
            // belongs to string s + 1.
            EXPECT_EQ(TuningNote(want.number, static_cast<std::int32_t>(s + 1)), want.notes[s])
                << "lookup of string " << s + 1;
        }
    }
}

TEST(Tunings, MenuOrderDiffersFromNumbers)
{
    // The number found at each position: tuning 4 stands second in the menu, which moves 2 and 3
    // one place down. From position 5 on, the two agree.
    const std::int32_t numberAt[] = {1, 4, 2, 3, 5, 6, 7, 8, 9, 10, 11};
    for (int position = 1; position <= 11; ++position)
        EXPECT_EQ(tuningAtMenuPosition(position).number, numberAt[position - 1]) << position;
    for (const int bad : {0, 12, -1})
        EXPECT_THROW(tuningAtMenuPosition(bad), RangeError) << bad;
}

TEST(Tunings, FrequenciesMatchTheTableToFourDecimals)
{
    const auto& rows = expectedCatalogue();
    for (const CatalogueRow& row : rows)
        for (std::int32_t s = 1; s <= 6; ++s)
            EXPECT_NEAR(TuningFreqs(row.number, s), row.freqs[static_cast<std::size_t>(s - 1)], 0.00005)
                << "tuning " << row.number << " string " << s;
}

// The stored table, the double-precision rule and the single nearest to the
// exact product must be the same 66 numbers.
TEST(Tunings, FrequenciesAreTheRule)
{
    for (std::int32_t t = 1; t <= TuningCount; ++t) {
        for (std::int32_t s = 1; s <= StringCount; ++s) {
            const float stored = TuningFreqs(t, s);
            EXPECT_EQ(stored, TuningFreqByRule(t, s)) << t << "/" << s;
            // The rule is the normal frequency times 1.0595 for each half note up, divided by it
            // for each one down. Tuning 4, string 1 is 82.36 * 1.0595 = 87.2604; tuning 5, string
            // 1 is 82.36 / 1.0595^2 = 73.3693.
            const Extended exact = static_cast<Extended>(NormalFreqs[static_cast<std::size_t>(s - 1)])
                * std::pow(1.0595L, static_cast<Extended>(TuningHalfNotes(t, s)));
            // The product is rounded to single once, at the end; rounding in between could shift
            // the last bit and break the exact comparison.
            const float nearest = static_cast<float>(exact);
            EXPECT_EQ(stored, nearest) << t << "/" << s;
        }
    }
}

TEST(Tunings, HalfNotesFromNormal)
{
    // Rows are tunings 1 to 11, columns strings 1 to 6, and negative numbers are lower. For
    // example, string 1 of tuning 9 is -4: 82.36 / 1.0595^4 is the 65.3601 of the catalogue.
    const int expected[11][6] = {
        {0, 0, 0, 0, 0, 0},       {-1, -1, -1, -1, -1, -1}, {-2, -2, -2, -2, -2, -2},
        {1, 1, 1, 1, 1, 1},       {-2, 0, 0, 0, 0, 0},      {-2, 0, 0, -1, -2, -2},
        {-2, 0, 0, -2, -2, -2},   {-2, 0, 0, 0, -2, -2},    {-4, -2, -2, 0, 1, 0},
        {-2, -2, 0, 0, 0, -2},    {0, 0, -1, -3, -2, 0},
    };
    for (std::int32_t t = 1; t <= 11; ++t)
        for (std::int32_t s = 1; s <= 6; ++s)
            EXPECT_EQ(TuningHalfNotes(t, s), expected[t - 1][s - 1]) << t << "/" << s;
}

TEST(Tunings, ReferenceLookups)
{
    // Compared exactly: nine significant digits are enough to name one single-precision value.
    const struct { std::int32_t tuning, string; float hz; } rows[] = {
        {1, 1, 82.36f}, {5, 1, 73.3693085f}, {11, 4, 164.798477f}, {4, 1, 87.2604218f},
        {1, 6, 329.62f}, {9, 1, 65.3600693f},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TuningFreqs(row.tuning, row.string), row.hz) << row.tuning << "/" << row.string;
}

TEST(Tunings, LookupOutsideTheTableRaisesRangeError)
{
    // Tuning and string must be checked separately. In a flat table of six per tuning, {1, 7}
    // would fall on string 1 of tuning 2 and return a wrong value without an error.
    const struct { std::int32_t tuning, string; } rows[] = {
        {0, 1}, {12, 1}, {-1, 3}, {1, 0}, {1, 7}, {11, 7}, {0, 0}, {12, 7},
    };
    for (const auto& row : rows) {
        EXPECT_THROW(TuningFreqs(row.tuning, row.string), RangeError) << row.tuning << "/" << row.string;
        EXPECT_THROW(TuningHalfNotes(row.tuning, row.string), RangeError);
        EXPECT_THROW(TuningNote(row.tuning, row.string), RangeError);
    }
}

// Records every write in order.
class RecordingTuningView final : public TuningView {
public:
    std::vector<std::string> log;
    std::int32_t checked = 0;
    std::string typeText;
    std::int32_t selected = -1;
    // Texts that no tuning produces, so a caption that was not written stands out.
    std::array<std::string, 6> items{"St1", "St2", "St3", "St4", "St5", "St6"};

    void setTuningChecked(std::int32_t n) override
    {
        log.push_back("checked " + std::to_string(n));
        checked = n;
    }
    void setTuningTypeText(const std::string& text) override
    {
        log.push_back("label " + text);
        typeText = text;
    }
    void setSelectedStringIndex(std::int32_t index) override
    {
        log.push_back("select " + std::to_string(index));
        selected = index;
    }
    void setStringItem(int index, const std::string& caption) override
    {
        log.push_back("item " + std::to_string(index) + " " + caption);
        // at() throws on an index outside 0 to 5, so a wrong index fails the test and writes
        // nothing beyond the array.
        items.at(static_cast<std::size_t>(index)) = caption;
    }
};

class SelectTuningTest : public ::testing::TestWithParam<int> {
protected:
    // Starts at 1, so the run for tuning 1 chooses the tuning that is already current and the
    // others change it.
    std::int32_t TuningIndex = 1;
};

TEST_P(SelectTuningTest, FiveStepsInOrderAfterString4WasSelected)
{
    const CatalogueRow& row = expectedCatalogue()[static_cast<std::size_t>(GetParam() - 1)];
    RecordingTuningView view;
    // Any index but 0 will do: the selection has to move for the last check to mean something.
    view.selected = 3;  // string 4
    selectTuning(view, TuningIndex, row.number);

    EXPECT_EQ(TuningIndex, row.number);
    // The order is part of the test: menu mark, type text, selection back to the first string,
    // then the six captions from index 0 to 5.
    std::vector<std::string> expected = {
        "checked " + std::to_string(row.number), "label " + row.typeText, "select 0"};
    for (int k = 1; k <= 6; ++k)
        expected.push_back("item " + std::to_string(k - 1) + " String " + std::to_string(k) + " ("
                           + row.notes[static_cast<std::size_t>(k - 1)] + ")");
    EXPECT_EQ(view.log, expected);
    EXPECT_EQ(view.selected, 0);
}

// Range leaves out its end, so this runs tunings 1 to 11, named Tuning1 to Tuning11.
INSTANTIATE_TEST_SUITE_P(AllTunings, SelectTuningTest, ::testing::Range(1, 12),
                         [](const auto& testInfo) { return "Tuning" + std::to_string(testInfo.param); });

// The menu items' handlers by name, and the handler of a tuning number.
TEST(Tunings, EachMenuHandlerSelectsItsTuning)
{
    // Pairs of member function and tuning number. Handlers are called through the pointer, as a
    // menu would do after a lookup, and tuningHandler must return the same pointer for the number.
    const std::pair<TuningHandler, std::int32_t> rows[] = {
        {&TuningMenu::Normal1Click, 1}, {&TuningMenu::b1Click, 2},   {&TuningMenu::b2Click, 3},
        {&TuningMenu::up1Click, 4},     {&TuningMenu::DbClick, 5},   {&TuningMenu::DClick, 6},
        {&TuningMenu::DmClick, 7},      {&TuningMenu::DmodClick, 8}, {&TuningMenu::CClick, 9},
        {&TuningMenu::GClick, 10},      {&TuningMenu::AClick, 11},
    };
    for (const auto& [handler, number] : rows) {
        RecordingTuningView view;
        TuningMenu menu(view);
        // No tuning has this number, so the check below can succeed just when the handler wrote
        // the index itself.
        menu.TuningIndex = -1;
        (menu.*handler)();
        EXPECT_EQ(menu.TuningIndex, number);
        EXPECT_EQ(view.checked, number);
        EXPECT_TRUE(tuningHandler(number) == handler) << number;
    }
    EXPECT_THROW(tuningHandler(0), RangeError);
    EXPECT_THROW(tuningHandler(12), RangeError);
}

TEST(Tunings, NormalShowsItsCaptionsAndRepeatsWhenChosenAgain)
{
    // Zero is not a tuning, so the first call is a real change, unlike the second one below.
    std::int32_t TuningIndex = 0;
    RecordingTuningView view;
    selectTuning(view, TuningIndex, 1);
    const std::array<std::string, 6> normal{"String 1 (E)", "String 2 (A)", "String 3 (D)",
                                            "String 4 (G)", "String 5 (H)", "String 6 (E)"};
    EXPECT_EQ(view.items, normal);
    EXPECT_EQ(view.typeText, "Normal");
    EXPECT_EQ(view.checked, 1);

    view.selected = 5;
    // Overwritten with a text that must vanish: choosing the current tuning again has to write
    // everything, with no shortcut for an unchanged number.
    view.items.fill("stale");
    view.log.clear();
    selectTuning(view, TuningIndex, 1);
    // One mark, one type text, one selection and six captions make nine.
    EXPECT_EQ(view.log.size(), 9u);
    EXPECT_EQ(view.items, normal);
    EXPECT_EQ(view.selected, 0);
}

TEST(Tunings, SelectingAnUnknownTuningChangesNothing)
{
    std::int32_t TuningIndex = 5;
    for (const std::int32_t bad : {0, 12, -3}) {
        RecordingTuningView view;
        // The number is checked before the first write, so a refused choice leaves neither a
        // half-changed view nor a new index.
        EXPECT_THROW(selectTuning(view, TuningIndex, bad), RangeError) << bad;
        EXPECT_TRUE(view.log.empty());
        EXPECT_EQ(TuningIndex, 5);
    }
}

TEST(Tunings, SetStringCaptionsWritesSixItemsInOrder)
{
    RecordingTuningView view;
    view.selected = 2;
    // The names go into the captions as given, without a check against known notes; an empty one
    // gives "String 2 ()".
    SetStringCaptions(view, "a", "", "C#", "x y", "5", "Eb");
    const std::vector<std::string> expected = {
        "item 0 String 1 (a)", "item 1 String 2 ()", "item 2 String 3 (C#)",
        "item 3 String 4 (x y)", "item 4 String 5 (5)", "item 5 String 6 (Eb)"};
    EXPECT_EQ(view.log, expected);
    // Writing captions alone leaves the selection where it was; moving it to the first string is a
    // separate step of selectTuning.
    EXPECT_EQ(view.selected, 2);
}

} // namespace
} // namespace korvelo
