// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/analysis/continuous.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace korvelo {

namespace {

constexpr double OnsetRise = HopSegmenter::OnsetRise;
// The note is over when a hop falls this far below its loudest (40 dB).
constexpr double NoteRelease = 1e-2;
// The 16-bit full scale, and the level given for silence.
constexpr double FullScale = 32768.0;
constexpr double SilenceDb = -120.0;

double decibels(double rms)
{
    const double share = rms / FullScale;
    return share > 1e-6 ? 20.0 * std::log10(share) : SilenceDb;
}

} // namespace

std::size_t ContinuousReading::windowFor(double lowHz, double sampleRate)
{
    const double periods = 3.0 * sampleRate / lowHz;
    const double hops = std::ceil(periods / static_cast<double>(Hop));
    if (!(hops < static_cast<double>(LongestWindow / Hop)))
        return LongestWindow;
    return std::max(static_cast<std::size_t>(hops) * Hop, FirstWindow);
}

ContinuousReading::ContinuousReading(double sampleRate, PitchRange whole)
    : m_rate(sampleRate), m_analyser(sampleRate, LongestWindow), m_whole(whole), m_hops(LongestWindow)
{
    m_range = m_whole;
    m_firstWindow = windowFor(m_whole.lowHz, m_rate);
    // A reading every 31 ms: only the first partial is refined (see there).
    m_analyser.setRefineEveryPartial(false);
    m_window.reserve(LongestWindow);
}

void ContinuousReading::selectString(PitchRange window)
{
    if (!(window.lowHz > 0.0) || !(window.highHz < 0.5 * m_rate))
        throw std::invalid_argument("ContinuousReading: the string's window lies outside the band");
    m_stringMode = true;
    m_range = window;
    m_firstWindow = Hop;
}

void ContinuousReading::selectRange(double lowHz, double highHz)
{
    if (!(lowHz > 0.0) || !(highHz >= lowHz) || !(highHz < 0.5 * m_rate))
        throw std::invalid_argument("ContinuousReading: the range must lie within 0 and half the rate");
    m_stringMode = false;
    m_range = {lowHz, highHz};
    m_firstWindow = windowFor(lowHz, m_rate);
}

void ContinuousReading::setLeastLevel(double rms)
{
    if (!(rms >= 0.0))
        throw std::invalid_argument("ContinuousReading: the least level must not be negative");
    m_hops.setLeastLevel(rms);
}

void ContinuousReading::reset()
{
    m_hops.reset();
    m_inNote = false;
    m_noteSamples = 0;
    m_noteLoudest = 0.0;
}

void ContinuousReading::feed(const float* samples, std::size_t count,
                             std::vector<ContinuousEstimate>& out)
{
    m_hops.feed(samples, count, "ContinuousReading", [&] { completeHop(out); });
}

void ContinuousReading::feed(const std::int16_t* samples, std::size_t count,
                             std::vector<ContinuousEstimate>& out)
{
    m_hops.feed(samples, count, "ContinuousReading", [&] { completeHop(out); });
}

void ContinuousReading::completeHop(std::vector<ContinuousEstimate>& out)
{
    const std::vector<float>& history = m_hops.history();
    const auto hopBegin = history.end() - static_cast<std::ptrdiff_t>(Hop);
    const HopLevels& hop = m_hops.levels();
    const double level = hop.level;
    const double before = hop.before;
    const double leastLevel = m_hops.leastLevel();
    const bool onset = hop.onset;
    if (onset) {
        // The note begins at the hop's first sample that stands out of the
        // hops before: the window then starts on it, and the taper's rise
        // (not an edge inside the window) meets the attack.
        const double centre = m_hops.fed() == Hop ? hop.mean : hop.previousMean;
        const double outstanding = std::max(OnsetRise * before, leastLevel);
        std::size_t first = 0;
        while (first + 1 < Hop && std::abs(*(hopBegin + static_cast<std::ptrdiff_t>(first)) - centre)
                                      <= outstanding)
            ++first;
        m_inNote = true;
        m_noteSamples = Hop - first;
        m_noteLoudest = 0.0;
    } else if (m_inNote) {
        m_noteSamples = std::min(m_noteSamples + Hop, LongestWindow);
    }
    if (m_inNote) {
        m_noteLoudest = std::max(m_noteLoudest, level);
        if (level < leastLevel || level < NoteRelease * m_noteLoudest)
            m_inNote = false;
    }

    ContinuousEstimate reading;
    reading.time = static_cast<double>(m_hops.fed()) / m_rate;
    reading.level = decibels(level);
    reading.rms = level;
    reading.onset = onset;
    reading.sounding = m_inNote;
    if (!m_inNote) {
        out.push_back(reading);
        return;
    }
    // The first reading comes once the note has sounded for a hop (over a
    // wide range, where a short window's lobes more easily pass for a
    // subharmonic's partials, for windowFor the lowest note); until it has
    // sounded for FirstWindow samples the window reaches back before the
    // onset to hold that many.
    if (m_noteSamples < m_firstWindow) {
        out.push_back(reading);
        return;
    }
    const std::size_t length = std::max(m_noteSamples, FirstWindow);
    reading.windowSeconds = static_cast<double>(length) / m_rate;
    m_window.assign(history.end() - static_cast<std::ptrdiff_t>(length), history.end());
    const auto estimate
        = m_stringMode ? m_analyser.estimateString(m_window.data(), m_window.size(), m_range, m_whole)
                       : m_analyser.estimateWide(m_window.data(), m_window.size(), m_range);
    if (estimate) {
        reading.frequency = estimate->frequency;
        // 20 dB out of the band's median is the least a partial needs to
        // count; 60 dB is a clean note.
        const double db = 20.0 * std::log10(std::max(estimate->prominence, 1.0));
        reading.confidence = std::clamp((db - 20.0) / 40.0, 0.0, 1.0);
    }
    out.push_back(reading);
}

} // namespace korvelo
