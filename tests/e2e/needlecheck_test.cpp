// SPDX-License-Identifier: GPL-3.0-or-later
// The needle reader of the end-to-end tests, on painted screens: it must
// accept the needle it is told of and nothing else, or the program tests
// would pass on a wrong angle or a needle left behind.

#include "tests/e2e/harness/needlecheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace korvelo::e2e {
namespace {

constexpr Point Origin{100, 50};  // where the client area sits on the screen
constexpr Rect Image2Client{179, 35, 164, 106};
constexpr Rgb Face{247, 247, 247};
constexpr Rgb Black{0, 0, 0};

// Three needles of the dial, as client points: upright, a little sharp,
// a little flat.
constexpr NeedleShape Upright{{258, 137}, {258, 89}, {258, 41}};
constexpr NeedleShape Sharp{{263, 137}, {266, 89}, {270, 41}};
constexpr NeedleShape Flat{{253, 137}, {249, 89}, {245, 42}};

class Canvas {
public:
    Canvas() : m_pixels(static_cast<std::size_t>(Image2Client.width * Image2Client.height), Face) {}

    void set(Point client, Rgb c)
    {
        const int x = client.x - Image2Client.x, y = client.y - Image2Client.y;
        if (x >= 0 && y >= 0 && x < Image2Client.width && y < Image2Client.height)
            m_pixels[static_cast<std::size_t>(y * Image2Client.width + x)] = c;
    }

    // A line of the given pen width, as a canvas without antialiasing draws it.
    void line(Point a, Point b, int width, Point shift = {})
    {
        const int n = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
        for (int i = 0; i <= n; ++i) {
            const double t = n ? static_cast<double>(i) / n : 0.0;
            const int x = static_cast<int>(std::lround(a.x + t * (b.x - a.x))) + shift.x;
            const int y = static_cast<int>(std::lround(a.y + t * (b.y - a.y))) + shift.y;
            for (int dy = -((width - 1) / 2); dy <= width / 2; ++dy)
                for (int dx = -((width - 1) / 2); dx <= width / 2; ++dx)
                    set(Point{x + dx, y + dy}, Black);
        }
    }

    void needle(const NeedleShape& n, Point shift = {}, bool withTip = true, int inner = 3, int outer = 1)
    {
        line(n.s, n.m, inner, shift);
        Point end = n.e;
        if (!withTip) {
            // Stop the thin segment four pixels short of the tip.
            end = Point{n.e.x + (n.m.x - n.e.x) * 4 / 48, n.e.y + 4};
        }
        line(n.m, end, outer, shift);
    }

