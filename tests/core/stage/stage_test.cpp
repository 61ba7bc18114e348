// SPDX-License-Identifier: GPL-3.0-or-later
// The stage view's core: notes and cents at a reference, the instruments and
// tunings, user tunings, the continuous reading on synthetic plucks and the
// model that turns its estimates into what the view shows. The expected
// cents were worked out apart from the code (1200 log2(f / (A4 2^((n-69)/12)))).

#include "core/stage/stagemodel.h"
#include "core/stage/stagenotes.h"
#include "core/analysis/continuous.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace korvelo::stage {
namespace {

struct NoteRow {
    double hz;
    double a4;
    std::string note;
    double cents;  // unrounded, to 0.01
    std::string shown;
};

TEST(StageNotes, NearestNoteAndCentsAtTheReference)
{
    const std::vector<NoteRow> rows = {
        {110.0, 440.0, "A2", 0.0, "0.0"},
        {110.0, 442.0, "A2", -7.85, "-7.9"},       // --reference 442
        {82.36, 440.0, "E2", -0.99, "-1.0"},       // the classic window's E2
        {30.87, 440.0, "B0", 0.13, "+0.1"},        // the 5-string bass's B
        {453.0, 440.0, "A#4", -49.59, "-49.6"},    // just past the half-way mark
        {261.63, 440.0, "C4", 0.03, "0.0"},        // the octave changes at C
        {246.94, 440.0, "B3", -0.01, "0.0"},       // ... not at A
        {110.0, 415.0, "A#2", 1.27, "+1.3"},       // baroque pitch
        {466.16, 440.0, "A#4", -0.01, "0.0"},
    };
    for (const NoteRow& r : rows) {
        SCOPED_TRACE(std::to_string(r.hz) + " Hz at " + std::to_string(r.a4));
        const NoteReading n = nearestNote(r.hz, r.a4);
        EXPECT_EQ(noteName(n.midi), r.note);
        EXPECT_NEAR(n.cents, r.cents, 0.005);
        EXPECT_EQ(centsText(n.cents), r.shown);
    }
}

TEST(StageNotes, CentsRoundToATenthAndNeverShowMinusZero)
{
    const std::vector<std::pair<double, std::string>> rows = {
        {-0.04, "0.0"}, {0.04, "0.0"}, {0.05, "+0.1"}, {-0.06, "-0.1"}, {12.34, "+12.3"},
        {-49.96, "-50.0"}};
    for (const auto& [cents, text] : rows)
        EXPECT_EQ(centsText(cents), text) << cents;
}

TEST(StageNotes, ReferenceParsing)
{
    const std::vector<std::pair<std::string, int>> good = {
        {"440", 4400}, {"442", 4420}, {"440.5", 4405}, {"415", 4150}, {"466", 4660}, {"466.0", 4660}};
    for (const auto& [text, tenths] : good) {
        std::string error;
        EXPECT_EQ(parseReference(text, &error), tenths) << text << ": " << error;
    }
    const std::vector<std::string> bad = {"414.9", "466.1", "440.25", "", "abc", "-440", "440.",
                                          ".5", "4400", "440 ", "44O", "1e3"};
    for (const std::string& text : bad) {
        std::string error;
        EXPECT_FALSE(parseReference(text, &error)) << text;
        EXPECT_NE(error.find("415"), std::string::npos) << "the message names the range: " << error;
    }
}

TEST(StageNotes, NoteParsing)
{
    const std::vector<std::pair<std::string, int>> good = {
        {"E2", 40}, {"Bb1", 34}, {"f#3", 54}, {"B0", 23}, {"C4", 60}, {"A4", 69}, {"E#2", 41}, {"Cb4", 59}};
    for (const auto& [text, midi] : good)
        EXPECT_EQ(parseNote(text), midi) << text;
    for (const std::string text : {"H2", "E9", "E", "E-1", "Ex2", "E22", "", "#2"})
        EXPECT_FALSE(parseNote(text)) << text;
    EXPECT_NEAR(noteFrequency(*parseNote("B0"), 440.0), 30.8677, 0.0001);
}

TEST(StageInstruments, TuningsAndTheirNotes)
{
    struct Row {
        std::string instrument, tuning, notes;
    };
    // The guitar's tunings carry the catalogue's names, in the menu's order;
    // their notes follow the catalogue's note names.
    const std::vector<Row> rows = {
        {"guitar", "Normal", "E2 A2 D3 G3 B3 E4"},
        {"guitar", "All up by one half note", "F2 A#2 D#3 G#3 C4 F4"},
        {"guitar", "All down by one half note", "D#2 G#2 C#3 F#3 A#3 D#4"},
        {"guitar", "All down by two half notes", "D2 G2 C3 F3 A3 D4"},
        {"guitar", "Dropped D", "D2 A2 D3 G3 B3 E4"},
        {"guitar", "D major", "D2 A2 D3 F#3 A3 D4"},
        {"guitar", "D minor", "D2 A2 D3 F3 A3 D4"},
        {"guitar", "D modal", "D2 A2 D3 G3 A3 D4"},
        {"guitar", "C major", "C2 G2 C3 G3 C4 E4"},
        {"guitar", "G major", "D2 G2 D3 G3 B3 D4"},
        {"guitar", "A major", "E2 A2 C#3 E3 A3 E4"},
        {"guitar7", "Standard", "B1 E2 A2 D3 G3 B3 E4"},
        {"bass4", "Standard", "E1 A1 D2 G2"},
        {"bass5", "Standard", "B0 E1 A1 D2 G2"},
        {"ukulele", "Standard", "G4 C4 E4 A4"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.instrument + " / " + r.tuning);
        const Instrument* i = instrumentById(r.instrument);
        ASSERT_NE(i, nullptr);
        const auto t = tuningByName(*i, r.tuning);
        ASSERT_TRUE(t);
        EXPECT_EQ(notesText(i->tunings[*t]), r.notes);
        EXPECT_EQ(i->tunings[*t].notes.size(), static_cast<std::size_t>(i->strings));
    }
    const Instrument* guitar = instrumentById("guitar");
    ASSERT_EQ(guitar->tunings.size(), 11u);
    EXPECT_EQ(guitar->tunings[1].name, "All up by one half note");  // second in the menu
    EXPECT_EQ(instrumentById("banjo"), nullptr);
    EXPECT_FALSE(tuningByName(*guitar, "normal"));
}

TEST(StageInstruments, UserTunings)
{
    std::string error;
    auto t = parseUserTuning("Open G", "D2 G2 D3 G3 B3 D4", &error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->name, "Open G");
    EXPECT_EQ(t->notes, (std::vector<int>{38, 43, 50, 55, 59, 62}));
    t = parseUserTuning("Bass", " Bb0, Eb1,Ab1  Db2 ", &error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(notesText(*t), "A#0 D#1 G#1 C#2");  // written back with sharps, read again the same
    EXPECT_EQ(parseUserTuning("Bass", notesText(*t), &error)->notes, t->notes);

    // Names of up to 40 characters, counted as characters (the name comes
    // as UTF-8, where Ü takes two bytes).
    for (const std::string& name : {std::string(40, 'x'), "\xc3\x9c" + std::string(39, 'x'),
                                    [] { std::string u; for (int i = 0; i < 40; ++i) u += "\xc3\xbc"; return u; }()}) {
        SCOPED_TRACE(name);
        const auto kept = parseUserTuning(name, "E2 A2", &error);
        ASSERT_TRUE(kept) << error;
        EXPECT_EQ(kept->name, name);
    }

    struct Bad {
        std::string name, notes, reason;
    };
    const std::vector<Bad> bad = {
        {"", "E2", "no name"},
        {"   ", "E2", "no name"},
        {"Tab\there", "E2", "control character"},
        {std::string(41, 'x'), "E2", "longer than 40"},
        {"\xc3\x9c" + std::string(40, 'x'), "E2", "longer than 40"},  // Ü and 40 more: 41 characters
        {"Mine", "", "no notes"},
        {"Mine", " , ", "no notes"},
        {"Mine", "E2 H2", "'H2' is not a note"},
        {"Mine", "E2 A2 D3 G3 B3 E4 E2 A2 D3 G3 B3 E4 E2", "at most 12"},
    };
    for (const Bad& b : bad) {
        error.clear();
        EXPECT_FALSE(parseUserTuning(b.name, b.notes, &error)) << b.name << " / " << b.notes;
        EXPECT_NE(error.find(b.reason), std::string::npos) << error;
    }
}

TEST(StageReading, WindowHoldsThreePeriodsOfTheLowestNote)
{
    const std::vector<std::pair<double, std::size_t>> rows = {
        {69.30, 256},   // guitar, three half notes below E2: 177 samples
        {25.96, 512},   // 5-string bass below B0: 473 samples
        {36.7, 384},    // the chromatic range's floor: 335 samples
        {10.0, 1280},
        {1.0, 2048},    // never more than one recorded block
        {1000.0, 256},  // never less than the analyser takes
    };
    for (const auto& [hz, samples] : rows)
        EXPECT_EQ(ContinuousReading::windowFor(hz), samples) << hz;
}

// A plucked string: partials 1..4 with falling strength, decaying, after
// `silence` seconds of quiet noise; optionally stopped by hand at `stopAt`
// (gone within 10 ms), followed by the same quiet noise.
std::vector<std::int16_t> pluck(double hz, double silence, double seconds, double stopAt = -1.0)
{
    std::mt19937 random(7);
    std::normal_distribution<double> hiss(0.0, 3.0);  // about -80 dBFS
    const auto total = static_cast<std::size_t>((silence + seconds) * ReadingRate);
    std::vector<std::int16_t> out(total);
    for (std::size_t i = 0; i < total; ++i) {
        const double t = static_cast<double>(i) / ReadingRate - silence;
        double v = hiss(random);
        if (t >= 0.0) {
            double env = 12000.0 * std::exp(-t / 1.5);
            if (stopAt >= 0.0 && t > stopAt)
                env *= std::exp(-(t - stopAt) / 0.0015);
            for (int k = 1; k <= 4; ++k)
                v += env / k * std::sin(2.0 * 3.14159265358979323846 * k * hz * t);
        }
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(v, -32767.0, 32767.0)));
    }
    return out;
}

