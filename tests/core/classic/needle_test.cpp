// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/classic/needle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace korvelo {
namespace {

// One ratio with the drawing positions worked out for it, so that the layout is checked against
// written numbers and not against the same formula.
struct WorkedRow {
    const char* what;
    Extended ratio;
    double angle;  // to three decimals
    // Pixel offsets from the pivot: dx and dy lead to the tip, ox sideways to the start. The pivot
    // is at (258, 199) by default, and dy counts upwards.
    std::int32_t dx, dy, ox;
    // Start, middle and end of the needle: a first segment runs from s to m and a second from m to
    // e.
    NeedlePoint s, m, e;
    // GoogleTest finds this by its name and prints the row's text in a failure instead of its raw
    // bytes.
    friend void PrintTo(const WorkedRow& row, std::ostream* os) { *os << row.what; }
};

class NeedleWorkedTable : public ::testing::TestWithParam<WorkedRow> {};

TEST_P(NeedleWorkedTable, Positions)
{
    const WorkedRow& row = GetParam();
    const NeedleGeometry g = needleGeometry(row.ratio);
    // The table gives three decimals, so half a unit of the third is allowed; the pixel values
    // below must match exactly.
    EXPECT_NEAR(static_cast<double>(g.angle), row.angle, 0.0005);
    EXPECT_EQ(g.dx, row.dx);
    EXPECT_EQ(g.dy, row.dy);
    EXPECT_EQ(g.ox, row.ox);
    EXPECT_EQ(g.s, row.s);
    EXPECT_EQ(g.m, row.m);
    EXPECT_EQ(g.e, row.e);
}

// The angle is 90 - 1050 * log10(ratio), with the ratio held within 0.938 to 1.065. For 1.01 that
// is 85.463 degrees, so dx is 12, dy 158 and ox 5. Then s is (258 + 5, 199 - 62) = (263, 137), e
// is (258 + 12, 199 - 158) = (270, 41), and the middle x is (263 + 270) / 2 = 266.5, cut to 266.
INSTANTIATE_TEST_SUITE_P(
    Layout, NeedleWorkedTable,
    ::testing::Values(
        WorkedRow{"lower bound", 0.938L, 119.187, -77, 138, -35, {223, 137}, {202, 99}, {181, 61}},
        WorkedRow{"below the lower bound", 0.5L, 119.187, -77, 138, -35, {223, 137}, {202, 99}, {181, 61}},
        WorkedRow{"zero", 0.0L, 119.187, -77, 138, -35, {223, 137}, {202, 99}, {181, 61}},
        WorkedRow{"negative", -3.0L, 119.187, -77, 138, -35, {223, 137}, {202, 99}, {181, 61}},
        WorkedRow{"minus 100 cents", std::pow(2.0L, -1.0L / 12), 116.340, -70, 142, -31, {227, 137}, {207, 97}, {188, 57}},
        WorkedRow{"0.99", 0.99L, 94.583, -13, 157, -5, {253, 137}, {249, 89}, {245, 42}},
        WorkedRow{"in tune", 1.0L, 90.000, 0, 158, 0, {258, 137}, {258, 89}, {258, 41}},
        WorkedRow{"1.01, midpoint truncated", 1.01L, 85.463, 12, 158, 5, {263, 137}, {266, 89}, {270, 41}},
        WorkedRow{"plus 100 cents", std::pow(2.0L, 1.0L / 12), 63.660, 70, 142, 31, {289, 137}, {308, 97}, {328, 57}},
        WorkedRow{"upper bound", 1.065L, 61.283, 76, 139, 34, {292, 137}, {313, 98}, {334, 60}},
        WorkedRow{"above the upper bound", 2.0L, 61.283, 76, 139, 34, {292, 137}, {313, 98}, {334, 60}},
        WorkedRow{"infinite", std::numeric_limits<Extended>::infinity(), 61.283, 76, 139, 34, {292, 137}, {313, 98}, {334, 60}}),
    [](const auto& param) {
        // Test names may hold letters, digits and underscores, so other characters are replaced:
        // "in tune" becomes "in_tune".
        std::string name = param.param.what;
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST(Needle, BoundsDrawExactlyLikeBeyondThem)
{
    // Compared exactly: a ratio beyond a bound is replaced by the bound itself, so nothing may
    // differ, not even the last bit of the angle.
    EXPECT_EQ(needleGeometry(0.938L), needleGeometry(0.1L));
    EXPECT_EQ(needleGeometry(1.065L), needleGeometry(10.0L));
    EXPECT_EQ(needleAngle(0.938L), needleAngle(0.9379L));
    EXPECT_EQ(needleAngle(1.065L), needleAngle(1.0651L));
    // A ratio just inside the bound must still move the needle, which shows that the limit does
    // not set in too early.
    EXPECT_NE(needleAngle(0.9381L), needleAngle(0.938L));
    EXPECT_NE(needleAngle(1.0649L), needleAngle(1.065L));
}

TEST(Needle, AngleIsHeldWithFortyBits)
{
    for (const Extended ratio : {0.95L, 0.99L, 1.003L, 1.01L, 1.05L}) {
        const Extended angle = needleAngle(ratio);
        int exponent = 0;
        // frexp gives a fraction from 0.5 up to 1. Multiplied by 2^40 it is a whole number exactly
        // when the angle needs no more than 40 significant bits.
        const Extended scaled = std::ldexp(std::frexp(angle, &exponent), 40);
        EXPECT_EQ(scaled, std::floor(scaled)) << static_cast<double>(ratio);
        // These angles lie between 64 and 128 degrees, where the last of 40 bits is worth 2^-33,
        // about 1.2e-10. The tolerance leaves room for that rounding.
        EXPECT_NEAR(static_cast<double>(angle),
                    static_cast<double>(90.0L - 1050.0L * std::log10(ratio)), 1e-9);
    }
}

TEST(Needle, NaNRaisesMathError)
{
    // NaN compares false with both bounds, so it cannot be held to either as infinity is; it has
    // to raise instead.
    EXPECT_THROW(needleGeometry(std::numeric_limits<Extended>::quiet_NaN()), MathError);
}

TEST(Needle, FollowsImage1)
{
    const NeedleGeometry here = needleGeometry(1.01L);
    // The last two arguments are the image's left and top. Their defaults are 158 and 16, so this
    // call moves the picture 20 right and 5 up.
    const NeedleGeometry moved = needleGeometry(1.01L, 158 + 20, 16 - 5);
    EXPECT_EQ(moved.dx, here.dx);
    EXPECT_EQ(moved.dy, here.dy);
    EXPECT_EQ(moved.s, (NeedlePoint{here.s.x + 20, here.s.y - 5}));
    EXPECT_EQ(moved.e, (NeedlePoint{here.e.x + 20, here.e.y - 5}));
    // The pivot is now (278, 194). The middle is cut once from the full sum: x is (556 + 5 + 12) /
    // 2 = 286, which is the unmoved 266 plus 20.
    EXPECT_EQ(moved.m, (NeedlePoint{(2 * 278 + here.ox + here.dx) / 2, (2 * 194 - 62 - here.dy) / 2}));
}

// Refreshing Image2 (x 179..342, y 35..140) must erase any needle: both
// segments, the 3-pixel one with a pixel either side, stay inside it.
TEST(Needle, EveryNeedleLiesInsideImage2)
{
    constexpr std::int32_t left = 179, right = 342, top = 35, bottom = 140;
    // A straight segment stays within a rectangle when both its ends do, so checking the three
    // points covers both lines. The margin is the extra pixel on either side of the thicker
    // segment from s to m.
    auto inside = [&](NeedlePoint p, std::int32_t margin) {
        return p.x - margin >= left && p.x + margin <= right && p.y - margin >= top
            && p.y + margin <= bottom;
    };
    const int steps = 20000;
    for (int i = 0; i <= steps; ++i) {
        // The sweep starts below the lower bound and ends above the upper one, so the held
        // positions are covered along with those between.
        const Extended ratio = 0.93L + (1.07L - 0.93L) * i / steps;
        const NeedleGeometry g = needleGeometry(ratio);
        ASSERT_TRUE(inside(g.s, 1)) << static_cast<double>(ratio);
        ASSERT_TRUE(inside(g.m, 1)) << static_cast<double>(ratio);
        ASSERT_TRUE(inside(g.e, 0)) << static_cast<double>(ratio);
        ASSERT_GE(g.dy, 138);
        ASSERT_LE(g.dy, 158);
    }
}

TEST(Needle, NeedleSwingsMonotonically)
{
    Extended previousAngle = needleAngle(0.938L);
    std::int32_t previousDx = needleGeometry(0.938L).dx;
    for (int i = 1; i <= 2000; ++i) {
        const Extended ratio = 0.938L + (1.065L - 0.938L) * i / 2000;
        const NeedleGeometry g = needleGeometry(ratio);
        // The angle must fall strictly as the ratio grows, while dx may repeat: 2000 steps share
        // the 153 pixels from -77 to 76.
        ASSERT_LT(g.angle, previousAngle) << static_cast<double>(ratio);
        ASSERT_GE(g.dx, previousDx) << static_cast<double>(ratio);
        previousAngle = g.angle;
        previousDx = g.dx;
    }
}

TEST(Needle, TickAnglesForCents)
{
    const struct { Extended cents; double angle; } rows[] = {
        {-100, 116.34}, {-75, 109.76}, {-50, 103.17}, {-25, 96.59}, {0, 90.0},
        {25, 83.41},    {50, 76.83},   {75, 70.24},   {100, 63.66},
    };
    for (const auto& row : rows)
        EXPECT_NEAR(static_cast<double>(needleAngleForCents(row.cents)), row.angle, 0.005)
            << static_cast<double>(row.cents);
    // One cent is 1050 * log10(2) / 1200, about 0.2634 degrees. The scale is even in cents, so 100
    // cents are 26.34 degrees to either side of 90.
    EXPECT_NEAR(static_cast<double>(needleAngleForCents(0) - needleAngleForCents(1)), 0.2634, 0.00005);
    // The same angle the needle takes for that ratio, before the 6-byte real.
    EXPECT_NEAR(static_cast<double>(needleAngleForCents(-100)),
                static_cast<double>(needleAngle(std::pow(2.0L, -1.0L / 12))), 1e-9);
}

} // namespace
} // namespace korvelo
