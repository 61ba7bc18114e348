// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/classic/numbers.h"

#include <cmath>
#include <string>

namespace korvelo {

// Works from the floor and the remainder above it, so negative values need no case of their own:
// -2.5 gives lower -3 and fraction 0.5, and as -3 is odd the result is -2.
Extended roundHalfEven(Extended x)
{
    if (!std::isfinite(x))
        throw MathError("Invalid floating point operation");
    // Exact for every long double: floor and the difference are representable.
    const Extended lower = std::floor(x);
    const Extended fraction = x - lower;
    if (fraction > 0.5L)
        return lower + 1.0L;
    if (fraction < 0.5L)
        return lower;
    // A tie: the even neighbour.
    return std::fmod(lower, 2.0L) == 0.0L ? lower : lower + 1.0L;
}

std::int32_t roundToInt32(Extended x)
{
    const Extended r = roundHalfEven(x);
    // The limits are tested on the rounded value and before the cast, since converting an
    // out-of-range real to an integer is undefined. 2147483647.4 passes; 2147483647.5 rounds up
    // and throws.
    if (r < static_cast<Extended>(std::numeric_limits<std::int32_t>::min())
        || r > static_cast<Extended>(std::numeric_limits<std::int32_t>::max()))
        throw MathError("Floating point overflow");
    return static_cast<std::int32_t>(r);
}

Extended roundToReal48(Extended x)
{
    if (!std::isfinite(x))
        throw MathError("Invalid floating point operation");
    if (x == 0.0L)
        return 0.0L;
    int exponent = 0;
    // 90 splits into 0.703125 and exponent 7. Scaling the fraction by 2^40 puts the 40 kept bits
    // before the point, where rounding drops the rest.
    const Extended fraction = std::frexp(x, &exponent);  // 0.5 <= |fraction| < 1
    // std::round: ties away from zero, exact on a 64-bit significand.
    const Extended r = std::ldexp(std::round(std::ldexp(fraction, 40)), exponent - 40);
    // 8-bit exponent with bias 129 (0 is reserved for zero): normal
    // magnitudes from 2^-128 up to 2^126 * (2 - 2^-39), just under 2^127;
    // no subnormals.
    const Extended smallest = std::ldexp(1.0L, -128);
    const Extended beyond = std::ldexp(1.0L, 127);
    // Both limits are tested after rounding, because rounding can carry: a value just under 2^127
    // may become 2^127 and must then throw.
    if (std::fabs(r) >= beyond)
        throw MathError("Floating point overflow");
    if (std::fabs(r) < smallest)
        return 0.0L;
    return r;
}

void throwSingleError(Extended x)
{
    if (std::isnan(x))
        throw MathError("Invalid floating point operation");
    throw MathError("Floating point overflow");
}

Extended checkedDivide(Extended a, Extended b)
{
    // A zero divisor is sorted out before dividing: 0/0 and NaN/0 are invalid, 5/0 is a division
    // by zero. A NaN divisor passes on to checkFinite.
    if (b == 0.0L) {
        if (a == 0.0L || std::isnan(a))
            throw MathError("Invalid floating point operation");
        throw MathError("Floating point division by zero");
    }
    return checkFinite(a / b, "Floating point overflow");
}

// `what` names only an infinite x; a NaN has its own message.
Extended checkFinite(Extended x, const char* what)
{
    if (!std::isfinite(x))
        throw MathError(std::isnan(x) ? "Invalid floating point operation" : what);
    return x;
}

std::int32_t checkedIntDivide(std::int32_t a, std::int32_t b)
{
    if (b == 0)
        throw MathError("Division by zero");
    if (a == std::numeric_limits<std::int32_t>::min() && b == -1)
        throw MathError("Integer overflow");
    return a / b;
}

void throwRangeError(std::int64_t index, std::int64_t low, std::int64_t high)
{
    throw RangeError("Range check error: index " + std::to_string(index) + " outside "
                     + std::to_string(low) + ".." + std::to_string(high));
}

} // namespace korvelo