std::vector<ContinuousEstimate> readAll(const std::vector<std::int16_t>& samples, PitchRange range)
{
    ContinuousReading reading(ReadingRate, range);
    reading.selectRange(range);
    std::vector<ContinuousEstimate> out;
    // In pieces that are not whole hops, as a capture gives them.
    for (std::size_t i = 0; i < samples.size(); i += 100)
        reading.feed(samples.data() + i, std::min<std::size_t>(100, samples.size() - i), out);
    return out;
}

TEST(StageReading, PlucksReadSoonAfterTheirOnset)
{
    struct Row {
        double hz;
        PitchRange range;
        double firstBy;  // s after the onset
    };
    const std::vector<Row> rows = {
        {110.0, {69.3, 440.0}, 0.100},      // guitar: a 256-sample window
        {82.41, {69.3, 440.0}, 0.100},
        {329.63, {69.3, 440.0}, 0.100},
        {30.87, {25.96, 110.0}, 0.160},     // B0 on the 5-string bass: 512 samples
        {41.20, {25.96, 110.0}, 0.160},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.hz) + " Hz");
        const double silence = 0.5;
        const auto estimates = readAll(pluck(r.hz, silence, 1.5), r.range);
        ASSERT_EQ(estimates.size(), static_cast<std::size_t>(2.0 * ReadingRate) / ContinuousReading::Hop);
        int onsets = 0;
        std::optional<double> first;
        for (const ContinuousEstimate& e : estimates) {
            onsets += e.onset;
            if (e.time <= silence) {
                EXPECT_FALSE(e.frequency) << "a reading in the quiet at " << e.time;
                continue;
            }
            if (!e.frequency)
                continue;
            if (!first)
                first = e.time - silence;
            // The short windows of the attack read within a few cents; from
            // 200 ms on, within one.
            const double within = e.time - silence < 0.2 ? 3.0 : 1.0;
            EXPECT_NEAR(centsBetween(*e.frequency, r.hz), 0.0, within) << "at " << e.time;
        }
        EXPECT_EQ(onsets, 1);
        ASSERT_TRUE(first);
        EXPECT_LE(*first, r.firstBy);
        EXPECT_GE(*first, static_cast<double>(ContinuousReading::windowFor(r.range.lowHz)) / ReadingRate - 0.001);
    }
}

