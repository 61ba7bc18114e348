// SPDX-License-Identifier: GPL-3.0-or-later
#include "needlecheck.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

namespace korvelo::e2e {

RatioWindow ratioWindow(double trueHz, double referenceHz, double cents)
{
    const long double ratio = static_cast<long double>(trueHz) / referenceHz;
    const long double spread = std::pow(2.0L, static_cast<long double>(cents) / 1200.0L);
    return {ratio / spread, ratio * spread};
}

namespace {

double distanceToSegment(double px, double py, Point a, Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double cx = a.x + t * dx - px, cy = a.y + t * dy - py;
    return std::sqrt(cx * cx + cy * cy);
}

// The integer points of a segment, one per step of its longer axis.
std::vector<Point> pointsAlong(Point a, Point b)
{
    const int n = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
    std::vector<Point> out;
    for (int i = 0; i <= n; ++i) {
        const double t = n ? static_cast<double>(i) / n : 0.0;
        out.push_back(Point{static_cast<int>(std::lround(a.x + t * (b.x - a.x))),
                            static_cast<int>(std::lround(a.y + t * (b.y - a.y)))});
    }
    return out;
}

std::string text(Point p)
{
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

// The needle is steep (61 to 119 degrees), so each pixel row crosses it
// once: the changed pixels of a row near the segment's line are its pen's
// width across that row, w / sin(angle) for a pen w wide. Rows next to
// the ends (the pen's caps) and rows where the dial is black near the line
// (a tick, a sign: those pixels do not change) are left out. Answers the
// mean width over the rows measured, or a negative value when fewer than
// four rows could be measured.
double penWidthAlong(Point a, Point b, const std::set<std::pair<int, int>>& changed,
                     const std::set<std::pair<int, int>>& blackBefore, double* acrossFactor)
{
    const int top = std::min(a.y, b.y) + 3, bottom = std::max(a.y, b.y) - 3;
    const double slope = a.y == b.y ? 0.0 : static_cast<double>(b.x - a.x) / (b.y - a.y);
    *acrossFactor = std::sqrt(1.0 + slope * slope);  // 1 / sin(angle)
    int rows = 0, pixels = 0;
    for (int y = top; y <= bottom; ++y) {
        const double lineX = a.x + (y - a.y) * slope;
        const int from = static_cast<int>(std::floor(lineX)) - 4, to = static_cast<int>(std::ceil(lineX)) + 4;
        bool dialBlack = false;
        int run = 0;
        for (int x = from; x <= to; ++x) {
            dialBlack = dialBlack || blackBefore.count({x, y});
            run += static_cast<int>(changed.count({x, y}));
        }
        if (dialBlack)
            continue;
        ++rows;
        pixels += run;
    }
    return rows >= 4 ? static_cast<double>(pixels) / rows : -1.0;
}

} // namespace

NeedleReading readNeedle(const Screenshot& shot, const Screenshot& blank, Point clientOrigin,
                         const std::vector<NeedleShape>& candidates)
{
    NeedleReading reading;
    // Work in client coordinates, as the needle's geometry is given.
    // Where the needle crosses black parts of the dial (the sharp sign, a
    // tick) its pixels do not change, so a point of it is any black pixel;
    // the pixels that did change must all belong to it.
    std::set<std::pair<int, int>> black;
    const Rect& area = shot.area();
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            if (shot.at(Point{x, y}).isBlack())
                black.insert({x - clientOrigin.x, y - clientOrigin.y});
    std::set<std::pair<int, int>> blackBefore;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            if (blank.at(Point{x, y}).isBlack())
                blackBefore.insert({x - clientOrigin.x, y - clientOrigin.y});
    std::vector<Point> changed;
    std::set<std::pair<int, int>> changedSet;
    for (const Point p : shot.differences(blank)) {
        changed.push_back(Point{p.x - clientOrigin.x, p.y - clientOrigin.y});
        changedSet.insert({changed.back().x, changed.back().y});
    }
    reading.anyNeedle = !changed.empty();
    if (!reading.anyNeedle) {
        reading.why = "no pixel of the dial's window changed: no needle drawn";
        return reading;
    }
    const auto blackNear = [&](Point p) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (black.count({p.x + dx, p.y + dy}))
                    return true;
        return false;
    };

    // A needle that is all on black parts of the dial would be no reading.
    bool anyNewBlack = false;
    for (const Point c : changed)
        anyNewBlack = anyNewBlack || black.count({c.x, c.y});
    if (!anyNewBlack) {
        reading.why = "the dial's window changed, but no new black pixel: no needle drawn";
        return reading;
    }

    std::size_t bestScore = 0;
    for (const NeedleShape& c : candidates) {
        std::ostringstream why;
        std::size_t score = 0;
        bool ok = true;
        if (!blackNear(c.e)) {
            ok = false;
            why << "no black pixel at the tip " << text(c.e) << "; ";
        }
        struct Segment {
            Point from, to;
            const char* name;
        };
        for (const auto& [from, to, name] : {Segment{c.s, c.m, "3-pixel segment"},
                                             Segment{c.m, c.e, "1-pixel segment"}}) {
            std::size_t missing = 0;
            Point firstMissing;
            for (const Point p : pointsAlong(from, to)) {
                if (blackNear(p)) {
                    ++score;
                } else if (missing++ == 0) {
                    firstMissing = p;
                }
            }
            if (missing) {
                ok = false;
                why << missing << " points of the " << name << " " << text(from) << "-" << text(to)
                    << " not black, first " << text(firstMissing) << "; ";
            }
        }
        std::size_t stray = 0;
        Point firstStray;
        for (const Point p : changed) {
            // Centre of the pixel against the ideal segments; the 3-pixel
            // pen reaches 1.5 pixels off its line, its square caps a little more.
            const double d = std::min(distanceToSegment(p.x, p.y, c.s, c.m) - 1.0,
                                      distanceToSegment(p.x, p.y, c.m, c.e));
            if (d > 1.5 && stray++ == 0)
                firstStray = p;
        }
        if (stray) {
            ok = false;
            why << stray << " changed pixels off this needle, first " << text(firstStray) << "; ";
        }
        if (ok) {
            // Both pens: 3 pixels from S to M, 1 pixel from M to E, across
            // the needle; half a pixel either way for the raster.
            struct Pen {
                Point from, to;
                int width;
                const char* name;
                double* measured;
            };
            for (const Pen& pen : {Pen{c.s, c.m, 3, "inner segment", &reading.innerWidth},
                                   Pen{c.m, c.e, 1, "outer segment", &reading.outerWidth}}) {
                double across = 1.0;
                const double run = penWidthAlong(pen.from, pen.to, changedSet, blackBefore, &across);
                *pen.measured = run / across;
                if (run < 0) {
                    ok = false;
                    why << "the " << pen.name << " crosses too much black of the dial to measure its pen; ";
                } else if (std::abs(run / across - pen.width) > 0.5) {
                    ok = false;
                    why << "the " << pen.name << " " << text(pen.from) << "-" << text(pen.to) << " is drawn "
                        << run / across << " pixels wide, not " << pen.width << "; ";
                }
            }
        }
        if (ok) {
            reading.found = true;
            reading.shape = c;
            reading.why.clear();
            return reading;
        }
        if (score >= bestScore) {
            bestScore = score;
            reading.why = "closest candidate S" + text(c.s) + " M" + text(c.m) + " E" + text(c.e)
                          + ": " + why.str();
        }
    }
    return reading;
}

} // namespace korvelo::e2e
