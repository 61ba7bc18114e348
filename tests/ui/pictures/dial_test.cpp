// SPDX-License-Identifier: GPL-3.0-or-later
// The dial as the program embeds it: checked pixel by pixel against the
// meter's layout and scale.

#include "ui/pictures/pictures.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

// Compares the dial picture with a fixed layout and a logarithmic scale, reading exact palette
// colours. The fixture loads the image once per suite into a static pointer that its plain, tick
// and text tests share, so tests must only read it. Tick tests turn a deviation in cents into an
// angle, then walk the image rows that the ray from the pivot crosses between two radii, looking
// for ink at the rounded column. Coordinates are those of the picture itself, and the pivot is the
// point from which the radii are measured.
constexpr int PivotX = 100;
constexpr int PivotY = 183;

constexpr QRgb White = qRgb(255, 255, 255);
constexpr QRgb Black = qRgb(0, 0, 0);
constexpr QRgb Body = qRgb(107, 115, 107);
constexpr QRgb Face = qRgb(247, 247, 247);
constexpr QRgb Bevel = qRgb(156, 156, 156);
constexpr QRgb Yellow = qRgb(255, 255, 0);

// QRect built from two points includes both corners, so this one spans columns 20 to 184, 165
// pixels wide. Inside its two-pixel frame come twelve bevel pixels and two edge pixels at the top
// and left, which is why the face starts at 36, 33.
const QRect MeterWindow(QPoint(20, 17), QPoint(184, 122));
const QRect FaceArea(QPoint(36, 33), QPoint(182, 120));
const QRect CentreBox(QPoint(93, 38), QPoint(107, 50));
const QRect CaptionBox(QPoint(18, 150), QPoint(188, 171));

std::string describe(QRgb c)
{
    return "RGB(" + std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," +
           std::to_string(qBlue(c)) + ")";
}

// Degrees from the rightward horizontal, counter-clockwise on screen.
double scaleAngle(double cents)
{
    // A semitone up, 100 cents, gives 90 - 1050 * 0.025086 = 63.66 degrees. Sharp deviations thus
    // lean right of the vertical and flat ones left, by equal amounts.
    return 90.0 - 1050.0 * std::log10(std::pow(2.0, cents / 1200.0));
}

class DialPicture : public ::testing::Test {
protected:
    // The derived tick and text fixtures are suites of their own and inherit this pair, so each
    // loads the picture again. Suites run one after another, which lets them use the same pointer.
    static void SetUpTestSuite() { s_dial = new QImage(korvelo::dialPicture()); }
    static void TearDownTestSuite()
    {
        delete s_dial;
        s_dial = nullptr;
    }

    // qRgb sets alpha to 255, so the alpha bits are forced on here to make the comparison depend
    // on colour alone.
    static QRgb at(int x, int y) { return s_dial->pixel(x, y) | 0xff000000u; }
    static bool isBlack(int x, int y) { return at(x, y) == Black; }

    // x of the ray at the centre of row y.
    static double rayX(double degrees, int y)
    {
        const double theta = degrees * std::numbers::pi / 180.0;
        // Cosine over sine is the sideways shift per row. For 63.66 degrees at row 50 the ray is
        // 133 rows above the pivot, so x is 100 + 133 * 0.495, about 165.9, and is rounded to 166
        // by the row walk. The angle must not be 0 or 180, where the sine vanishes.
        return PivotX + (PivotY - y) * std::cos(theta) / std::sin(theta);
    }
    static double rowRadius(double degrees, int y)
    {
        // Distance from the pivot along the slanted ray, not the height: row 50 at 63.66 degrees
        // lies at 133 / 0.896, about 148.
        return (PivotY - y) / std::sin(degrees * std::numbers::pi / 180.0);
    }
    // Rows whose crossing with the ray lies between the two radii.
    template <typename F>
    static void forRowsBetween(double degrees, double r0, double r1, F f)
    {
        // Stepping by rows suits these steep rays, as each row has one crossing. Both radius
        // limits are inclusive, and the callback receives y before x.
        for (int y = 0; y < s_dial->height(); ++y) {
            const double r = rowRadius(degrees, y);
            if (r >= r0 && r <= r1)
                f(y, static_cast<int>(std::lround(rayX(degrees, y))));
        }
    }
    // Black pixels in row y touching x, counted left and right.
    static int blackRun(int x, int y)
    {
        if (!isBlack(x, y))
            return 0;
        // The walk has no bounds check; it relies on a non-black pixel on either side, which the
        // picture's white border supplies.
        int left = x, right = x;
        while (isBlack(left - 1, y))
            --left;
        while (isBlack(right + 1, y))
            ++right;
        return right - left + 1;
    }
    // Rows in which the ray has ink between radii 110 and 165.
    static int tickLength(double degrees)
    {
        int rows = 0;
        // The limit of 165 keeps the window's black top frame out of the count for the rays
        // measured here: at 25 cents, frame row 18 is already at radius 166.1.
        forRowsBetween(degrees, 110, 165, [&](int y, int x) { rows += isBlack(x, y) ? 1 : 0; });
        return rows;
    }