StageSettings guitarSettings(Mode mode, int referenceTenths = ReferenceDefaultTenths)
{
    const Instrument& g = *instrumentById("guitar");
    return {mode, g.tunings.front(), std::nullopt, referenceTenths, DefaultInTuneBand};
}

// An estimate as the continuous reading gives it while a note sounds; with
// sounding false, as in the hop in which the reading found the note's end
// and those after it.
ContinuousEstimate est(double time, double level, std::optional<double> hz, bool onset = false,
                       bool sounding = true)
{
    ContinuousEstimate e;
    e.time = time;
    e.level = level;
    e.onset = onset;
    e.sounding = sounding;
    e.frequency = hz;
    return e;
}

TEST(StageModel, ChromaticReadingAtAReference)
{
    StageModel model;
    model.configure(guitarSettings(Mode::Chromatic, 4420));
    model.apply(est(0.0, -20.0, std::nullopt, true));
    model.apply(est(0.03, -20.0, 110.0));
    EXPECT_FALSE(model.display().hasReading) << "one estimate alone is not shown";
    model.apply(est(0.06, -20.0, 110.0));
    const StageDisplay& d = model.display();
    ASSERT_TRUE(d.hasReading);
    EXPECT_TRUE(d.live);
    EXPECT_EQ(noteName(d.midi), "A2");
    EXPECT_NEAR(d.cents, -7.85, 0.005);
    EXPECT_FALSE(d.inTune);
    EXPECT_FALSE(d.string);
    // The guitar's A string hears it too, for the overview.
    EXPECT_TRUE(model.strings()[1].read);
    EXPECT_NEAR(model.strings()[1].cents, -7.85, 0.005);
    EXPECT_FALSE(model.strings()[0].read);
}

