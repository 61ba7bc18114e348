// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the stage view shows, worked out from the continuous reading's
// estimates (core/analysis/continuous.h, which finds the notes' onsets and
// ends): the note or string read against, the cents and the frequency,
// whether that is in tune, whether the reading is live or held from a note
// that has ended, each string's last reading, the strobe's phase, and how
// often the view repaints them. Widgets paint it.

#include "core/analysis/continuous.h"
#include "core/analysis/pitchanalyser.h"
#include "core/stage/stagenotes.h"

#include <optional>
#include <string>
#include <vector>

namespace korvelo::stage {

// Strum: tuning mode whose strings' cards show only the strum reading
// (core/stage/strummodel.h); the note reads as in tuning mode.
enum class Mode { Chromatic, Tuning, Strum };

// "chromatic" / "tuning" / "strum"; nothing for another word.
std::optional<Mode> parseMode(const std::string& text);
const char* modeId(Mode mode);

// The range the chromatic mode searches: D1 to about F6.
inline constexpr double ChromaticLowHz = 36.7;
inline constexpr double ChromaticHighHz = 1400.0;
// The rate the stage view reads at, and the highest fundamental searched
// in any mode (a tuning's strings above it are not read).
inline constexpr double ReadingRate = 4096.0;
inline constexpr double HighestHz = 1900.0;
// Tuning mode searches three half notes beyond the lowest and highest string
// (or the fixed string).
inline constexpr double RangeMarginHalfNotes = 3.0;

inline constexpr double DefaultInTuneBand = 1.0;  // cents either way

struct StageSettings {
    Mode mode = Mode::Tuning;
    Tuning tuning;                    // the strings, for tuning mode and the overview
    std::optional<int> fixedString;   // 0-based; nothing: chosen from the reading
    int referenceTenths = ReferenceDefaultTenths;
    double inTuneBand = DefaultInTuneBand;
};

struct StringState {
    int note = 0;
    bool read = false;      // has a reading since the tuning or reference last changed
    double cents = 0.0;
    double time = 0.0;      // of the reading, s on the reading's clock
};

struct StageDisplay {
    bool hasReading = false;   // nothing read yet: the view shows dashes
    bool live = false;         // false: held from a note that has ended, shown dimmed
    int midi = 0;              // the note (chromatic) or string's note (tuning)
    double cents = 0.0;
    double frequency = 0.0;
    bool inTune = false;
    std::optional<int> string; // 0-based, tuning mode
    double level = -120.0;     // the last hop's, dBFS
    // The note that sounds (nearest in equal temperament) and its cents.
    int played = 0;
    double playedCents = 0.0;
    // Tuning mode, a semitone or more from the string read against: how many
    // half notes the note that sounds is above (+) or below (-) it; the view
    // then names the played note and says this instead of the cents
    // ("E2", "5 semitones below A2"). 0 within a semitone, and in chromatic mode.
    int semitonesApart = 0;
    std::string apartText;
    // The note the view names: the string's within a semitone, else the
    // note that sounds.
    int shownNote() const { return semitonesApart != 0 ? played : midi; }
};

// "5 semitones below A2", "1 semitone above E4"; empty for 0.
std::string apartText(int semitones, int stringNote);

// An estimate is shown once the one before it in the same note agrees
// within this many cents: a thump or the scrape of a hand gives none that
// agree.
inline constexpr double ConfirmCents = 35.0;

class StageModel {
public:
    StageModel();

    void configure(const StageSettings& settings);
    const StageSettings& settings() const { return m_settings; }
    // Around the notes read against: the chromatic range, or the tuning's
    // strings (or the fixed one) and three half notes beyond.
    PitchRange range() const;
    // Where the continuous reading should look: always a range it takes.
    // The chromatic range, or around all of the tuning's strings even when
    // one is fixed: a note far from the fixed string is read as it sounds,
    // never as its partial nearest that string.
    PitchRange readingRange() const;
    // The lowest note the first reading of a note is ready for: the bottom
    // of range() (chromatic) or of the tuning's strings' range. In tuning
    // mode readingRange() reaches down to the chromatic range's bottom, so a
    // note below the strings is named as it sounds, read once the window
    // holds enough of its periods.
    double promptLowHz() const { return rangeAround(std::nullopt).lowHz; }

    void apply(const ContinuousEstimate& estimate);

    const StageDisplay& display() const { return m_display; }
    const std::vector<StringState>& strings() const { return m_strings; }
    double now() const { return m_now; }
    // Seconds since a string's last reading; nothing before its first.
    std::optional<double> ageOf(int string) const;
    double referenceA4() const { return referenceHz(m_settings.referenceTenths); }

private:
    PitchRange rangeAround(std::optional<int> fixedString) const;
    void accept(double frequency);

    StageSettings m_settings;
    StageDisplay m_display;
    std::vector<StringState> m_strings;
    double m_now = 0.0;
    std::optional<double> m_candidate;  // the note's last unconfirmed or confirmed estimate
};

// How often the view changes what it shows, each change a repaint: the
// level bar in steps of LevelStepDb over the LevelBarDb below full scale
// (the hiss of a quiet room does not move it); the reading's text at once
// for a new note, a reading held or live again, or no reading, else at
// most every TextInterval seconds of the reading's clock (eight times a
// second, as fast as it can be read).
inline constexpr int LevelStepDb = 3;
inline constexpr int LevelBarDb = 60;
inline constexpr double TextInterval = 0.125;

// The level bar's value for a level in dBFS: 0 (-60 dBFS and below) to 60
// (full scale), in whole steps.
int levelBarValue(double levelDb);

class TextPacer {
public:
    // Whether the reading's text is due now (on the reading's clock) for
    // what the model displays; when it is, that is taken as shown.
    bool due(const StageDisplay& display, double now);

private:
    bool m_live = true;
    int m_midi = -1;
    double m_at = -1.0;
};

// The strobe band: its pattern moves at the beat between the string and its
// note (right when sharp), so it stands still in tune and while nothing is
// read. The phase is in pattern periods, 0 to 1.
class StrobeModel {
public:
    void advance(double seconds, std::optional<double> frequency, double targetHz);
    double phase() const { return m_phase; }

private:
    double m_phase = 0.0;
};

} // namespace korvelo::stage
