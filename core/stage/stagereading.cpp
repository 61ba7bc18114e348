// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/stage/stagereading.h"

#include "core/analysis/continuous.h"
#include "core/classic/precisereading.h"

#include <algorithm>
#include <cmath>

namespace korvelo::stage {

double hopLevel(const std::int16_t* samples, std::size_t count)
{
    if (count == 0)
        return -120.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / static_cast<double>(count)) / 32768.0;
    return rms > 1e-6 ? 20.0 * std::log10(rms) : -120.0;
}

std::size_t windowFor(double lowHz)
{
    const double periods = 3.0 * ReadingRate / lowHz;
    auto hops = static_cast<std::size_t>(std::ceil(periods / HopSamples));
    return std::clamp(hops * HopSamples, MinWindow, MaxWindow);
}

namespace {

// The core's continuous reading, with what the stage view adds: the hop's
// level in dBFS, the onsets, and no estimate from a window shorter than
// three periods of the lowest note searched for.
class CoreReading final : public ContinuousReading {
public:
    CoreReading() : m_reading(ReadingRate, instrumentRange()) { m_samples.reserve(HopSamples * 8); }

    void setRange(PitchRange range) override
    {
        m_minWindow = windowFor(range.lowHz);
        m_valid = range.highHz > range.lowHz;
        if (m_valid)
            m_reading.selectRange(range.lowHz, range.highHz);
    }

    void push(const std::int16_t* samples, std::size_t count,
              std::vector<ContinuousEstimate>& out) override
    {
        m_samples.assign(samples, samples + count);
        m_core.clear();
        m_reading.feed(m_samples.data(), count, m_core);
        // The core gives one estimate per completed hop, in the order of
        // the hops; the levels are worked out here from the same hops.
        std::size_t next = 0;
        for (std::size_t i = 0; i < count; ++i) {
            m_hop[m_fill++] = samples[i];
            if (m_fill < HopSamples)
                continue;
            m_fill = 0;
            ContinuousEstimate e;
            e.level = hopLevel(m_hop, HopSamples);
            e.onset = e.level >= OnsetLevel && (m_lastLevel < OnsetLevel || e.level >= m_lastLevel + OnsetRise);
            m_lastLevel = e.level;
            m_hops += 1;
            e.time = static_cast<double>(m_hops * HopSamples) / ReadingRate;
            if (next < m_core.size()) {
                const korvelo::ContinuousEstimate& c = m_core[next++];
                if (m_valid && c.hasEstimate && c.windowSeconds * ReadingRate + 0.5 >= static_cast<double>(m_minWindow))
                    e.frequency = c.frequency;
            }
            out.push_back(e);
        }
    }

private:
    korvelo::ContinuousReading m_reading;
    std::vector<korvelo::ContinuousEstimate> m_core;
    std::vector<float> m_samples;
    std::size_t m_minWindow = MaxWindow;
    bool m_valid = false;
    std::int16_t m_hop[HopSamples]{};
    std::size_t m_fill = 0;
    std::uint64_t m_hops = 0;
    double m_lastLevel = -120.0;
};

} // namespace

std::unique_ptr<ContinuousReading> makeContinuousReading()
{
    return std::make_unique<CoreReading>();
}

} // namespace korvelo::stage
