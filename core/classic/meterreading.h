// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The meter's reading in words, for assistive technology: which string,
// and how far flat or sharp the last measurement put it. Both windows
// give it to their accessibility layer; nothing of it is drawn.

#include "core/classic/measurement.h"
#include "core/classic/numbers.h"

#include <cstdint>
#include <optional>
#include <string>

namespace korvelo {

struct MeterReading {
    std::string name;         // "String 1 (E): 3 cents flat"
    std::string description;  // the frequencies behind it
};

// tuning 1..11 and string 1..6 as measured against; ratio is what the
// needle was given (measured over reference), nothing when the block gave
// no estimate or nothing has been measured yet. Cents are rounded to the
// nearest whole one; under half a cent either way is "in tune".
MeterReading meterReading(std::int32_t tuning, std::int32_t string, std::optional<Extended> ratio,
                          float measuredHz, float referenceHz);
MeterReading meterReading(const Measurement& m);

} // namespace korvelo
