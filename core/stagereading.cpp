// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/stagereading.h"

#include <algorithm>
#include <cmath>

namespace korvelo::stage {

// Turns a run of 16-bit samples into one estimate per full hop: time, level, onset, and a
// frequency once enough sound has gathered since the last onset. push fills the hop buffer across
// calls, and hop() then updates the ring, the onset state and the analysis window in that order.
// The state carries over from hop to hop, so samples must arrive in sequence.
double hopLevel(const std::int16_t* samples, std::size_t count)
{
    if (count == 0)
        return -120.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / static_cast<double>(count)) / 32768.0;
    // An rms of 0.1 of full scale gives -20. The cut at 1e-6 keeps zero away from log10 and joins
    // the floor without a step, as 20 * log10(1e-6) is -120.
    return rms > 1e-6 ? 20.0 * std::log10(rms) : -120.0;
}

std::size_t windowFor(double lowHz)
{
    // Three periods of the lowest pitch, counted in samples, so halving lowHz doubles the window
    // until MaxWindow stops it.
    const double periods = 3.0 * ReadingRate / lowHz;
    auto hops = static_cast<std::size_t>(std::ceil(periods / HopSamples));
    return std::clamp(hops * HopSamples, MinWindow, MaxWindow);
}

namespace {

class SlidingReading final : public ContinuousReading {
public:
    SlidingReading() : m_analyser(ReadingRate, MaxWindow)
    {
        m_history.assign(MaxWindow, 0.0f);
        m_window.resize(MaxWindow);
    }

    void setRange(PitchRange range) override
    {
        m_range = range;
        m_minWindow = windowFor(range.lowHz);
    }

    void push(const std::int16_t* samples, std::size_t count,
              std::vector<ContinuousEstimate>& out) override
    {
        for (std::size_t i = 0; i < count; ++i) {
            // A part-filled hop waits here for the next call, so callers may pass blocks of any
            // length.
            m_hop[m_fill++] = samples[i];
            if (m_fill == HopSamples) {
                out.push_back(hop());
                m_fill = 0;
            }
        }
    }

private:
    ContinuousEstimate hop()
    {
        ContinuousEstimate e;
        // Advanced before the division, so the time is that of the hop's end.
        m_samples += HopSamples;
        e.time = static_cast<double>(m_samples) / ReadingRate;
        e.level = hopLevel(m_hop, HopSamples);

        // The history is a ring of the last MaxWindow samples.
        for (std::size_t i = 0; i < HopSamples; ++i)
            m_history[(m_head + i) % MaxWindow] = m_hop[i];
        m_head = (m_head + HopSamples) % MaxWindow;

        const bool loud = e.level >= OnsetLevel;
        // Compared with the hop just before, so a slow swell above OnsetLevel starts no new onset.
        e.onset = loud && (m_lastLevel < OnsetLevel || e.level >= m_lastLevel + OnsetRise);
        m_lastLevel = e.level;
        if (e.onset)
            m_sinceOnset = 0;
        // Added after the reset, so the hop holding the onset belongs to the window; the cap keeps
        // the count within the ring.
        m_sinceOnset = std::min(m_sinceOnset + HopSamples, MaxWindow);
        if (!loud || m_sinceOnset < m_minWindow || m_range.highHz <= m_range.lowHz)
            return e;

        // The samples since the onset, oldest first.
        const std::size_t n = m_sinceOnset;
        // m_head is the next slot to write, just past the newest sample. Adding MaxWindow first
        // keeps the unsigned subtraction from wrapping below zero.
        const std::size_t start = (m_head + MaxWindow - n) % MaxWindow;
        for (std::size_t i = 0; i < n; ++i)
            m_window[i] = m_history[(start + i) % MaxWindow];
        if (auto p = m_analyser.estimateWide(m_window.data(), n, m_range))
            e.frequency = p->frequency;
        return e;
    }

    PitchAnalyser m_analyser;
    PitchRange m_range{};
    std::size_t m_minWindow = MaxWindow;
    std::int16_t m_hop[HopSamples]{};
    std::size_t m_fill = 0;
    std::vector<float> m_history;
    std::vector<float> m_window;
    std::size_t m_head = 0;
    std::size_t m_sinceOnset = 0;
    std::uint64_t m_samples = 0;
    double m_lastLevel = -120.0;
};

} // namespace

std::unique_ptr<ContinuousReading> makeContinuousReading()
{
    return std::make_unique<SlidingReading>();
}

} // namespace korvelo::stage
