// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stage view's notes, reference pitch, instruments and tunings.
//
// Notes are equal-tempered from a reference A4 chosen by the user; they are
// numbered as MIDI does (A4 = 69, C4 = 60) and named with sharps and their
// octave ("E2", "A#3"). None of this touches the classic window, which keeps
// its own reference table.

#include <optional>
#include <string>
#include <vector>

namespace korvelo::stage {

// The reference A4 in tenths of a hertz: 415.0 to 466.0 Hz, 440.0 Hz unless
// chosen otherwise. Tenths keep the 0.1 Hz steps exact.
inline constexpr int ReferenceMinTenths = 4150;
inline constexpr int ReferenceMaxTenths = 4660;
inline constexpr int ReferenceDefaultTenths = 4400;

inline double referenceHz(int tenths) { return tenths / 10.0; }

// A reference as the user writes it ("442", "440.5"): nothing, with the
// reason in *error, unless it is a number within the range with at most one
// decimal.
std::optional<int> parseReference(const std::string& text, std::string* error);

// The equal-tempered frequency of a note at reference A4 (Hz).
double noteFrequency(int midi, double a4Hz);

// "E2", "A#3", "C-1"; the name without the octave is noteLetter.
std::string noteName(int midi);
std::string noteLetter(int midi);

// A note as the user writes it: a letter A-G (either case), an optional '#'
// or 'b', an octave 0 to 8 ("E2", "Bb1", "f#3"). Nothing otherwise.
std::optional<int> parseNote(const std::string& text);

// Cents of freqHz over referenceHz (negative: flat).
double centsBetween(double freqHz, double referenceHz);

// Rounded to a tenth of a cent, halves away from zero, and never "-0.0".
double roundCents(double cents);
// "+3.4", "-7.9", "0.0"
std::string centsText(double cents);

struct NoteReading {
    int midi = 0;          // the note read against
    double cents = 0.0;    // how far the frequency is from it
    double frequency = 0.0;
};

// The nearest note of equal temperament at a4Hz and the cents from it.
NoteReading nearestNote(double freqHz, double a4Hz);

struct Tuning {
    std::string name;
    std::vector<int> notes;  // one per string, in the instrument's string order
};

struct Instrument {
    std::string id;          // for the command line and the settings
    std::string name;        // shown
    int strings = 0;
    std::vector<Tuning> tunings;
};

// Guitar (its eleven tunings under the catalogue's names), 7-string guitar,
// 4- and 5-string bass, ukulele; in this order.
const std::vector<Instrument>& instruments();
// By id; nothing for an unknown one.
const Instrument* instrumentById(const std::string& id);
// The index of a tuning of an instrument by its name; nothing when it has none.
std::optional<std::size_t> tuningByName(const Instrument& instrument, const std::string& name);

// The most strings a tuning may have and the longest name it may carry.
inline constexpr std::size_t MaxTuningStrings = 12;
inline constexpr std::size_t MaxTuningName = 40;

// A user's own tuning from its name and its notes, separated by blanks or
// commas ("D2 A2 D3 G3 B3 E4"): nothing, with the reason in *error, when the
// name is empty, too long or holds a control character, or the notes are
// not 1 to MaxTuningStrings notes that parseNote accepts.
std::optional<Tuning> parseUserTuning(const std::string& name, const std::string& notes,
                                      std::string* error);
// The notes as parseUserTuning reads them back ("D2 A2 D3").
std::string notesText(const Tuning& tuning);

} // namespace korvelo::stage
