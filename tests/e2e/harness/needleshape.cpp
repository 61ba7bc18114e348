// SPDX-License-Identifier: GPL-3.0-or-later
// The needle the tuner must draw for a ratio, worked out here from the
// dial's formula and nothing of the program's: the end-to-end tests hold
// the screen against it, and its own tests hold it against the dial's
// worked positions.

#include "needlecheck.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvelo::e2e {

namespace {

// Image1 at (158, 16): the pivot is its (100, 183).
constexpr long double X0 = 158 + 100;
constexpr long double Y0 = 16 + 183;
constexpr long double R = 158;
constexpr long double K = 62;

// To the nearest whole number, halves to even, whatever the rounding mode.
long double nearestEven(long double v)
{
    const long double down = std::floor(v);
    const long double frac = v - down;
    if (frac > 0.5L || (frac == 0.5L && std::fmod(down, 2.0L) != 0))
        return down + 1;
    return down;
}

// Kept with a 40-bit significand, halves away from zero (a 6-byte real).
long double fortyBits(long double v)
{
    int exp = 0;
    const long double m = std::frexp(v, &exp);  // |m| in [0.5, 1)
    return std::ldexp(std::round(std::ldexp(m, 40)), exp - 40);
}

} // namespace

long double needleAngleFor(long double ratio)
{
    ratio = std::min(ratio, 1.065L);
    ratio = std::max(ratio, 0.938L);
    return fortyBits(90.0L - std::log10(ratio) * 1050.0L);
}

NeedleShape needleShapeFor(long double ratio)
{
    const long double theta = (needleAngleFor(ratio) * std::numbers::pi_v<long double>) * (1.0L / 180.0L);
    const long double dy = nearestEven(std::sin(theta) * R);
    const long double dx = nearestEven(std::cos(theta) * R);
    const long double ox = nearestEven(dx * K / dy);
    const auto whole = [](long double v) { return static_cast<int>(v); };
    const Point s{whole(X0 + ox), whole(Y0 - K)};
    // "div": truncation toward zero; both numerators are positive here.
    const Point m{whole(2 * X0 + ox + dx) / 2, whole(2 * Y0 - K - dy) / 2};
    const Point e{whole(X0 + dx), whole(Y0 - dy)};
    return NeedleShape{s, m, e};
}

std::vector<NeedleShape> needleShapesBetween(long double lo, long double hi)
{
    std::vector<NeedleShape> out;
    // A step far below one pixel of tip travel (about 0.002 cent for a 4-cent window).
    constexpr int steps = 2000;
    for (int i = 0; i <= steps; ++i) {
        const long double ratio = lo + (hi - lo) * i / steps;
        const NeedleShape shape = needleShapeFor(ratio);
        if (std::find(out.begin(), out.end(), shape) == out.end())
            out.push_back(shape);
    }
    return out;
}

} // namespace korvelo::e2e
