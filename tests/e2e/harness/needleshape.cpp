// The needle the tuner draws for a ratio, from the core's own geometry: the
// program test checks the screen against it, not against a copy.

#include "needlecheck.h"

#include "core/needle.h"

#include <algorithm>

namespace korvelo::e2e {

NeedleShape needleShapeFor(long double ratio)
{
    const NeedleGeometry g = needleGeometry(ratio);
    return NeedleShape{Point{g.s.x, g.s.y}, Point{g.m.x, g.m.y}, Point{g.e.x, g.e.y}};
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
