// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The precise reading in the classic tuner's terms: the pitch analyser
// (core/analysis) searching the same window around a string's reference as
// FFTUnit's peak search, over the tunings catalogue's strings.

#include "core/analysis/pitchanalyser.h"

#include <cstdint>
#include <optional>

namespace korvelo {

// The window the tuner searches around a string's reference, in Hz.
PitchRange stringWindow(float targetFreq);

// The range of every string of every tuning, three semitones either side.
PitchRange instrumentRange();

// The precise reading of one recorded block in the tuner's own terms: the
// samples as the cycle holds them (0..65535 about 32768), searched within
// the same window around targetFreq as FindFrequency searches. Nothing
// where the block has no pitch there, or where its pitch over the
// instrument's range is another note.
std::optional<double> PreciseFrequency(const float* samples, std::int32_t count, float targetFreq);

// The number (1..6) of the string of a tuning whose reference lies nearest
// in cents to freqHz.
std::int32_t nearestString(std::int32_t tuning, double freqHz);

// The string a recorded block sounds in a tuning, from a pitch estimate over
// the range of all six strings (three semitones beyond the lowest and the
// highest); nothing when the block has no pitch there.
std::optional<std::int32_t> StringOfBlock(const float* samples, std::int32_t count,
                                          std::int32_t tuning);

} // namespace korvelo