TEST(StageModel, TuningModeChoosesTheStringOrKeepsTheFixedOne)
{
    struct Row {
        double hz;
        std::optional<int> fixed;
        int string;
        double cents;
    };
    const std::vector<Row> rows = {
        {147.5, std::nullopt, 2, 7.85},   // D3
        {83.0, std::nullopt, 0, 12.42},   // E2
        {329.0, std::nullopt, 5, -3.30},  // E4
        {96.0, std::nullopt, 1, -235.68}, // nearer A2 in cents, though nearer E2 in Hz
        {83.0, 1, 1, -487.58},            // fixed to A2: measured against it whatever sounds
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.hz);
        StageModel model;
        StageSettings s = guitarSettings(Mode::Tuning);
        s.fixedString = r.fixed;
        model.configure(s);
        model.apply(est(0.0, -20.0, std::nullopt, true));
        model.apply(est(0.03, -20.0, r.hz));
        model.apply(est(0.06, -20.0, r.hz));
        ASSERT_TRUE(model.display().string);
        EXPECT_EQ(*model.display().string, r.string);
        EXPECT_NEAR(model.display().cents, r.cents, 0.01);
        EXPECT_EQ(noteName(model.display().midi), noteName(s.tuning.notes[static_cast<std::size_t>(r.string)]));
    }
}

TEST(StageModel, SearchRanges)
{
    StageModel model;
    model.configure(guitarSettings(Mode::Chromatic));
    EXPECT_DOUBLE_EQ(model.range().lowHz, ChromaticLowHz);
    model.configure(guitarSettings(Mode::Tuning));
    EXPECT_NEAR(model.range().lowHz, 69.30, 0.01);    // E2 less three half notes
    EXPECT_NEAR(model.range().highHz, 391.99, 0.01);  // E4 and three: G4
    StageSettings s = guitarSettings(Mode::Tuning);
    s.fixedString = 1;
    model.configure(s);
    EXPECT_NEAR(model.range().lowHz, 92.50, 0.01);    // A2 less three: F#2
    EXPECT_NEAR(model.range().highHz, 130.81, 0.01);  // C3
    s.fixedString = 6;  // no such string: chosen from the reading
    model.configure(s);
    EXPECT_FALSE(model.settings().fixedString);

    // Own tunings may go higher than the reading reaches (half the rate):
    // the range is still one it takes.
    for (const char* notes : {"C8 C8", "E4 C8", "A7"}) {
        SCOPED_TRACE(notes);
        StageSettings high = guitarSettings(Mode::Tuning);
        high.tuning = *parseUserTuning("High", notes, nullptr);
        model.configure(high);
        const PitchRange r = model.range();
        EXPECT_LE(r.highHz, HighestHz);
        EXPECT_LE(r.lowHz, r.highHz);
        ContinuousReading reading(ReadingRate, r);
        EXPECT_NO_THROW(reading.selectRange(r));
    }
}

