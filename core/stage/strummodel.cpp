// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/stage/strummodel.h"

#include "core/analysis/transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvelo::stage {

// Decides which readings the strings' cards show when several strings ring together. Samples enter
// through feed, which passes the strum reading's estimates to apply; apply gathers each string's
// readings since the last onset and commits them to m_strings, in tuning mode only once enough
// strings have started together. cards then merges these with the single-note readings, and
// strumSceneState puts the result into the scene. configure drops all readings but not the count
// of samples fed, so times continue across a change of settings.
StrumModel::StrumModel()
{
    configure({Mode::Tuning, instruments().front().tunings.front(), std::nullopt,
               ReferenceDefaultTenths, DefaultInTuneBand});
}

void StrumModel::configure(const StageSettings& settings)
{
    m_settings = settings;
    const std::size_t n = settings.tuning.notes.size();
    m_strings.clear();
    for (int note : settings.tuning.notes)
        m_strings.push_back({note, false, 0.0, 0.0});
    m_firstAt.assign(n, std::nullopt);
    m_latest.assign(n, std::nullopt);
    m_onsetAt = -1.0;
    m_strum = false;
    m_strumFrom = m_strumUntil = -1.0;
    m_reading.reset();
    m_readStrings.clear();
    if (settings.mode == Mode::Chromatic)
        return;
    // Strings the reading's band cannot hold (an own tuning's lowest or
    // highest notes) have no strum reading; the others still do.
    const double a4 = referenceHz(settings.referenceTenths);
    // Dividing by the ratio that SearchCents stands for leaves that much room between the highest
    // reference accepted and the band's top.
    const double top = TaperedTransform::BandTop * ReadingRate / std::exp2(StrumReading::SearchCents / 1200.0);
    std::vector<double> references;
    for (std::size_t i = 0; i < n && references.size() < MaxTuningStrings; ++i) {
        const double hz = noteFrequency(settings.tuning.notes[i], a4);
        if (hz >= StrumReading::LowestHz && hz < std::min(top, HighestHz)) {
            references.push_back(hz);
            // Skipped strings make the two numberings differ: if string 0 is out of the band,
            // reference 0 belongs to string 1. apply needs this map to find the card.
            m_readStrings.push_back(static_cast<int>(i));
        }
    }
    // With m_reading left empty, feed only counts samples and cards returns the single-note
    // readings unchanged.
    if (references.empty())
        return;
    m_reading.emplace(ReadingRate, references);
    // The new reading's clock starts at zero, so what was fed before is added to its times: after
    // 8192 samples at 4096 Hz the offset is 2 s.
    m_clockOffset = static_cast<double>(m_fed) / ReadingRate;
}

void StrumModel::feed(const std::int16_t* samples, std::size_t count)
{
    // Counted even when no strum is read, or a reading made later would get too small an offset.
    m_fed += count;
    if (!m_reading)
        return;
    m_estimates.clear();
    m_reading->feed(samples, count, m_estimates);
    for (const StrumEstimate& e : m_estimates)
        apply(e);
}

void StrumModel::commit(std::size_t string, double cents, double time)
{
    m_strings[string] = {m_strings[string].note, true, cents, time};
}

