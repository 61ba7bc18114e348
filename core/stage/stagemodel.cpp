// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/stage/stagemodel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvelo::stage {

std::optional<Mode> parseMode(const std::string& text)
{
    if (text == "chromatic")
        return Mode::Chromatic;
    if (text == "tuning")
        return Mode::Tuning;
    if (text == "strum")
        return Mode::Strum;
    return std::nullopt;
}

const char* modeId(Mode mode)
{
    switch (mode) {
    case Mode::Chromatic:
        return "chromatic";
    case Mode::Strum:
        return "strum";
    case Mode::Tuning:
        break;
    }
    return "tuning";
}

StageModel::StageModel()
{
    configure({Mode::Tuning, instruments().front().tunings.front(), std::nullopt,
               ReferenceDefaultTenths, DefaultInTuneBand});
}

void StageModel::configure(const StageSettings& settings)
{
    // The strings' last readings stay across a fixed string and a mode
    // switch, as long as the notes and the reference they were read
    // against do: a player glances back at the cards after changing either.
    const bool sameStrings = settings.tuning.notes == m_settings.tuning.notes
                             && settings.referenceTenths == m_settings.referenceTenths
                             && m_strings.size() == settings.tuning.notes.size();
    m_settings = settings;
    if (m_settings.fixedString && (*m_settings.fixedString < 0
                                   || *m_settings.fixedString >= static_cast<int>(settings.tuning.notes.size())))
        m_settings.fixedString.reset();
    if (!sameStrings) {
        m_strings.clear();
        for (int note : m_settings.tuning.notes)
            m_strings.push_back({note, false, 0.0, 0.0});
    }
    m_display = StageDisplay{};
    m_candidate.reset();
}

PitchRange StageModel::range() const { return rangeAround(m_settings.fixedString); }

PitchRange StageModel::rangeAround(std::optional<int> fixedString) const
{
    if (m_settings.mode == Mode::Chromatic || m_settings.tuning.notes.empty())
        return {ChromaticLowHz, ChromaticHighHz};
    const double a4 = referenceA4();
    int low = 0, high = 0;
    if (fixedString) {
        low = high = m_settings.tuning.notes[static_cast<std::size_t>(*fixedString)];
    } else {
        const auto [lo, hi] = std::minmax_element(m_settings.tuning.notes.begin(),
                                                  m_settings.tuning.notes.end());
        low = *lo;
        high = *hi;
    }
    const double margin = std::exp2(RangeMarginHalfNotes / 12.0);
    // An own tuning may reach notes the reading cannot: the range stays
    // one it takes, and such strings give no reading.
    const double highHz = std::min(noteFrequency(high, a4) * margin, HighestHz);
    return {std::min(noteFrequency(low, a4) / margin, highHz), highHz};
}

PitchRange StageModel::readingRange() const
{
    PitchRange range = rangeAround(std::nullopt);
    range.lowHz = std::min(range.lowHz, ChromaticLowHz);
    return range;
}

std::string apartText(int semitones, int stringNote)
{
    if (semitones == 0)
        return {};
    const int n = std::abs(semitones);
    return std::to_string(n) + (n == 1 ? " semitone " : " semitones ") + (semitones > 0 ? "above " : "below ")
           + noteName(stringNote);
}

void StageModel::apply(const ContinuousEstimate& e)
{
    m_now = e.time;
    m_display.level = e.level;

    // A new note's estimates are confirmed among themselves.
    if (e.onset)
        m_candidate.reset();
    if (!e.sounding) {
        // Held from the note that has ended; nothing from the hop in which
        // it ended is trusted (its window holds the stop).
        m_display.live = false;
        m_candidate.reset();
        return;
    }
    if (!e.frequency)
        return;
    const bool confirmed = m_candidate
                           && std::abs(centsBetween(*e.frequency, *m_candidate)) <= ConfirmCents;
    m_candidate = e.frequency;
    if (confirmed)
        accept(*e.frequency);
}

void StageModel::accept(double frequency)
{
    const double a4 = referenceA4();
    StageDisplay& d = m_display;
    d.hasReading = true;
    d.live = true;
    d.frequency = frequency;
    d.string.reset();
    const NoteReading played = nearestNote(frequency, a4);
    d.played = played.midi;
    d.playedCents = played.cents;
    d.semitonesApart = 0;
    d.apartText.clear();
    if (m_settings.mode == Mode::Chromatic || m_strings.empty()) {
        const NoteReading n = nearestNote(frequency, a4);
        d.midi = n.midi;
        d.cents = n.cents;
        // A string tuned to this note gets the reading too.
        for (auto& s : m_strings)
            if (s.note == n.midi)
                s = {s.note, true, n.cents, m_now};
    } else {
        int best = 0;
        if (m_settings.fixedString) {
            best = *m_settings.fixedString;
        } else {
            double bestCents = std::numeric_limits<double>::infinity();
            for (std::size_t i = 0; i < m_strings.size(); ++i) {
                const double c = std::abs(centsBetween(frequency, noteFrequency(m_strings[i].note, a4)));
                if (c < bestCents) {
                    bestCents = c;
                    best = static_cast<int>(i);
                }
            }
        }
        StringState& s = m_strings[static_cast<std::size_t>(best)];
        d.midi = s.note;
        d.cents = centsBetween(frequency, noteFrequency(s.note, a4));
        d.string = best;
        s = {s.note, true, d.cents, m_now};
        // A semitone or more away: the half notes from the string to the
        // note that sounds, which the view names (a semitone or more off
        // its nearest note is always another note, so never 0).
        if (std::abs(d.cents) >= 100.0) {
            d.semitonesApart = d.played - s.note;
            d.apartText = apartText(d.semitonesApart, s.note);
        }
    }
    d.inTune = std::abs(roundCents(d.cents)) <= m_settings.inTuneBand;
}

std::optional<double> StageModel::ageOf(int string) const
{
    if (string < 0 || string >= static_cast<int>(m_strings.size()))
        return std::nullopt;
    const StringState& s = m_strings[static_cast<std::size_t>(string)];
    if (!s.read)
        return std::nullopt;
    return m_now - s.time;
}

int levelBarValue(double levelDb)
{
    return std::clamp(static_cast<int>(levelDb + LevelBarDb) / LevelStepDb * LevelStepDb, 0, LevelBarDb);
}

bool TextPacer::due(const StageDisplay& d, double now)
{
    const bool fresh = d.live != m_live || d.shownNote() != m_midi || !d.hasReading;
    if (!fresh && now - m_at < TextInterval)
        return false;
    m_at = now;
    m_midi = d.shownNote();
    m_live = d.live;
    return true;
}

void StrobeModel::advance(double seconds, std::optional<double> frequency, double targetHz)
{
    if (!frequency || !(seconds > 0.0))
        return;
    m_phase += (*frequency - targetHz) * seconds;
    m_phase -= std::floor(m_phase);
}

} // namespace korvelo::stage
