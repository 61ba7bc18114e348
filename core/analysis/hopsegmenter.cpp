// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/analysis/hopsegmenter.h"

#include <algorithm>

namespace korvelo {

// Turns each filled hop into a shifted history and a fresh set of levels. feed() fills m_hop and
// calls completeHop(), which judges the new level against the two stored ones before storing it
// for the hops that follow.
HopSegmenter::HopSegmenter(std::size_t history, const char* reader) : m_reader(reader)
{
    if (history < Hop || history % Hop != 0)
        throw std::invalid_argument("HopSegmenter: the history must be a whole number of hops");
    m_history.assign(history, 0.0f);
    m_hop.reserve(Hop);
}

void HopSegmenter::setLeastLevel(double rms)
{
    // Written as a negated test so that NaN is refused too.
    if (!(rms >= 0.0))
        throw std::invalid_argument(std::string(m_reader) + ": the least level must not be negative");
    m_leastLevel = rms;
}

// The least level set by the caller survives a reset.
void HopSegmenter::reset()
{
    std::fill(m_history.begin(), m_history.end(), 0.0f);
    m_hop.clear();
    m_fed = 0;
    m_previousLevels[0] = m_previousLevels[1] = 0.0;
    m_previousMean = 0.0;
    m_levels = HopLevels{};
}

void HopSegmenter::completeHop()
{
    // Brings the oldest hop to the end, where the copy overwrites it, so the history keeps its
    // size.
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

    m_levels.level = level;
    m_levels.mean = mean;
    m_levels.previousMean = m_previousMean;
    // Read before the shift below, or the hop would be compared with itself. After levels 20 and
    // 40, an onset must exceed 120; digital silence never passes, even with a least level of 0.
    m_levels.before = std::max(m_previousLevels[0], m_previousLevels[1]);
    m_levels.onset = level >= m_leastLevel && level > OnsetRise * m_levels.before;
    m_previousLevels[0] = m_previousLevels[1];
    m_previousLevels[1] = level;
    m_previousMean = mean;
}

} // namespace korvelo