TEST(StageModel, InTuneBand)
{
    const std::vector<std::tuple<double, double, bool>> rows = {
        // cents off, band, in tune
        {0.9, 1.0, true}, {-1.0, 1.0, true}, {1.2, 1.0, false}, {-1.2, 2.0, true}, {2.5, 2.0, false}};
    for (const auto& [cents, band, inTune] : rows) {
        StageModel model;
        StageSettings s = guitarSettings(Mode::Chromatic);
        s.inTuneBand = band;
        model.configure(s);
        const double hz = 110.0 * std::exp2(cents / 1200.0);
        model.apply(est(0.0, -20.0, std::nullopt, true));
        model.apply(est(0.03, -20.0, hz));
        model.apply(est(0.06, -20.0, hz));
        EXPECT_EQ(model.display().inTune, inTune) << cents << " c, band " << band;
    }
}

TEST(StageModel, HeldAndDimmedAfterTheNoteEndsAndNoReadingFromTheStop)
{
    struct Row {
        std::string what;
        ContinuousEstimate end;
    };
    // Where the reading finds the end (core/analysis/continuous.h; its
    // rules are tested there): the hop that ends the note may still carry a
    // pitch, and a wrong one.
    const std::vector<Row> rows = {
        {"stopped by hand", est(0.15, -80.0, 98.0, false, false)},
        {"decayed", est(0.15, -61.0, std::nullopt, false, false)},
        {"another pitch in the ending hop", est(0.15, -36.0, 98.0, false, false)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        StageModel model;
        model.configure(guitarSettings(Mode::Chromatic));
        model.apply(est(0.0, -20.0, std::nullopt, true));
        model.apply(est(0.03, -20.0, 110.0));
        model.apply(est(0.06, -20.5, 110.0));
        model.apply(est(0.09, -21.0, 110.2));
        model.apply(r.end);
        // Whatever the window heard after, until the next onset.
        model.apply(est(0.18, -40.0, 98.0, false, false));
        model.apply(est(0.21, -40.0, 98.0, false, false));
        const StageDisplay& d = model.display();
        ASSERT_TRUE(d.hasReading);
        EXPECT_FALSE(d.live);
        EXPECT_EQ(noteName(d.midi), "A2");
        EXPECT_NEAR(d.frequency, 110.2, 1e-9);
    }
    // A note that rings on slowly stays live.
    StageModel model;
    model.configure(guitarSettings(Mode::Chromatic));
    model.apply(est(0.0, -20.0, std::nullopt, true));
    for (int i = 1; i <= 40; ++i)
        model.apply(est(0.03 * i, -20.0 - 0.5 * i, 110.0));
    EXPECT_TRUE(model.display().live);
}

TEST(StageModel, AThumpIsNotAReading)
{
    StageModel model;
    model.configure(guitarSettings(Mode::Tuning));
    // Estimates that do not agree with each other: never shown.
    model.apply(est(0.0, -30.0, std::nullopt, true));
    model.apply(est(0.03, -30.0, 71.0));
    model.apply(est(0.06, -31.0, 250.0));
    model.apply(est(0.09, -32.0, 130.0));
    EXPECT_FALSE(model.display().hasReading);
    for (const StringState& s : model.strings())
        EXPECT_FALSE(s.read);
}

TEST(StageModel, EachStringKeepsItsLastReadingAndItsAge)
{
    StageModel model;
    model.configure(guitarSettings(Mode::Tuning));
    auto note = [&](double t, double hz) {
        model.apply(est(t, -20.0, std::nullopt, true));
        model.apply(est(t + 0.03, -20.0, hz));
        model.apply(est(t + 0.06, -20.0, hz));
        model.apply(est(t + 0.09, -70.0, std::nullopt, false, false));
    };
    note(1.0, 110.5);   // A2 +7.85
    note(2.0, 82.0);    // E2 -8.57
    note(3.0, 110.0);   // A2 again, now in tune
    model.apply(est(4.5, -80.0, std::nullopt));
    EXPECT_NEAR(*model.ageOf(1), 4.5 - 3.06, 1e-9);
    EXPECT_NEAR(model.strings()[1].cents, 0.0, 1e-9);
    EXPECT_NEAR(*model.ageOf(0), 4.5 - 2.06, 1e-9);
    EXPECT_NEAR(model.strings()[0].cents, -8.57, 0.01);
    EXPECT_FALSE(model.ageOf(2));
    EXPECT_FALSE(model.ageOf(6));
    // A new tuning starts the overview afresh; the same one again keeps it.
    model.configure(guitarSettings(Mode::Tuning));
    EXPECT_NEAR(*model.ageOf(0), 4.5 - 2.06, 1e-9);
    StageSettings dropD = guitarSettings(Mode::Tuning);
    dropD.tuning = *parseUserTuning("Drop D", "D2 A2 D3 G3 B3 E4", nullptr);
    model.configure(dropD);
    EXPECT_FALSE(model.ageOf(0));
}

// A plucked note of the given partials' amplitudes (the first 1), decaying
// over 1.5 s after `silence`, with a little hiss.
std::vector<std::int16_t> partialSeries(double hz, const std::vector<double>& amplitudes, double silence,
                                        double seconds)
{
    std::mt19937 random(11);
    std::normal_distribution<double> hiss(0.0, 3.0);
    const auto total = static_cast<std::size_t>((silence + seconds) * ReadingRate);
    std::vector<std::int16_t> out(total);
    for (std::size_t i = 0; i < total; ++i) {
        const double t = static_cast<double>(i) / ReadingRate - silence;
        double v = hiss(random);
        if (t >= 0.0)
            for (std::size_t k = 0; k < amplitudes.size(); ++k)
                v += 9000.0 * amplitudes[k] * std::exp(-t / 1.5)
                     * std::sin(2.0 * 3.14159265358979323846 * static_cast<double>(k + 1) * hz * t);
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(v, -32767.0, 32767.0)));
    }
    return out;
}

