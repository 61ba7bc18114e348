// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One measurement of a recorded block, as the cycle made it: what the
// needle shows, what it was measured against and how it was read. Views
// take it whole instead of reading the analysis' module state.

#include "core/classic/numbers.h"

#include <cstdint>
#include <optional>

namespace korvelo {

// Which reading of a recorded block: the tuner's own (FFT and
// FindFrequency) or the precise one (PreciseFrequency).
enum class ReadingKind { Tuner, Precise };

struct Measurement {
    // Measured over reference, as the needle was given it; none when the
    // block gave no estimate or nothing has been measured yet.
    std::optional<Extended> ratio;
    float measuredHz = 0.0f;
    float referenceHz = 0.0f;
    std::int32_t tuning = 1;  // 1..11
    std::int32_t string = 1;  // 1..6
    ReadingKind reading = ReadingKind::Tuner;
};

} // namespace korvelo
