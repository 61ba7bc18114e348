// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/analysis/continuous.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace korvelo {

namespace {

// A hop this many times louder than both hops before it is an onset.
constexpr double OnsetRise = 3.0;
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
    : m_rate(sampleRate), m_analyser(sampleRate, LongestWindow), m_whole(whole)
{
    m_range = m_whole;
    m_firstWindow = windowFor(m_whole.lowHz, m_rate);
    // A reading every 31 ms: only the first partial is refined (see there).
    m_analyser.setRefineEveryPartial(false);
    m_history.assign(LongestWindow, 0.0f);
    m_hop.reserve(Hop);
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
    m_leastLevel = rms;
}

void ContinuousReading::reset()
{
    std::fill(m_history.begin(), m_history.end(), 0.0f);
    m_hop.clear();
    m_fed = 0;
    m_inNote = false;
    m_noteSamples = 0;
    m_noteLoudest = 0.0;
    m_previousLevels[0] = m_previousLevels[1] = 0.0;
    m_previousMean = 0.0;
}

void ContinuousReading::feed(const float* samples, std::size_t count,
                             std::vector<ContinuousEstimate>& out)
{
    if (samples == nullptr && count > 0)
        throw std::invalid_argument("ContinuousReading: no samples");
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(samples[i]))
            throw std::invalid_argument("ContinuousReading: a sample that is not a number");
        m_hop.push_back(samples[i]);
        if (m_hop.size() == Hop)
            completeHop(out);
    }
}

void ContinuousReading::feed(const std::int16_t* samples, std::size_t count,
                             std::vector<ContinuousEstimate>& out)
{
    if (samples == nullptr && count > 0)
        throw std::invalid_argument("ContinuousReading: no samples");
    for (std::size_t i = 0; i < count; ++i) {
        m_hop.push_back(static_cast<float>(samples[i]));
        if (m_hop.size() == Hop)
            completeHop(out);
    }
}

void ContinuousReading::completeHop(std::vector<ContinuousEstimate>& out)
{
    std::rotate(m_history.begin(), m_history.begin() + static_cast<std::ptrdiff_t>(Hop),
                m_history.end());
    std::copy(m_hop.begin(), m_hop.end(), m_history.end() - static_cast<std::ptrdiff_t>(Hop));
    m_hop.clear();
    m_fed += Hop;

    const auto hopBegin = m_history.end() - static_cast<std::ptrdiff_t>(Hop);
    double mean = 0.0;
    for (auto it = hopBegin; it != m_history.end(); ++it)
        mean += *it;
    mean /= static_cast<double>(Hop);
    double power = 0.0;
    for (auto it = hopBegin; it != m_history.end(); ++it)
        power += (*it - mean) * (*it - mean);
    const double level = std::sqrt(power / static_cast<double>(Hop));

    const double before = std::max(m_previousLevels[0], m_previousLevels[1]);
    m_previousLevels[0] = m_previousLevels[1];
    m_previousLevels[1] = level;
    const double previousMean = m_previousMean;
    m_previousMean = mean;
    const bool onset = level >= m_leastLevel && level > OnsetRise * before;
    if (onset) {
        // The note begins at the hop's first sample that stands out of the
        // hops before: the window then starts on it, and the taper's rise
        // (not an edge inside the window) meets the attack.
        const double centre = m_fed == Hop ? mean : previousMean;
        const double outstanding = std::max(OnsetRise * before, m_leastLevel);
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
        if (level < m_leastLevel || level < NoteRelease * m_noteLoudest)
            m_inNote = false;
    }

    ContinuousEstimate reading;
    reading.time = static_cast<double>(m_fed) / m_rate;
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
    m_window.assign(m_history.end() - static_cast<std::ptrdiff_t>(length), m_history.end());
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