    // Every pixel of the two-pixel ring along the inside of `outer` is black.
    static void expectBlackFrame(const QRect& outer)
    {
        // Shrinking by two on each side leaves the ring as the difference: for corners 1, 1 and
        // 204, 197 the inside is 3, 3 to 202, 195. A failed assertion leaves only this helper, and
        // the calling test goes on.
        const QRect inner = outer.adjusted(2, 2, -2, -2);
        for (int y = outer.top(); y <= outer.bottom(); ++y)
            for (int x = outer.left(); x <= outer.right(); ++x)
                if (!inner.contains(x, y)) {
                    ASSERT_EQ(at(x, y), Black) << x << "," << y;
                }
    }

    static QImage* s_dial;
};

QImage* DialPicture::s_dial = nullptr;

TEST_F(DialPicture, IsAn8BitPaletteBitmapOfTheDialsSize)
{
    ASSERT_FALSE(s_dial->isNull());
    EXPECT_EQ(s_dial->size(), QSize(206, 199));
    EXPECT_EQ(s_dial->format(), QImage::Format_Indexed8);
    EXPECT_LE(s_dial->colorCount(), 256);
}

TEST_F(DialPicture, WhiteIsTheOuterBorderAndNothingElse)
{
    EXPECT_EQ(at(0, 198), White) << "bottom-left pixel gives the transparent colour";
    for (int y = 0; y < 199; ++y)
        for (int x = 0; x < 206; ++x) {
            const bool border = x == 0 || y == 0 || x == 205 || y == 198;
            // Comparing two truth values tests both directions: a border pixel that isn't white
            // fails, and so does a white pixel further in. The second matters because keying out
            // white would punch a hole there.
            ASSERT_EQ(at(x, y) == White, border) << "at " << x << "," << y << ": " << describe(at(x, y));
        }
}

TEST_F(DialPicture, TwoPixelBlackFrameJustInsideTheBorder)
{
    expectBlackFrame(QRect(QPoint(1, 1), QPoint(204, 197)));
    EXPECT_EQ(at(3, 100), Body);
    EXPECT_EQ(at(202, 100), Body);
}

TEST_F(DialPicture, BodyIsGreyOutsideTheWindowAndTheCaption)
{
    for (int y = 3; y <= 195; ++y)
        for (int x = 3; x <= 202; ++x) {
            if (MeterWindow.contains(x, y) || CaptionBox.contains(x, y))
                continue;
            ASSERT_EQ(at(x, y), Body) << "at " << x << "," << y << ": " << describe(at(x, y));
        }
}

TEST_F(DialPicture, MeterWindowHasATwoPixelBlackFrame)
{
    expectBlackFrame(MeterWindow);
    const QRect inner = MeterWindow.adjusted(2, 2, -2, -2);
    // The corners just inside must not be black, otherwise a thicker frame would pass too.
    EXPECT_NE(at(inner.left(), inner.bottom()), Black);
    EXPECT_NE(at(inner.right(), inner.bottom()), Black);
}

TEST_F(DialPicture, BevelAlongTopAndLeftGetsLighterTowardsTheFace)
{
    // Away from the ticks: the 0 tick crosses the top bevel at x 99..101.
    for (int y = 19; y <= 30; ++y)
        for (int x : {40, 70, 130, 175})
            ASSERT_EQ(at(x, y), Bevel) << x << "," << y;
    for (int x = 22; x <= 33; ++x)
        for (int y : {40, 70, 100, 120})
            ASSERT_EQ(at(x, y), Bevel) << x << "," << y;
    // The inner edge: lighter greys than the bevel, not yet the face.
    for (QPoint p : {QPoint(70, 31), QPoint(70, 32), QPoint(34, 70), QPoint(35, 70)}) {
        const QRgb c = at(p.x(), p.y());
        EXPECT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) << describe(c);
        EXPECT_GT(qRed(c), qRed(Bevel)) << p.x() << "," << p.y();
        EXPECT_LT(qRed(c), qRed(Face)) << p.x() << "," << p.y();
    }
    // Equal greys are accepted for the two edge pixels, but the one nearer the face may not be
    // darker.
    EXPECT_GE(qRed(at(70, 32)), qRed(at(70, 31)));
    EXPECT_GE(qRed(at(35, 70)), qRed(at(34, 70)));
}

