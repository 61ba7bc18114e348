// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/stage/stagenotes.h"

#include "core/classic/tunings.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace korvelo::stage {

namespace {

// Turns note and frequency text into numbers and back, works out equal-tempered pitches and cents,
// and holds the built-in instruments. User text goes through parseReference, parseNote and
// parseUserTuning, which return nothing on bad input; the first and last can also say why. The
// pitch functions take the reference A4 or frequency from their caller, so no reference is kept
// here. The only lasting state is the instrument table, built at the first call to instruments()
// and constant from then on.
constexpr std::array<const char*, 12> Letters{"C", "C#", "D", "D#", "E", "F",
                                              "F#", "G", "G#", "A", "A#", "B"};

// Rounds towards minus infinity, for a positive b, so notes below 0 fall in the octave beneath: -1
// over 12 gives -1, where plain division would give 0.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

Tuning tuningOf(const char* name, std::initializer_list<const char*> notes)
{
    Tuning t{name, {}};
    // The result is dereferenced unchecked, so every name passed in must be one parseNote accepts.
    for (const char* n : notes)
        t.notes.push_back(*parseNote(n));
    return t;
}

std::vector<Instrument> buildInstruments()
{
    std::vector<Instrument> all;

    // The catalogue's tunings, each string moved from standard tuning by
    // the catalogue's own half notes, so the names and the steps stay
    // those of the classic window while the pitches are equal-tempered.
    Instrument guitar{"guitar", "Guitar", StringCount, {}};
    constexpr std::array<int, StringCount> standard{40, 45, 50, 55, 59, 64};  // E2 A2 D3 G3 B3 E4
    // Menu positions count from 1 and only set the order of the tunings; the half notes are looked
    // up by entry.number instead.
    for (int menu = 1; menu <= TuningCount; ++menu) {
        const TuningEntry& entry = tuningAtMenuPosition(menu);
        Tuning t{entry.caption, {}};
        // Strings also count from 1, the first being the low E. A step of -2 there would turn 40
        // (E2) into 38 (D2).
        for (int s = 1; s <= StringCount; ++s)
            t.notes.push_back(standard[static_cast<std::size_t>(s - 1)]
                              + TuningHalfNotes(entry.number, s));
        guitar.tunings.push_back(t);
    }
    all.push_back(guitar);

    all.push_back({"guitar7", "7-string guitar", 7,
                   {tuningOf("Standard", {"B1", "E2", "A2", "D3", "G3", "B3", "E4"}),
                    tuningOf("Drop A", {"A1", "E2", "A2", "D3", "G3", "B3", "E4"})}});
    all.push_back({"bass4", "Bass, 4 strings", 4,
                   {tuningOf("Standard", {"E1", "A1", "D2", "G2"}),
                    tuningOf("Drop D", {"D1", "A1", "D2", "G2"})}});
    all.push_back({"bass5", "Bass, 5 strings", 5,
                   {tuningOf("Standard", {"B0", "E1", "A1", "D2", "G2"})}});
    // The standard tuning starts on G4 (67), above the C4 (60) after it, so a tuning's notes
    // cannot be taken as sorted by pitch.
    all.push_back({"ukulele", "Ukulele", 4,
                   {tuningOf("Standard", {"G4", "C4", "E4", "A4"}),
                    tuningOf("Low G", {"G3", "C4", "E4", "A4"})}});
    return all;
}

} // namespace

std::optional<int> parseReference(const std::string& text, std::string* error)
{
    auto fail = [&](const std::string& why) -> std::optional<int> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const std::string range = "from 415 to 466 Hz";
    std::size_t i = 0;
    int whole = 0, digits = 0;
    // Four digits at most keep whole under 10000, so it cannot overflow; a fifth digit is left
    // unread and fails the end-of-text check below.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 4) {
        whole = whole * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    int tenth = 0;
    // A point needs digits before it and exactly one after: "440." clears digits to force the
    // failure, and "440.55" leaves its last digit unread.
    if (digits > 0 && i < text.size() && text[i] == '.') {
        ++i;
        if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            tenth = text[i] - '0';
            ++i;
        } else {
            digits = 0;
        }
    }
    if (digits == 0 || i != text.size())
        return fail("'" + text + "' is not a frequency in Hz with at most one decimal (" + range + ")");
    // "440.5" becomes 4405, so the range is compared in integers and both limits are accepted
    // exactly.
    const int tenths = whole * 10 + tenth;
    if (tenths < ReferenceMinTenths || tenths > ReferenceMaxTenths)
        return fail("'" + text + "' is out of range: the reference A4 goes " + range);
    return tenths;
}

double noteFrequency(int midi, double a4Hz)
{
    // Twelve half notes double the frequency: note 57 at 440 Hz gives 440 * 2^-1 = 220 Hz.
    return a4Hz * std::exp2((midi - 69) / 12.0);
}

std::string noteLetter(int midi)
{
    // Flooring keeps the index within 0 to 11 for negative notes too: -1 gives -1 + 12 = 11, "B".
    return Letters[static_cast<std::size_t>(midi - 12 * floorDiv(midi, 12))];
}

std::string noteName(int midi)
{
    // Octave -1 starts at note 0, hence the 1 taken off: 40 / 12 is 3, giving "E2".
    return noteLetter(midi) + std::to_string(floorDiv(midi, 12) - 1);
}

