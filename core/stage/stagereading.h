// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stage view's reading of the live input: one estimate per hop of 128
// samples at 4096 Hz (31.25 ms), each with its time and the hop's level.
//
// stage::ContinuousReading is the small interface the stage view is written
// against; makeContinuousReading puts it on the core's continuous reading
// (core/analysis/continuous.h), whose window starts at each onset and grows while
// the note lasts (up to 2048 samples). An estimate counts once the window
// holds three periods of the lowest note searched for: 256 samples
// (62.5 ms) down to 68 Hz, 512 samples (125 ms) for B0 at 30.9 Hz.

#include "core/analysis/pitchanalyser.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace korvelo::stage {

inline constexpr double ReadingRate = 4096.0;
inline constexpr std::size_t HopSamples = 128;
inline constexpr std::size_t MaxWindow = 2048;
inline constexpr std::size_t MinWindow = 256;

// The hop level in dB of full scale (RMS of 16-bit samples over 32768);
// silence is -120.
double hopLevel(const std::int16_t* samples, std::size_t count);

struct ContinuousEstimate {
    double time = 0.0;                 // s from the start of the input, at the hop's end
    double level = -120.0;             // the hop's level, dBFS
    bool onset = false;                // a note began in this hop
    std::optional<double> frequency;   // Hz; nothing where no pitch was read
};

class ContinuousReading {
public:
    virtual ~ContinuousReading() = default;
    // Where to look for the pitch; takes effect at the next hop.
    virtual void setRange(PitchRange range) = 0;
    // Takes samples (16-bit, 4096 Hz, any count) and appends one estimate
    // for every hop completed.
    virtual void push(const std::int16_t* samples, std::size_t count,
                      std::vector<ContinuousEstimate>& out) = 0;
};

// The samples a window must hold before it reads a pitch as low as lowHz:
// three of its periods, in whole hops, at least MinWindow, at most MaxWindow.
std::size_t windowFor(double lowHz);

// Onsets: a hop at or above OnsetLevel after one below it, or a rise of
// OnsetRise dB over the hop before (a string plucked again while it rings).
inline constexpr double OnsetLevel = -45.0;
inline constexpr double OnsetRise = 6.0;

std::unique_ptr<ContinuousReading> makeContinuousReading();

} // namespace korvelo::stage
