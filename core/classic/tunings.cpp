// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/classic/tunings.h"

#include "core/classic/numbers.h"

#include <cmath>

namespace korvelo {

// Rows must stay in order of tuning number, because lookups use number - 1 and the frequency,
// half-note and handler tables follow the same order. The menu order differs: number 4 (up1)
// stands at position 2, which moves numbers 2 and 3 to positions 3 and 4.
const std::array<TuningEntry, TuningCount> TuningCatalogue{{
    {1, 1, "Normal1", "Normal1Click", "Normal", "|E A D G B E", "Normal",
     {"E", "A", "D", "G", "H", "E"}},
    {2, 3, "b1", "b1Click", "All down by one half note", "|Eb Ab Db Gb A# Eb",
     "All down by one halftone", {"Eb", "Ab", "Db", "Gb", "A#", "Eb"}},
    {3, 4, "b2", "b2Click", "All down by two half notes", "|D G C F A D",
     "All down by two halftones", {"D", "G", "C", "F", "A", "D"}},
    {4, 2, "up1", "up1Click", "All up by one half note", "|F A# D# G# C F",
     "All up by one halftone", {"F", "A#", "D#", "G#", "C", "F"}},
    {5, 5, "Db", "DbClick", "Dropped D", "|D A D G B E", "Dropped D",
     {"D", "A", "D", "G", "B", "E"}},
    {6, 6, "D", "DClick", "D major", "|D A D F# A D", "D major",
     {"D", "A", "D", "F#", "A", "D"}},
    {7, 7, "Dm", "DmClick", "D minor", "|D A D F A D", "D minor",
     {"D", "A", "D", "F", "A", "D"}},
    // This hint has no leading bar; the status bar shows it whole.
    {8, 8, "Dmod", "DmodClick", "D modal", "D A D G A D", "D modal",
     {"D", "A", "D", "G", "A", "D"}},
    {9, 9, "C", "CClick", "C major", "|C G C G C E", "C major",
     {"C", "G", "C", "G", "C", "E"}},
    {10, 10, "G", "GClick", "G major", "|D G D G B D", "G major",
     {"D", "G", "D", "G", "B", "D"}},
    {11, 11, "A", "AClick", "A major", "|E A C# E A E", "A major",
     {"E", "A", "C#", "E", "A", "E"}},
}};

namespace {

using FreqRow = RangeArray<float, 1, StringCount>;
using FreqTable = RangeArray<FreqRow, 1, TuningCount>;

// The nearest singles to NormalFreqs[s] * 1.0595^TuningHalfNotes(t, s).
const FreqTable Freqs{{{
    FreqRow{{82.3600006f, 110.0f, 146.830002f, 196.0f, 246.940002f, 329.619995f}},
    FreqRow{{77.7347794f, 103.822556f, 138.584244f, 184.99292f, 233.072205f, 311.109009f}},
    FreqRow{{73.3693085f, 97.9920349f, 130.801544f, 174.603989f, 219.9832f, 293.637573f}},
    FreqRow{{87.2604218f, 116.544998f, 155.566391f, 207.662003f, 261.632935f, 349.232391f}},
    FreqRow{{73.3693085f, 110.0f, 146.830002f, 196.0f, 246.940002f, 329.619995f}},
    FreqRow{{73.3693085f, 110.0f, 146.830002f, 184.99292f, 219.9832f, 293.637573f}},
    FreqRow{{73.3693085f, 110.0f, 146.830002f, 174.603989f, 219.9832f, 293.637573f}},
    FreqRow{{73.3693085f, 110.0f, 146.830002f, 196.0f, 219.9832f, 293.637573f}},
    FreqRow{{65.3600693f, 97.9920349f, 130.801544f, 196.0f, 261.632935f, 329.619995f}},
    FreqRow{{73.3693085f, 97.9920349f, 146.830002f, 196.0f, 246.940002f, 293.637573f}},
    FreqRow{{82.3600006f, 110.0f, 138.584244f, 164.798477f, 219.9832f, 329.619995f}},
}}};

using HalfNoteRow = RangeArray<int, 1, StringCount>;
// These offsets and the frequencies above describe the same tunings twice, so a change to one
// table needs the matching change in the other. Row 9, string 1 is -4: 82.36 / 1.0595^4 gives the
// 65.36 stored there.
const RangeArray<HalfNoteRow, 1, TuningCount> HalfNotes{{{
    HalfNoteRow{{0, 0, 0, 0, 0, 0}},
    HalfNoteRow{{-1, -1, -1, -1, -1, -1}},
    HalfNoteRow{{-2, -2, -2, -2, -2, -2}},
    HalfNoteRow{{1, 1, 1, 1, 1, 1}},
    HalfNoteRow{{-2, 0, 0, 0, 0, 0}},
    HalfNoteRow{{-2, 0, 0, -1, -2, -2}},
    HalfNoteRow{{-2, 0, 0, -2, -2, -2}},
    HalfNoteRow{{-2, 0, 0, 0, -2, -2}},
    HalfNoteRow{{-4, -2, -2, 0, 1, 0}},
    HalfNoteRow{{-2, -2, 0, 0, 0, -2}},
    HalfNoteRow{{0, 0, -1, -3, -2, 0}},
}}};

} // namespace

// Searches the rows by menuPosition instead of indexing, since position and number are not the
// same: position 2 yields the entry with number 4.
const TuningEntry& tuningAtMenuPosition(int position)
{
    if (position < 1 || position > TuningCount)
        throwRangeError(position, 1, TuningCount);
    for (const TuningEntry& entry : TuningCatalogue) {
        if (entry.menuPosition == position)
            return entry;
    }
    // Reached only if no row carries the position, which the present rows rule out by covering
    // 1..11. The call never returns, so no return statement has to follow it.
    throwRangeError(position, 1, TuningCount);
}

// Reads the stored single and calculates nothing. The bounds tests sit in RangeArray's operator[],
// the tuning being tested first and then the string.
float TuningFreqs(std::int32_t tuning, std::int32_t string)
{
    return Freqs[tuning][string];
}

// Tests both numbers itself because the catalogue and its notes are std::array, whose operator[]
// does not promise a check. The result points to a string literal, so it stays valid and must not
// be freed.
const char* TuningNote(std::int32_t tuning, std::int32_t string)
{
    if (tuning < 1 || tuning > TuningCount)
        throwRangeError(tuning, 1, TuningCount);
    if (string < 1 || string > StringCount)
        throwRangeError(string, 1, StringCount);
    return TuningCatalogue[static_cast<std::size_t>(tuning - 1)].notes[static_cast<std::size_t>(string - 1)];
}

int TuningHalfNotes(std::int32_t tuning, std::int32_t string)
{
    return HalfNotes[tuning][string];
}

// Computes by rule what TuningFreqs looks up. For tuning 4, string 2 it takes 110 * 1.0595, which
// is 116.545.
float TuningFreqByRule(std::int32_t tuning, std::int32_t string)
{
    // This call must come first: it raises RangeError for a bad tuning or string, and the
    // NormalFreqs index on the next line relies on that.
    const int halfNotes = TuningHalfNotes(tuning, string);
    const double normal = NormalFreqs[static_cast<std::size_t>(string - 1)];
    // A negative count divides: -1 turns 82.36 into about 77.735. The value is narrowed to single
    // once, at the end, so no earlier rounding adds to it.
    return static_cast<float>(normal * std::pow(HalfNoteFactor, halfNotes));
}

// The number is tested before anything is written, so a bad one leaves both tuningIndex and the
// view as they were.
void selectTuning(TuningView& view, std::int32_t& tuningIndex, std::int32_t tuningNumber)
{
    if (tuningNumber < 1 || tuningNumber > TuningCount)
        throwRangeError(tuningNumber, 1, TuningCount);
    const TuningEntry& entry = TuningCatalogue[static_cast<std::size_t>(tuningNumber - 1)];
    // Set ahead of the view calls, so code that a control runs in response already sees the new
    // tuning.
    tuningIndex = entry.number;
    view.setTuningChecked(entry.number);
    view.setTuningTypeText(entry.typeText);
    // Items count from 0, so this selects string 1.
    view.setSelectedStringIndex(0);
    SetStringCaptions(view, entry.notes[0], entry.notes[1], entry.notes[2], entry.notes[3],
                      entry.notes[4], entry.notes[5]);
}

// Fills items 0..5 from strings 1..6; a first note of "E" makes item 0 read "String 1 (E)".
void SetStringCaptions(TuningView& view, const std::string& s1, const std::string& s2,
                       const std::string& s3, const std::string& s4, const std::string& s5,
                       const std::string& s6)
{
    // Pointers avoid copying the six strings. They are used only within this call, so temporaries
    // made from the catalogue's char pointers live long enough.
    const std::array<const std::string*, StringCount> notes{&s1, &s2, &s3, &s4, &s5, &s6};
    for (int k = 1; k <= StringCount; ++k)
        view.setStringItem(k - 1, "String " + std::to_string(k) + " ("
                                      + *notes[static_cast<std::size_t>(k - 1)] + ")");
}

// Returns a pointer to member, which the caller has to apply to a TuningMenu object. Entry n - 1
// must be the handler that passes n to selectTuning; otherwise a menu item would select another
// tuning.
TuningHandler tuningHandler(std::int32_t tuningNumber)
{
    // Indexed by tuning number - 1.
    static constexpr std::array<TuningHandler, TuningCount> handlers = {
        &TuningMenu::Normal1Click, &TuningMenu::b1Click, &TuningMenu::b2Click, &TuningMenu::up1Click,
        &TuningMenu::DbClick,      &TuningMenu::DClick,  &TuningMenu::DmClick, &TuningMenu::DmodClick,
        &TuningMenu::CClick,       &TuningMenu::GClick,  &TuningMenu::AClick,
    };
    if (tuningNumber < 1 || tuningNumber > TuningCount)
        throwRangeError(tuningNumber, 1, TuningCount);
    return handlers[static_cast<std::size_t>(tuningNumber - 1)];
}

} // namespace korvelo
