// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the needle off the screen: which of the needles the analysis may
// have drawn for a pitch is on the dial, if any.

#include "xsession.h"

#include <string>
#include <vector>

namespace korvelo::e2e {

// The needle's three points in main-window client coordinates.
struct NeedleShape {
    Point s;  // start, K above the pivot
    Point m;  // where the 3-pixel pen hands over to the 1-pixel pen
    Point e;  // tip
    bool operator==(const NeedleShape&) const = default;
};

// The needle for one ratio (measured / reference frequency) from the dial's
// formula, worked out apart from the program: the angle in degrees as the
// program holds it, and the three points.
long double needleAngleFor(long double ratio);
NeedleShape needleShapeFor(long double ratio);

// Every distinct needle for a ratio between lo and hi.
std::vector<NeedleShape> needleShapesBetween(long double lo, long double hi);

// The ratios within ±cents of the ratio true / reference.
struct RatioWindow {
    long double lo;
    long double hi;
};
RatioWindow ratioWindow(double trueHz, double referenceHz, double cents);

struct NeedleReading {
    bool found = false;          // one candidate is drawn, and nothing else
    NeedleShape shape;           // the candidate that matched
    bool anyNeedle = false;      // some pixel changed at all
    std::string why;             // when not found: what the closest candidate lacked
    // Of the candidate that lay right: the pens' widths across the needle,
    // in pixels, averaged over the rows where the dial under it is not black.
    double innerWidth = 0;       // S to M, drawn 3 wide
    double outerWidth = 0;       // M to E, drawn 1 wide
};

// shot and blank are the same screen rectangle (Image2's), blank taken
// before any needle was drawn; clientOrigin maps client to screen points.
// A candidate matches when its tip and every point of both segments have a
// black pixel within one pixel, every pixel that changed lies on its
// segments (allowing for the 3-pixel pen), and the segments have their pens'
// widths: that rules out a needle at another angle, a second needle left
// behind, a missing erase and a pen of the wrong width.
NeedleReading readNeedle(const Screenshot& shot, const Screenshot& blank, Point clientOrigin,
                         const std::vector<NeedleShape>& candidates);

} // namespace korvelo::e2e
