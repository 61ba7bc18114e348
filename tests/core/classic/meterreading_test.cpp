// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/classic/meterreading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace korvelo {
namespace {

// An octave is 1200 cents and doubles the frequency, so 1200 cents give 2, 0 give 1, and -1200
// give one half.
Extended centsRatio(double cents)
{
    return static_cast<Extended>(std::pow(2.0, cents / 1200.0));
}

struct Row {
    std::int32_t tuning;
    std::int32_t string;
    std::optional<double> cents;  // nothing: no estimate
    // Printed in the description but not used for the cents, which come from the ratio. In the
    // second row 82.53 / 82.36 alone would be about 3.6 cents, yet +3.5 is expected.
    float measured;
    float reference;
    const char* name;
    const char* description;
};

TEST(MeterReading, NamesTheStringAndTheDeviation)
{
    // The name rounds to whole cents and the description to one decimal, so 0.49 is "in tune" in
    // one and +0.5 in the other. A deviation of one takes the singular "cent", and zero cents is
    // still shown with a plus sign.
    const Row rows[] = {
        {1, 1, -3.2, 82.21f, 82.36f, "String 1 (E): 3 cents flat", "82.21 Hz against 82.36 Hz, -3.2 cents"},
        {1, 1, 3.5, 82.53f, 82.36f, "String 1 (E): 4 cents sharp", "82.53 Hz against 82.36 Hz, +3.5 cents"},
        {1, 2, 0.49, 110.03f, 110.0f, "String 2 (A): in tune", "110.03 Hz against 110.00 Hz, +0.5 cents"},
        {1, 2, -0.49, 109.97f, 110.0f, "String 2 (A): in tune", "109.97 Hz against 110.00 Hz, -0.5 cents"},
        {1, 3, 0.0, 146.83f, 146.83f, "String 3 (D): in tune", "146.83 Hz against 146.83 Hz, +0.0 cents"},
        {1, 4, -1.0, 195.89f, 196.0f, "String 4 (G): 1 cent flat", "195.89 Hz against 196.00 Hz, -1.0 cents"},
        {1, 5, 1.2, 247.11f, 246.94f, "String 5 (H): 1 cent sharp", "247.11 Hz against 246.94 Hz, +1.2 cents"},
        {5, 1, -45.0, 71.49f, 73.37f, "String 1 (D): 45 cents flat", "71.49 Hz against 73.37 Hz, -45.0 cents"},
        {2, 5, 300.0, 277.18f, 233.07f, "String 5 (A#): 300 cents sharp", "277.18 Hz against 233.07 Hz, +300.0 cents"},
        {1, 6, std::nullopt, 0.0f, 329.62f, "String 6 (E): no reading", "Nothing measured against 329.62 Hz"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A row without cents passes an empty optional, which asks for the "no reading" wording.
        // That differs from 0 cents, which is a measurement and reads "in tune".
        const std::optional<Extended> ratio
            = row.cents ? std::optional<Extended>(centsRatio(*row.cents)) : std::nullopt;
        const MeterReading reading = meterReading(row.tuning, row.string, ratio, row.measured, row.reference);
        EXPECT_EQ(reading.name, row.name);
        EXPECT_EQ(reading.description, row.description);
    }
}

TEST(MeterReading, BrokenRatioIsNoReadingAndBadStringsAreRefused)
{
    // A ratio of zero, below zero, NaN or infinity has no usable logarithm, so it is worded like a
    // missing estimate and does not throw.
    for (const Extended bad : {0.0L, -1.0L, static_cast<Extended>(NAN), static_cast<Extended>(INFINITY)})
        EXPECT_EQ(meterReading(1, 1, bad, 0.0f, 82.36f).name, "String 1 (E): no reading");
    // Tunings run from 1 to 11 and strings from 1 to 6. Values just outside either range are
    // refused even when there is no ratio to show.
    EXPECT_THROW(meterReading(0, 1, std::nullopt, 0.0f, 82.36f), std::out_of_range);
    EXPECT_THROW(meterReading(12, 1, std::nullopt, 0.0f, 82.36f), std::out_of_range);
    EXPECT_THROW(meterReading(1, 0, std::nullopt, 0.0f, 82.36f), std::out_of_range);
    EXPECT_THROW(meterReading(1, 7, std::nullopt, 0.0f, 82.36f), std::out_of_range);
}

} // namespace
} // namespace korvelo