// The note that sounds is named, whatever string is fixed and wherever it
// lies: a reading through the view's own reading range and model, on notes
// whose third partial is as strong as the first (as a low string's often
// is). Against a fixed string far from it the view names the played note
// and how many half notes it is from the string, with the sign of the
// cents.
TEST(StageModel, TheNoteThatSoundsIsNamedAgainstAnyString)
{
    struct Row {
        const char* name;
        double hz;
        Mode mode;
        std::optional<int> fixed;
        std::string note;      // named
        int string;            // read against, -1: none
        double cents;          // against the string (or the note), to 1.5
        std::string apart;
    };
    const double e2 = 440.0 * std::exp2((40 - 69) / 12.0), a2 = 110.0;
    const double e1 = e2 / 2;
    const std::vector<Row> rows = {
        {"E2 with A2 fixed", e2, Mode::Tuning, 1, "E2", 1, -500.0, "5 semitones below A2"},
        {"A2 with D3 fixed", a2, Mode::Tuning, 2, "A2", 2, -500.0, "5 semitones below D3"},
        {"E2 with E4 fixed", e2, Mode::Tuning, 5, "E2", 5, -2400.0, "24 semitones below E4"},
        {"A3 with A2 fixed", 2 * a2, Mode::Tuning, 1, "A3", 1, 1200.0, "12 semitones above A2"},
        {"E4 with E2 fixed", 4 * e2, Mode::Tuning, 0, "E4", 0, 2400.0, "24 semitones above E2"},
        {"A2 130 c flat with A2 fixed", a2 * std::exp2(-130 / 1200.0), Mode::Tuning, 1, "G#2", 1, -130.0,
         "1 semitone below A2"},
        {"A2 60 c flat with A2 fixed", a2 * std::exp2(-60 / 1200.0), Mode::Tuning, 1, "A2", 1, -60.0, ""},
        {"E2, guitar, automatic string", e2 * std::exp2(7 / 1200.0), Mode::Tuning, std::nullopt, "E2", 0, 7.0, ""},
        {"E1, chromatic", e1, Mode::Chromatic, std::nullopt, "E1", -1, 0.0, ""},
        // Below the guitar's strings: named as it sounds, not as its second
        // partial (E2 0.0 c).
        {"E1, guitar, automatic string", e1, Mode::Tuning, std::nullopt, "E1", 0, -1200.0,
         "12 semitones below E2"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        StageModel model;
        StageSettings s = guitarSettings(r.mode);
        s.fixedString = r.fixed;
        model.configure(s);
        ContinuousReading reading(ReadingRate, model.readingRange());
        reading.selectRange(model.readingRange(), model.promptLowHz());
        std::vector<ContinuousEstimate> estimates;
        const auto samples = partialSeries(r.hz, {1.0, 0.7, 1.0, 0.5, 0.4, 0.3}, 0.3, 1.2);
        reading.feed(samples.data(), samples.size(), estimates);
        int shown = 0;
        for (const ContinuousEstimate& e : estimates) {
            model.apply(e);
            const StageDisplay& d = model.display();
            if (!d.live)
                continue;
            ++shown;
            SCOPED_TRACE(e.time);
            EXPECT_EQ(noteName(d.shownNote()), r.note);
            EXPECT_EQ(d.apartText, r.apart);
            EXPECT_NEAR(d.cents, r.cents, 1.5);
            if (r.string < 0)
                EXPECT_FALSE(d.string);
            else
                EXPECT_EQ(d.string, std::optional<int>(r.string));
        }
        EXPECT_GT(shown, 25);
    }
}

TEST(StageModel, HowFarFromTheStringInWords)
{
    EXPECT_EQ(apartText(-5, 45), "5 semitones below A2");
    EXPECT_EQ(apartText(1, 64), "1 semitone above E4");
    EXPECT_EQ(apartText(-1, 40), "1 semitone below E2");
    EXPECT_EQ(apartText(0, 40), "");
}

TEST(StageModel, APluckStoppedByHandEndToEnd)
{
    // 110 Hz rung for 0.6 s and stopped: every reading shown is the A, and
    // it is held, dimmed, after the stop.
    const auto samples = pluck(110.0, 0.3, 1.5, 0.6);
    StageModel model;
    model.configure(guitarSettings(Mode::Chromatic, 4420));
    ContinuousReading reading(ReadingRate, model.range());
    reading.selectRange(model.range());
    std::vector<ContinuousEstimate> estimates;
    reading.feed(samples.data(), samples.size(), estimates);
    int shown = 0;
    for (const ContinuousEstimate& e : estimates) {
        model.apply(e);
        const StageDisplay& d = model.display();
        if (d.live) {
            ++shown;
            EXPECT_EQ(noteName(d.midi), "A2") << e.time;
            EXPECT_NEAR(d.cents, -7.85, e.time < 0.5 ? 3.0 : 1.0) << e.time;
            EXPECT_LE(e.time, 0.3 + 0.6 + 0.04) << "live after the stop";
        }
    }
    EXPECT_GT(shown, 10);
    EXPECT_TRUE(model.display().hasReading);
    EXPECT_FALSE(model.display().live);
}

TEST(StageStrobe, MovesAtTheBeatAndStandsStillInTune)
{
    struct Row {
        double seconds;
        std::optional<double> hz;
        double target;
        double phase;
    };
    const std::vector<Row> rows = {
        {1.0, 110.0, 110.0, 0.0},
        {1.0, 110.25, 110.0, 0.25},
        {1.0, 109.75, 110.0, 0.75},   // flat: the other way
        {2.0, 82.71, 82.41, 0.60},
        {1.0, std::nullopt, 110.0, 0.0},
        {-1.0, 111.0, 110.0, 0.0},
    };
    for (const Row& r : rows) {
        StrobeModel strobe;
        strobe.advance(r.seconds, r.hz, r.target);
        EXPECT_NEAR(strobe.phase(), r.phase, 1e-9) << r.seconds << " s at " << r.hz.value_or(0);
    }
    StrobeModel strobe;
    for (int i = 0; i < 32; ++i)
        strobe.advance(1.0 / 32, 110.5, 110.0);
    EXPECT_NEAR(strobe.phase(), 0.5, 1e-9);
}

TEST(StageDisplayPolicy, TheLevelBarMovesInStepsOf3dB)
{
    // dBFS, the bar's value: whole 3 dB steps above -60 dBFS, at most 60.
    const std::vector<std::pair<double, int>> rows = {
        {-120.0, 0}, {-61.0, 0}, {-60.0, 0}, {-57.1, 0}, {-57.0, 3}, {-56.5, 3},
        {-30.2, 27}, {-1.5, 57}, {0.0, 60}, {3.0, 60}};
    for (const auto& [db, value] : rows)
        EXPECT_EQ(levelBarValue(db), value) << db;
}

TEST(StageDisplayPolicy, TheTextChangesAtOnceForANewStateElseEightTimesASecond)
{
    StageDisplay none;
    StageDisplay a2;
    a2.hasReading = true;
    a2.live = true;
    a2.midi = 45;
    StageDisplay heldA2 = a2;
    heldA2.live = false;
    StageDisplay e2 = a2;
    e2.midi = 40;
    struct Step {
        double now;
        const StageDisplay* shows;
        bool due;
    };
    const std::vector<Step> steps = {
        {0.0, &none, true},      // no reading: always shown
        {0.01, &none, true},
        {0.02, &a2, true},       // a first reading at once
        {0.05, &a2, false},      // the same note goes on: not before 0.125 s
        {0.14, &a2, false},
        {0.146, &a2, true},
        {0.15, &heldA2, true},   // held: at once
        {0.2, &heldA2, false},
        {0.21, &a2, true},       // live again: at once
        {0.22, &e2, true},       // another note: at once
        {0.3, &e2, false},
        {0.35, &e2, true},
        {0.36, &none, true},
    };
    TextPacer pacer;
    for (const Step& s : steps)
        EXPECT_EQ(pacer.due(*s.shows, s.now), s.due) << "at " << s.now;
}

TEST(StageModel, CardsKeepTheirReadingsUntilTheNotesOrTheReferenceChange)
{
    const Tuning dropD = *parseUserTuning("Drop D", "D2 A2 D3 G3 B3 E4", nullptr);
    struct Row {
        const char* change;
        std::function<void(StageSettings&)> apply;
        bool kept;
    };
    const std::vector<Row> rows = {
        {"a string fixed", [](StageSettings& s) { s.fixedString = 3; }, true},
        {"chromatic mode", [](StageSettings& s) { s.mode = Mode::Chromatic; }, true},
        {"the in-tune band", [](StageSettings& s) { s.inTuneBand = 3.0; }, true},
        {"another reference", [](StageSettings& s) { s.referenceTenths = 4420; }, false},
        {"another tuning", [&](StageSettings& s) { s.tuning = dropD; }, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.change);
        StageModel model;
        model.configure(guitarSettings(Mode::Tuning));
        model.apply(est(0.0, -20.0, std::nullopt, true));
        model.apply(est(0.03, -20.0, 111.0));
        model.apply(est(0.06, -20.0, 111.0));
        model.apply(est(2.0, -90.0, std::nullopt, false, false));
        ASSERT_TRUE(model.strings()[1].read);
        StageSettings s = guitarSettings(Mode::Tuning);
        r.apply(s);
        model.configure(s);
        EXPECT_FALSE(model.display().hasReading) << "the big reading starts afresh";
        // The A string heard 111 Hz: 15.67 cents sharp of 110 Hz.
        EXPECT_EQ(model.strings()[1].read, r.kept);
        if (r.kept) {
            EXPECT_NEAR(model.strings()[1].cents, 15.67, 0.01);
            ASSERT_TRUE(model.ageOf(1));
            EXPECT_NEAR(*model.ageOf(1), 1.94, 1e-9);
        } else {
            EXPECT_FALSE(model.ageOf(1));
        }
        EXPECT_FALSE(model.strings()[0].read);
    }
}

TEST(StageModel, ModeWords)
{
    EXPECT_EQ(parseMode("chromatic"), Mode::Chromatic);
    EXPECT_EQ(parseMode("tuning"), Mode::Tuning);
    EXPECT_EQ(parseMode("strum"), Mode::Strum);
    EXPECT_FALSE(parseMode("Tuning"));
    EXPECT_FALSE(parseMode("Strum"));
    EXPECT_FALSE(parseMode(""));
    EXPECT_STREQ(modeId(Mode::Chromatic), "chromatic");
    EXPECT_STREQ(modeId(Mode::Tuning), "tuning");
    EXPECT_STREQ(modeId(Mode::Strum), "strum");
}

} // namespace
} // namespace korvelo::stage