std::optional<int> parseNote(const std::string& text)
{
    if (text.size() < 2 || text.size() > 3)
        return std::nullopt;
    // Half notes above C, because octave numbers change at C, while the index runs from A.
    constexpr std::array<int, 7> steps{9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (letter < 'A' || letter > 'G')
        return std::nullopt;
    int step = steps[static_cast<std::size_t>(letter - 'A')];
    std::size_t i = 1;
    // The accidental may carry step outside 0 to 11, which the sum at the end resolves into the
    // neighbouring octave: "Cb4" is 60 - 1 = 59, the same note as B3.
    if (text.size() == 3) {
        if (text[1] == '#')
            ++step;
        else if (text[1] == 'b')
            --step;
        else
            return std::nullopt;
        i = 2;
    }
    if (!std::isdigit(static_cast<unsigned char>(text[i])) || text[i] > '8')
        return std::nullopt;
    const int octave = text[i] - '0';
    return 12 * (octave + 1) + step;
}

double centsBetween(double freqHz, double referenceHz)
{
    return 1200.0 * std::log2(freqHz / referenceHz);
}

double roundCents(double cents)
{
    // A small negative such as -0.04 rounds to negative zero, which compares equal to 0.0 and is
    // replaced by the positive one.
    const double r = std::round(cents * 10.0) / 10.0;
    return r == 0.0 ? 0.0 : r;
}

std::string centsText(double cents)
{
    const double r = roundCents(cents);
    char text[32];
    // Zero has its own branch because "%+.1f" would print it as "+0.0".
    if (r == 0.0)
        std::snprintf(text, sizeof text, "0.0");
    else
        std::snprintf(text, sizeof text, "%+.1f", r);
    return text;
}

NoteReading nearestNote(double freqHz, double a4Hz)
{
    // Both frequencies must be positive for the logarithm to be finite. With 445 Hz at A4 = 440
    // this is about 0.196 half notes, which rounds to note 69 with about +19.6 cents left over.
    const double fromA4 = 12.0 * std::log2(freqHz / a4Hz);
    const int midi = 69 + static_cast<int>(std::lround(fromA4));
    return {midi, centsBetween(freqHz, noteFrequency(midi, a4Hz)), freqHz};
}

const std::vector<Instrument>& instruments()
{
    // Built once and never changed, so the references and pointers handed out from it, such as
    // instrumentById's, stay valid while the program runs.
    static const std::vector<Instrument> all = buildInstruments();
    return all;
}

const Instrument* instrumentById(const std::string& id)
{
    // The loop must go by reference: the address returned has to be that of the table's element,
    // not of a local copy.
    for (const Instrument& i : instruments())
        if (i.id == id)
            return &i;
    return nullptr;
}

std::optional<std::size_t> tuningByName(const Instrument& instrument, const std::string& name)
{
    for (std::size_t i = 0; i < instrument.tunings.size(); ++i)
        if (instrument.tunings[i].name == name)
            return i;
    return std::nullopt;
}

std::optional<Tuning> parseUserTuning(const std::string& name, const std::string& notes,
                                      std::string* error)
{
    auto fail = [&](const std::string& why) -> std::optional<Tuning> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Only spaces count as blank here; a name made of tabs passes this test and is refused as
    // holding control characters.
    const auto blank = name.find_first_not_of(' ');
    if (blank == std::string::npos)
        return fail("the tuning has no name");
    // Characters, not bytes: the name comes as UTF-8.
    std::size_t characters = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter counts
    // as one character.
    for (unsigned char c : name)
        characters += (c & 0xC0) != 0x80 ? 1 : 0;
    if (characters > MaxTuningName)
        return fail("the name is longer than " + std::to_string(MaxTuningName) + " characters");
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f)
            return fail("the name holds a control character");

    Tuning t{name, {}};
    std::size_t i = 0;
    while (i < notes.size()) {
        // Runs of separators, also at either end, are skipped without making empty words.
        if (notes[i] == ' ' || notes[i] == ',' || notes[i] == '\t') {
            ++i;
            continue;
        }
        const std::size_t end = notes.find_first_of(" ,\t", i);
        const std::string word = notes.substr(i, end == std::string::npos ? std::string::npos : end - i);
        const std::optional<int> note = parseNote(word);
        if (!note)
            return fail("'" + word + "' is not a note (a letter A to G, then # or b, then the octave 0 to 8: E2, F#3, Bb1)");
        // Tested before adding, so the twelfth note is accepted and a thirteenth refused.
        if (t.notes.size() == MaxTuningStrings)
            return fail("a tuning has at most " + std::to_string(MaxTuningStrings) + " strings");
        t.notes.push_back(*note);
        i = end == std::string::npos ? notes.size() : end;
    }
    if (t.notes.empty())
        return fail("the tuning has no notes");
    return t;
}

// Flats are not remembered: a tuning entered with Bb1 is written with A#1, the same note number.
std::string notesText(const Tuning& tuning)
{
    std::string text;
    for (int n : tuning.notes) {
        if (!text.empty())
            text += ' ';
        text += noteName(n);
    }
    return text;
}

} // namespace korvelo::stage
