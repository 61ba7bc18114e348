// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/classic/meterreading.h"

#include "core/classic/tunings.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace korvelo {

namespace {

// Words a measurement as two strings: a name with the string, its note and the whole cents flat or
// sharp, and a description with both frequencies and the cents to a tenth. A ratio that cannot be
// expressed in cents gives "no reading" instead.
std::string hertz(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f Hz", value);
    return text;
}

} // namespace

MeterReading meterReading(std::int32_t tuning, std::int32_t string, std::optional<Extended> ratio,
                          float measuredHz, float referenceHz)
{
    // Checked before the catalogue lookup, which indexes by one less than each number.
    if (tuning < 1 || tuning > TuningCount || string < 1 || string > StringCount)
        throw std::out_of_range("meterReading: no such tuning or string");
    const std::string note = TuningCatalogue[static_cast<std::size_t>(tuning - 1)]
                                 .notes[static_cast<std::size_t>(string - 1)];
    const std::string which = "String " + std::to_string(string) + " (" + note + "): ";
    const std::string reference = hertz(static_cast<double>(referenceHz));
    // Written as a negated comparison so that NaN is caught along with zero and negative ratios.
    if (!ratio || !(*ratio > 0.0L) || !std::isfinite(static_cast<double>(*ratio)))
        return {which + "no reading", "Nothing measured against " + reference};

    // An octave, ratio 2, is 1200 cents; a ratio of 1.0058 gives about 10.01, worded "10 cents
    // sharp".
    const double cents = static_cast<double>(1200.0L * std::log2(*ratio));
    const long whole = std::lround(cents);
    std::string verdict;
    if (whole == 0) {
        verdict = "in tune";
    } else {
        const long size = whole < 0 ? -whole : whole;
        verdict = std::to_string(size) + (size == 1 ? " cent " : " cents ")
                  + (whole < 0 ? "flat" : "sharp");
    }
    char detail[96];
    std::snprintf(detail, sizeof detail, "%s against %s, %+.1f cents",
                  hertz(static_cast<double>(measuredHz)).c_str(), reference.c_str(), cents);
    return {which + verdict, detail};
}

MeterReading meterReading(const Measurement& m)
{
    return meterReading(m.tuning, m.string, m.ratio, m.measuredHz, m.referenceHz);
}

} // namespace korvelo
