// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The needle over the dial as pure geometry: where the start point S, the
// midpoint M and the tip E lie for a ratio of measured to reference
// frequency. The window paints S-M 3 pixels wide and M-E 1 pixel wide.

#include "core/classic/numbers.h"

#include <cstdint>

namespace korvelo {

struct NeedlePoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const NeedlePoint&) const = default;
};

struct NeedleGeometry {
    Extended angle = 0;    // degrees, as held in a 6-byte real; 90 is upright
    std::int32_t dx = 0;   // tip offset from the pivot, x to the right
    std::int32_t dy = 0;   // tip offset from the pivot, y upward
    std::int32_t ox = 0;   // x offset where the needle crosses 62 px above the pivot
    NeedlePoint s;         // start, main-window client coordinates
    NeedlePoint m;         // where the pen narrows
    NeedlePoint e;         // tip
    bool operator==(const NeedleGeometry&) const = default;
};

inline constexpr std::int32_t Image1Left = 158;
inline constexpr std::int32_t Image1Top = 16;
inline constexpr std::int32_t NeedleLength = 158;    // R
inline constexpr std::int32_t NeedleHiddenPart = 62; // K: drawn from Y0 - K outward
inline constexpr Extended NeedleLowRatio = 0.938L;
inline constexpr Extended NeedleHighRatio = 1.065L;

// Pivot (X0, Y0) is Image1's (left + 100, top + 183). A NaN ratio raises
// MathError; other ratios are clamped to 0.938..1.065.
NeedleGeometry needleGeometry(Extended ratio, std::int32_t image1Left = Image1Left,
                              std::int32_t image1Top = Image1Top);

// The needle angle 90 - 1050 * log10(ratio) for the clamped ratio, held as a
// 6-byte real.
Extended needleAngle(Extended ratio);

// The angle for a deviation in cents (ratio 2^(cents/1200)), unclamped and
// unrounded: where the dial's ticks lie.
Extended needleAngleForCents(Extended cents);

} // namespace korvelo
