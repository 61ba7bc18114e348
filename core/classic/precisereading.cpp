// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/classic/precisereading.h"

#include "core/classic/fftunit.h"
#include "core/classic/tunings.h"

#include <algorithm>
#include <cmath>

namespace korvelo {

namespace {

// The reference belongs to the calling thread, which builds its analyser at the first call and
// reuses it afterwards.
PitchAnalyser& blockAnalyser()
{
    // One per thread: the cycle runs on one thread, tests may use others.
    thread_local PitchAnalyser analyser(SampleRate, RecordBlock);
    return analyser;
}

constexpr double ThreeSemitones = 1.0595 * 1.0595 * 1.0595;

} // namespace

// The search window counts half-hertz bins, so halving gives hertz: a target of 110 has bins
// 184..262, hence 92..131 Hz.
PitchRange stringWindow(float targetFreq)
{
    const FFTUnit::SearchWindow window = FFTUnit::searchWindow(targetFreq);
    return {0.5 * window.lo, 0.5 * window.hi};
}

PitchRange instrumentRange()
{
    double lowest = TuningFreqs(1, 1);
    double highest = lowest;
    for (std::int32_t t = 1; t <= TuningCount; ++t) {
        for (std::int32_t s = 1; s <= StringCount; ++s) {
            // The template argument is spelled out because a double and a float would not deduce
            // one common type.
            lowest = std::min<double>(lowest, TuningFreqs(t, s));
            highest = std::max<double>(highest, TuningFreqs(t, s));
        }
    }
    return {lowest / ThreeSemitones, highest * ThreeSemitones};
}

// Passes the string's own window and the wider instrument range together. count must not be
// negative, as the cast would make it a huge size.
std::optional<double> PreciseFrequency(const float* samples, std::int32_t count, float targetFreq)
{
    const auto estimate = blockAnalyser().estimateString(samples, static_cast<std::size_t>(count),
                                                         stringWindow(targetFreq), instrumentRange());
    if (!estimate)
        return std::nullopt;
    return estimate->frequency;
}

std::int32_t nearestString(std::int32_t tuning, double freqHz)
{
    std::int32_t best = 1;
    double bestDistance = 0.0;
    for (std::int32_t s = 1; s <= StringCount; ++s) {
        const double distance = std::abs(std::log2(freqHz / TuningFreqs(tuning, s)));
        if (s == 1 || distance < bestDistance) {
            best = s;
            bestDistance = distance;
        }
    }
    return best;
}

// A tuning outside 1..11, such as the 0 held before any selection, raises RangeError here before
// the analyser runs. Tuning 1 is searched from about 69.3 to 392 Hz.
std::optional<std::int32_t> StringOfBlock(const float* samples, std::int32_t count,
                                          std::int32_t tuning)
{
    double lowest = TuningFreqs(tuning, 1);
    double highest = lowest;
    for (std::int32_t s = 2; s <= StringCount; ++s) {
        lowest = std::min<double>(lowest, TuningFreqs(tuning, s));
        highest = std::max<double>(highest, TuningFreqs(tuning, s));
    }
    const PitchRange range{lowest / ThreeSemitones, highest * ThreeSemitones};
    const auto estimate = blockAnalyser().estimateWide(samples, static_cast<std::size_t>(count), range);
    if (!estimate)
        return std::nullopt;
    return nearestString(tuning, estimate->frequency);
}

} // namespace korvelo