TEST_F(DialPicture, FaceIsLightGreyWithOnlyBlackInkAndTheYellowBox)
{
    int face = 0;
    for (int y = FaceArea.top(); y <= FaceArea.bottom(); ++y)
        for (int x = FaceArea.left(); x <= FaceArea.right(); ++x) {
            const QRgb c = at(x, y);
            if (c == Face)
                ++face;
            else if (c == Yellow) {
                ASSERT_TRUE(CentreBox.contains(x, y)) << x << "," << y;
            } else {
                ASSERT_EQ(c, Black) << "at " << x << "," << y << ": " << describe(c);
            }
        }
    // The area is 147 * 88 = 12936 pixels, so more than 10348 must be plain face. Without this, a
    // face flooded with black would pass the loop.
    EXPECT_GT(face, FaceArea.width() * FaceArea.height() * 8 / 10);
}

TEST_F(DialPicture, CentreBoxIsYellowFramedInBlack)
{
    for (int y = CentreBox.top(); y <= CentreBox.bottom(); ++y)
        for (int x = CentreBox.left(); x <= CentreBox.right(); ++x) {
            const bool frame = x == CentreBox.left() || x == CentreBox.right() || y == CentreBox.top()
                               || y == CentreBox.bottom();
            if (frame) {
                ASSERT_EQ(at(x, y), Black) << x << "," << y;
            } else if (std::abs(x - PivotX) > 1) {  // the 0 tick runs through it
                ASSERT_EQ(at(x, y), Yellow) << x << "," << y;
            }
        }
}

TEST_F(DialPicture, CentreTickRunsFromRow27IntoTheBox)
{
    for (int x = 99; x <= 101; ++x) {
        EXPECT_EQ(at(x, 27), Black) << x;
        // Row 26 being free of ink fixes the tick's upper end at row 27, which is radius 183 - 27
        // = 156.
        EXPECT_NE(at(x, 26), Black) << x;
        for (int y = 27; y <= CentreBox.top() + 3; ++y)
            ASSERT_EQ(at(x, y), Black) << x << "," << y;
    }
    EXPECT_NE(at(98, 30), Black);
    EXPECT_NE(at(102, 30), Black);
}

// The ticks, by deviation: the angle the scale gives for it, whether it is
// one of the three wide ticks, and whether it is one of the short ones.
struct TickCase {
    int cents;
    // Rounded to two decimals, hence the tolerance of 0.005 when the formula is compared with it:
    // 25 cents computes to 83.41497 against 83.41.
    double scaleDegrees;  // as the scale lists it
    bool wide;
};

void PrintTo(const TickCase& c, std::ostream* os) { *os << c.cents << " cents"; }

class DialTick : public DialPicture, public ::testing::WithParamInterface<TickCase> {};

TEST_P(DialTick, LiesOnTheRayOfItsScaleAngle)
{
    const TickCase& tick = GetParam();
    const double degrees = scaleAngle(tick.cents);
    EXPECT_NEAR(degrees, tick.scaleDegrees, 0.005);

    int rows = 0;
    forRowsBetween(degrees, 142, 151, [&](int y, int x) {
        ++rows;
        EXPECT_TRUE(isBlack(x, y)) << "no ink on the ray at " << x << "," << y << ": " << describe(at(x, y));
    });
    // Guards against a loop that visits too few rows to prove anything. The slanted end ticks
    // cross 8 rows in this band, the vertical one 10.
    EXPECT_GE(rows, 7);
}

TEST_P(DialTick, HasItsWidth)
{
    const TickCase& tick = GetParam();
    const double degrees = scaleAngle(tick.cents);
    forRowsBetween(degrees, 142, 151, [&](int y, int x) {
        // Returning from the lambda skips just this row. For the 0 tick, rows 38 to 41 drop out
        // and rows 32 to 37 are still measured.
        if (CentreBox.contains(x, y))
            return;  // the box's frame joins the 0 tick there
        const int run = blackRun(x, y);
        if (tick.cents == 0) {
            EXPECT_EQ(run, 3) << "row " << y;
        } else if (tick.wide) {
            // A row crosses a slanted three-pixel stroke in 3 or 4 pixels.
            EXPECT_GE(run, 3) << "row " << y;
            EXPECT_LE(run, 4) << "row " << y;
        } else {
            EXPECT_GE(run, 1) << "row " << y;
            EXPECT_LE(run, 2) << "row " << y;
        }
    });
}

