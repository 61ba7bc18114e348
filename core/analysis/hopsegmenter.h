// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cuts a stream of samples into hops of 128 and keeps the last samples as a
// history, oldest first, for the readings that follow notes hop by hop (the
// continuous and the strum reading). For each hop it gives the hop's level
// (RMS about its own mean, so any DC is left out) and whether the hop is an
// onset: at least the least level and more than OnsetRise times as loud as
// each of the two hops before it.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace korvelo {

struct HopLevels {
    double level = 0.0;         // RMS about the hop's mean, on the input's scale
    double mean = 0.0;          // the hop's mean
    double previousMean = 0.0;  // the mean of the hop before (0 before the first)
    double before = 0.0;        // the louder level of the two hops before
    bool onset = false;
};

class HopSegmenter {
public:
    static constexpr std::size_t Hop = 128;
    // 9.5 dB over both hops before: a string plucked again while it rings
    // still rises this much, a ringing string's beating does not.
    static constexpr double OnsetRise = 3.0;

    // history: samples kept, a whole number of hops (at least one); reader
    // names the reading in the messages of bad input.
    HopSegmenter(std::size_t history, const char* reader);

    // Hops quieter than this RMS are no onset; a negative one throws
    // std::invalid_argument.
    void setLeastLevel(double rms);
    double leastLevel() const { return m_leastLevel; }

    // Forgets the history, the levels and the time.
    void reset();

    // Feeds samples, calling onHop() after each hop completed (then
    // levels() and history() hold it). No samples, or a float sample that
    // is not a number, throw std::invalid_argument; the hops before the
    // fault stay fed.
    template <typename Sample, typename OnHop>
    void feed(const Sample* samples, std::size_t count, OnHop&& onHop)
    {
        static_assert(std::is_same_v<Sample, float> || std::is_same_v<Sample, std::int16_t>);
        if (samples == nullptr && count > 0)
            throw std::invalid_argument(std::string(m_reader) + ": no samples");
        for (std::size_t i = 0; i < count; ++i) {
            if constexpr (std::is_same_v<Sample, float>) {
                if (!std::isfinite(samples[i]))
                    throw std::invalid_argument(std::string(m_reader) + ": a sample that is not a number");
            }
            m_hop.push_back(static_cast<float>(samples[i]));
            if (m_hop.size() == Hop) {
                completeHop();
                onHop();
            }
        }
    }

    // The last hop completed.
    const HopLevels& levels() const { return m_levels; }
    // The last samples, oldest first; the last hop completed at its end.
    const std::vector<float>& history() const { return m_history; }
    // Samples in whole hops since the start (or reset).
    std::size_t fed() const { return m_fed; }

private:
    void completeHop();

    const char* m_reader;
    std::vector<float> m_history;
    std::vector<float> m_hop;  // the hop being filled
    std::size_t m_fed = 0;
    double m_leastLevel = 30.0;
    double m_previousLevels[2] = {0.0, 0.0};
    double m_previousMean = 0.0;
    HopLevels m_levels;
};

} // namespace korvelo