    Screenshot shot() const
    {
        return Screenshot(Rect{Image2Client.x + Origin.x, Image2Client.y + Origin.y, Image2Client.width,
                               Image2Client.height},
                          m_pixels);
    }

private:
    std::vector<Rgb> m_pixels;
};

struct Row {
    const char* name;
    void (*paint)(Canvas&);
    bool found;
    NeedleShape expected;  // when found
    bool anyNeedle;
    void (*paintDial)(Canvas&) = nullptr;  // black parts of the dial under the needle
    const char* whySays = nullptr;         // when not found: part of the reason
};

// A black sign on the dial across the upper half of the upright needle.
void signOnDial(Canvas& c)
{
    for (int y = 60; y < 72; ++y)
        for (int x = 252; x < 264; ++x)
            c.set({x, y}, Black);
}

const Row Rows[] = {
    {"UprightExactly", [](Canvas& c) { c.needle(Upright); }, true, Upright, true},
    {"SecondCandidate", [](Canvas& c) { c.needle(Sharp); }, true, Sharp, true},
    {"OnePixelRightStillReads", [](Canvas& c) { c.needle(Upright, {1, 0}); }, true, Upright, true},
    {"TwoPixelsRightIsAnotherAngle", [](Canvas& c) { c.needle(Upright, {2, 0}); }, false, {}, true},
    {"FlatIsNoCandidate", [](Canvas& c) { c.needle(Flat); }, false, {}, true},
    {"OldNeedleNotErased", [](Canvas& c) { c.needle(Flat); c.needle(Upright); }, false, {}, true},
    {"TipMissing", [](Canvas& c) { c.needle(Upright, {}, false); }, false, {}, true},
    {"ThinSegmentOnly", [](Canvas& c) { c.line(Upright.m, Upright.e, 1); }, false, {}, true},
    {"StrayPixelBesideTheNeedle", [](Canvas& c) { c.needle(Upright); c.set({300, 120}, Black); }, false, {}, true},
    {"NothingDrawn", [](Canvas&) {}, false, {}, false},
    {"CrossingABlackSignOfTheDial", [](Canvas& c) { signOnDial(c); c.needle(Upright); }, true, Upright, true,
     signOnDial},
    {"OnlyTheSignIsThere", [](Canvas& c) { signOnDial(c); }, false, {}, false, signOnDial},
    {"InnerPenTwoWide", [](Canvas& c) { c.needle(Upright, {}, true, 2, 1); }, false, {}, true, nullptr, "wide, not"},
    {"InnerPenOneWide", [](Canvas& c) { c.needle(Upright, {}, true, 1, 1); }, false, {}, true, nullptr, "wide, not"},
    {"OuterPenTwoWide", [](Canvas& c) { c.needle(Upright, {}, true, 3, 2); }, false, {}, true, nullptr, "wide, not"},
    {"OuterPenThreeWide", [](Canvas& c) { c.needle(Upright, {}, true, 3, 3); }, false, {}, true, nullptr, "wide, not"},
    {"SlantedNeedleBothPensRight", [](Canvas& c) { c.needle(Sharp); }, true, Sharp, true},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class ReadNeedle : public ::testing::TestWithParam<Row> {};

TEST_P(ReadNeedle, AcceptsOnlyACandidateDrawnAlone)
{
    const Row& row = GetParam();
    Canvas dial;
    if (row.paintDial)
        row.paintDial(dial);
    const Screenshot blank = dial.shot();
    Canvas canvas;
    row.paint(canvas);
    const NeedleReading r = readNeedle(canvas.shot(), blank, Origin, {Upright, Sharp});
    EXPECT_EQ(r.found, row.found) << r.why;
    EXPECT_EQ(r.anyNeedle, row.anyNeedle);
    if (row.found) {
        EXPECT_EQ(r.shape, row.expected);
    } else {
        EXPECT_FALSE(r.why.empty()) << "a rejection must say why";
    }
    if (row.whySays) {
        EXPECT_NE(r.why.find(row.whySays), std::string::npos) << r.why;
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ReadNeedle, ::testing::ValuesIn(Rows),
                         [](const auto& row) { return std::string(row.param.name); });

// The expected needles against the dial's worked positions: ratio, angle
// to three decimals, S, M and E (Image1 at 158, 16; pivot 258, 199).
TEST(NeedleShape, MatchesTheWorkedPositions)
{
    struct WorkedRow {
        const char* what;
        long double ratio;
        double angle;
        NeedleShape shape;
    };
    const WorkedRow rows[] = {
        {"0.938", 0.938L, 119.187, {{223, 137}, {202, 99}, {181, 61}}},
        {"below 0.938", 0.5L, 119.187, {{223, 137}, {202, 99}, {181, 61}}},
        {"-100 cents", std::pow(2.0L, -1.0L / 12), 116.340, {{227, 137}, {207, 97}, {188, 57}}},
        {"0.99", 0.99L, 94.583, {{253, 137}, {249, 89}, {245, 42}}},
        {"1.0", 1.0L, 90.000, {{258, 137}, {258, 89}, {258, 41}}},
        {"1.01", 1.01L, 85.463, {{263, 137}, {266, 89}, {270, 41}}},
        {"+100 cents", std::pow(2.0L, 1.0L / 12), 63.660, {{289, 137}, {308, 97}, {328, 57}}},
        {"1.065", 1.065L, 61.283, {{292, 137}, {313, 98}, {334, 60}}},
        {"above 1.065", 2.0L, 61.283, {{292, 137}, {313, 98}, {334, 60}}},
    };
    for (const WorkedRow& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_NEAR(static_cast<double>(needleAngleFor(row.ratio)), row.angle, 0.0005);
        EXPECT_EQ(needleShapeFor(row.ratio), row.shape);
    }
}

TEST(RatioWindow, SpansTheCentsEitherSideOfTheTrueRatio)
{
    struct Case {
        double trueHz, referenceHz, cents;
    };
    for (const Case c : {Case{84.0, 82.36, 2.0}, Case{80.5, 82.36, 2.0}, Case{110.0, 110.0, 5.0}}) {
        const RatioWindow w = ratioWindow(c.trueHz, c.referenceHz, c.cents);
        const long double ratio = static_cast<long double>(c.trueHz) / c.referenceHz;
        EXPECT_NEAR(static_cast<double>(1200.0L * std::log2(ratio / w.lo)), c.cents, 1e-9);
        EXPECT_NEAR(static_cast<double>(1200.0L * std::log2(w.hi / ratio)), c.cents, 1e-9);
    }
}

} // namespace
} // namespace korvelo::e2e