TEST_P(DialTick, StaysWithinTheArc)
{
    const double degrees = scaleAngle(GetParam().cents);
    // The 0 tick reaches radius 156 and the others end sooner, so its first row that must be clear
    // is 26, at radius 157.
    const double outer = GetParam().cents == 0 ? 157 : 154;
    // Just inside the inner end; further in, the end ticks' rays cross the signs.
    forRowsBetween(degrees, 129.5, 133, [&](int y, int x) {
        EXPECT_FALSE(isBlack(x, y) && !CentreBox.contains(x, y)) << "ink inside the arc at " << x << "," << y;
    });
    forRowsBetween(degrees, outer, 170, [&](int y, int x) {
        // The window's black frame occupies rows 17 and 18 and would otherwise count as ink beyond
        // the arc.
        if (y > MeterWindow.top() + 1) {
            EXPECT_FALSE(isBlack(x, y)) << "ink outside the arc at " << x << "," << y;
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Scale, DialTick,
                         ::testing::Values(TickCase{-100, 116.34, true}, TickCase{-75, 109.76, false},
                                           TickCase{-50, 103.17, false}, TickCase{-25, 96.59, false},
                                           TickCase{0, 90.0, true}, TickCase{25, 83.41, false},
                                           TickCase{50, 76.83, false}, TickCase{75, 70.24, false},
                                           TickCase{100, 63.66, true}));

TEST_F(DialPicture, NoInkBetweenTheTicks)
{
    for (int cents = -100; cents < 100; cents += 25) {
        // Halfway between two ticks. Beside the 0 tick this ray runs at about x 108, so the left
        // neighbour, 107, falls on the centre box's frame; that is why the box is excused below.
        const double between = scaleAngle(cents + 12.5);
        forRowsBetween(between, 136, 152, [&](int y, int x) {
            for (int dx = -1; dx <= 1; ++dx)
                EXPECT_FALSE(isBlack(x + dx, y) && !CentreBox.contains(x + dx, y))
                    << "ink between " << cents << " and " << cents + 25 << " cents at " << x + dx << "," << y;
        });
    }
}

TEST_F(DialPicture, FiftyCentTicksAreLongerThanTheirNeighbours)
{
    for (int side : {-1, 1}) {
        const int fifty = tickLength(scaleAngle(side * 50));
        EXPECT_GT(fifty, tickLength(scaleAngle(side * 25))) << side * 50;
        EXPECT_GT(fifty, tickLength(scaleAngle(side * 75))) << side * 50;
        // Lengths are counted in rows, which shrink with the slant, so equal ticks at 25 and 75
        // cents may differ by one.
        EXPECT_NEAR(tickLength(scaleAngle(side * 25)), tickLength(scaleAngle(side * 75)), 1);
    }
}

// Texts: the ink is one colour, lies within its box (nothing of that colour
// in a two-pixel margin around it) and reaches close to the box's edges.
struct TextCase {
    const char* name;
    QRect box;
    QRgb ink;
    QRgb ground;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class DialText : public DialPicture, public ::testing::WithParamInterface<TextCase> {};

TEST_P(DialText, InkLandsWithinItsBox)
{
    const TextCase& text = GetParam();
    const QRect margin = text.box.adjusted(-2, -2, 2, 2);
    // Starts empty and grows to the bounding rectangle of the ink pixels. Gaps between letters
    // don't matter, only the outermost ink does.
    QRect inked;
    for (int y = margin.top(); y <= margin.bottom(); ++y)
        for (int x = margin.left(); x <= margin.right(); ++x) {
            const QRgb c = at(x, y);
            if (!text.box.contains(x, y)) {
                ASSERT_NE(c, text.ink) << "ink outside the box at " << x << "," << y;
                continue;
            }
            if (c == text.ink)
                inked |= QRect(x, y, 1, 1);
            else {
                // Just two colours may occur in the box, so text smoothed with in-between shades
                // fails.
                ASSERT_EQ(c, text.ground) << "neither ink nor ground at " << x << "," << y << ": " << describe(c);
            }
        }
    ASSERT_FALSE(inked.isEmpty());
    // Up to two pixels may be missing in each direction: the 8 by 14 box of the flat sign needs
    // ink spanning at least 6 by 12.
    EXPECT_GE(inked.width(), text.box.width() - 2);
    EXPECT_GE(inked.height(), text.box.height() - 2);
}

// The name becomes part of the test's name, so it must be unique here and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Legends, DialText,
    ::testing::Values(TextCase{"flat", QRect(QPoint(41, 67), QPoint(48, 80)), Black, Face},
                      TextCase{"sharp", QRect(QPoint(153, 67), QPoint(162, 78)), Black, Face},
                      TextCase{"logarithmic", QRect(QPoint(59, 90), QPoint(145, 105)), Black, Face},
                      TextCase{"caption", CaptionBox, Yellow, Body}),
    [](const ::testing::TestParamInfo<TextCase>& p) { return std::string(p.param.name); });

}  // namespace
