// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/classic/needle.h"

#include <cmath>
#include <numbers>

namespace korvelo {

namespace {

// Converts a measured-over-reference ratio into the needle's angle and its pixel points. A ratio
// of 1 stands upright at 90 degrees, and higher ratios reduce the angle, leaning the needle right.
// needleGeometry takes its angle from needleAngle, so it draws the clamped ratio.
constexpr Extended Pi = std::numbers::pi_v<Extended>;
constexpr Extended InverseDegrees = 1.0L / 180.0L;  // the Extended nearest 1/180
constexpr Extended DegreesPerDecade = 1050.0L;
constexpr Extended Upright = 90.0L;

Extended clampRatio(Extended ratio)
{
    // NaN fails both comparisons below and would pass through the clamp unchanged.
    if (std::isnan(ratio))
        throw MathError("Invalid floating point operation");
    // Upper bound first, as the meter has always done.
    if (ratio > NeedleHighRatio)
        ratio = NeedleHighRatio;
    if (ratio < NeedleLowRatio)
        ratio = NeedleLowRatio;
    return ratio;
}

} // namespace

Extended needleAngle(Extended ratio)
{
    const ExtendedPrecision precision;
    const Extended clamped = clampRatio(ratio);
    return roundToReal48(Upright - std::log10(clamped) * DegreesPerDecade);
}

// Not clamped, unlike needleAngle: 100 cents gives about 63.66 degrees.
Extended needleAngleForCents(Extended cents)
{
    const ExtendedPrecision precision;
    const Extended ratio = std::pow(2.0L, cents / 1200.0L);
    return checkFinite(Upright - std::log10(ratio) * DegreesPerDecade, "Floating point overflow");
}

NeedleGeometry needleGeometry(Extended ratio, std::int32_t image1Left, std::int32_t image1Top)
{
    const ExtendedPrecision precision;
    const std::int32_t x0 = image1Left + 100;
    const std::int32_t y0 = image1Top + 183;
    const Extended r = NeedleLength;

    NeedleGeometry g;
    g.angle = needleAngle(ratio);
    const Extended theta = (g.angle * Pi) * InverseDegrees;
    g.dy = roundToInt32(std::sin(theta) * r);
    g.dx = roundToInt32(std::cos(theta) * r);
    // The sideways shift at the height of the hidden part, by similar triangles, so the visible
    // start lies on the needle's line.
    g.ox = roundToInt32(checkedDivide(static_cast<Extended>(g.dx) * NeedleHiddenPart,
                                      static_cast<Extended>(g.dy)));
    g.s = {x0 + g.ox, y0 - NeedleHiddenPart};
    // The midpoint of s and e, in integer division. Heights are subtracted because y grows
    // downwards.
    g.m = {(2 * x0 + g.ox + g.dx) / 2, (2 * y0 - NeedleHiddenPart - g.dy) / 2};
    g.e = {x0 + g.dx, y0 - g.dy};
    return g;
}

} // namespace korvelo