void StrumModel::apply(const StrumEstimate& e)
{
    const double now = e.time + m_clockOffset;
    // Handled before the readings, so those in the same estimate belong to the new onset. The old
    // strum's span must be closed before m_strum is cleared. m_strings is left alone, so the cards
    // keep the last strum's values.
    if (e.onset) {
        m_onsetAt = now;
        if (m_strum)
            m_strumUntil = now;
        std::fill(m_firstAt.begin(), m_firstAt.end(), std::nullopt);
        std::fill(m_latest.begin(), m_latest.end(), std::nullopt);
        m_strum = false;
    }
    if (!e.sounding)
        return;
    const double a4 = referenceHz(m_settings.referenceTenths);
    for (std::size_t i = 0; i < e.strings.size() && i < m_readStrings.size(); ++i) {
        if (!e.strings[i])
            continue;
        const auto s = static_cast<std::size_t>(m_readStrings[i]);
        const double cents = centsBetween(e.strings[i]->frequency, noteFrequency(m_strings[s].note, a4));
        m_latest[s] = StringState{m_strings[s].note, true, cents, now};
        // Later readings replace m_latest but not this time, because a strum is judged by when its
        // strings started.
        if (!m_firstAt[s])
            m_firstAt[s] = now;
    }
    if (m_settings.mode == Mode::Tuning && !m_strum) {
        // The most strings whose first readings lie within the start's span.
        std::vector<double> starts;
        for (const auto& at : m_firstAt)
            if (at)
                starts.push_back(*at);
        std::sort(starts.begin(), starts.end());
        std::size_t together = 0;
        // Slides a window over the sorted starts. With 0.00, 0.05, 0.09 and 0.10 s, the third
        // moves lo to 0.05 and the fourth makes three within 0.060 s. The 1e-9 keeps rounding from
        // excluding a gap of exactly the limit.
        for (std::size_t lo = 0, hi = 0; hi < starts.size(); ++hi) {
            while (starts[hi] - starts[lo] > StrumStartSeconds + 1e-9)
                ++lo;
            together = std::max(together, hi - lo + 1);
        }
        if (together < static_cast<std::size_t>(StrumLeastStrings))
            return;
        m_strum = true;
        // The span goes back to the onset, not to the moment of recognition, so that cards also
        // hides single-note readings made in between.
        m_strumFrom = m_onsetAt;
        m_strumUntil = std::numeric_limits<double>::infinity();
        // The readings held back until it was a strum are shown now.
        for (std::size_t s = 0; s < m_latest.size(); ++s)
            if (m_latest[s])
                commit(s, m_latest[s]->cents, m_latest[s]->time);
        return;
    }
    // Reached in strum mode, or in tuning mode once the strum is recognised. m_latest[s] is set,
    // since the loop above filled it for the same strings in this call.
    for (std::size_t i = 0; i < e.strings.size() && i < m_readStrings.size(); ++i) {
        const auto s = static_cast<std::size_t>(m_readStrings[i]);
        if (e.strings[i])
            commit(s, m_latest[s]->cents, now);
    }
}

std::vector<StringState> StrumModel::cards(const std::vector<StringState>& single) const
{
    // The size test keeps the indexing below in range when the caller's strings come from another
    // tuning.
    if (m_settings.mode == Mode::Chromatic || !m_reading || single.size() != m_strings.size())
        return single;
    if (m_settings.mode == Mode::Strum)
        return m_strings;
    std::vector<StringState> shown = single;
    for (std::size_t s = 0; s < shown.size(); ++s) {
        // What the single-note reading read while the last strum rang is
        // one note of the chord, not that string's.
        if (shown[s].read && shown[s].time >= m_strumFrom && shown[s].time < m_strumUntil)
            shown[s].read = false;
        // The newer reading wins and a tie goes to the strum, so a string plucked alone after the
        // chord replaces its strum reading.
        if (m_strings[s].read && (!shown[s].read || m_strings[s].time >= shown[s].time))
            shown[s] = m_strings[s];
    }
    return shown;
}

SceneState strumSceneState(const StageModel& model, const StrumModel& strum, double strobePhase)
{
    SceneState state = sceneState(model, strobePhase);
    state.strings = strum.cards(model.strings());
    // The ages must be worked out again for the replaced cards. Both models have to be fed the
    // same samples, as the strum's times are subtracted from the stage model's clock.
    state.ages.clear();
    for (const StringState& s : state.strings)
        state.ages.push_back(s.read ? std::optional<double>(model.now() - s.time) : std::nullopt);
    return state;
}

} // namespace korvelo::stage
