// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/classic/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace korvelo {
namespace {

// The x87 unit can be switched to 53- or 24-bit precision at run time (by
// the control word); the analysis is only right with all 64 bits.
TEST(Numbers, ExtendedArithmeticKeepsSixtyFourBitsAtRunTime)
{
    // volatile keeps the compiler from working out the sum itself; the run-time unit, whose
    // precision is in question, has to do it.
    volatile Extended one = 1.0L;
    // 2^-63 is the last bit of a 64-bit significand at 1. With 53 bits the sum would round back to
    // 1.
    volatile Extended tiny = std::ldexp(1.0L, -63);
    const Extended sum = one + tiny;
    EXPECT_NE(sum, 1.0L);
    volatile Extended three = 3.0L;
    const Extended third = one / three;
    // One third has no finite binary form, so 64 bits of it must differ from what is left after a
    // trip through double.
    EXPECT_NE(static_cast<double>(third), third) << "division rounded to double precision";
}

TEST(Numbers, RoundHalfEven)
{
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The nextafter rows lie one bit
    // to either side of 0.5 and must not be taken for ties. At 1e18 an extended value still holds
    // the half, so that row is a true tie as well.
    const struct { Extended in, out; } rows[] = {
        {0.0L, 0.0L}, {0.5L, 0.0L}, {1.5L, 2.0L}, {2.5L, 2.0L}, {3.5L, 4.0L},
        {-0.5L, 0.0L}, {-1.5L, -2.0L}, {-2.5L, -2.0L}, {-3.5L, -4.0L},
        {2.4999999999L, 2.0L}, {2.5000000001L, 3.0L}, {-2.5000000001L, -3.0L},
        {137.5L, 138.0L}, {92.4L, 92.0L}, {1e18L + 0.5L, 1e18L},
        {std::nextafter(0.5L, 1.0L), 1.0L}, {std::nextafter(0.5L, 0.0L), 0.0L},
    };
    for (const auto& row : rows)
        EXPECT_EQ(roundHalfEven(row.in), row.out) << static_cast<double>(row.in);
}

TEST(Numbers, RoundToInt32ChecksRange)
{
    EXPECT_EQ(roundToInt32(2147483647.0L), 2147483647);
    // Rounding comes before the range check, so .4 above the largest value is accepted. With .5
    // above, the tie goes to the even 2147483648, which no longer fits.
    EXPECT_EQ(roundToInt32(2147483647.4L), 2147483647);
    EXPECT_EQ(roundToInt32(-2147483648.0L), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(roundToInt32(-2.5L), -2);
    for (const Extended bad : {2147483647.5L, 2147483648.0L, -2147483648.6L, 1e30L,
                               std::numeric_limits<Extended>::infinity(),
                               std::numeric_limits<Extended>::quiet_NaN()})
        EXPECT_THROW(roundToInt32(bad), MathError) << static_cast<double>(bad);
}

TEST(Numbers, Real48KeepsFortyBitsTiesAwayFromZero)
{
    // Neighbouring values in [1, 2) are 2^-39 apart when the significand has 40 bits, so half of
    // this is a tie.
    const Extended ulp = std::ldexp(1.0L, -39);  // of a 40-bit significand at 1
    // The tie 1 + ulp / 2 goes up to 1 + ulp, where rounding to even would give 1. For 2 - ulp / 2
    // the same rule carries into the next power of two. Values too small for a normal 6-byte real
    // become zero and raise nothing.
    const struct { const char* what; Extended in, out; } rows[] = {
        {"representable", 1.0L + ulp, 1.0L + ulp},
        {"tie rounds away, not to even", 1.0L + ulp / 2, 1.0L + ulp},
        {"negative tie rounds away", -(1.0L + ulp / 2), -(1.0L + ulp)},
        {"below tie", 1.0L + ulp / 2 - std::ldexp(1.0L, -62), 1.0L},
        {"above tie", 1.0L + ulp / 4 * 3, 1.0L + ulp},
        {"quarter", 1.0L + ulp / 4, 1.0L},
        {"carry into exponent", 2.0L - ulp / 2, 2.0L},
        {"zero", 0.0L, 0.0L},
        {"exact small integer", 90.0L, 90.0L},
        {"below smallest normal", std::ldexp(1.0L, -130), 0.0L},
        {"smallest normal", std::ldexp(1.0L, -128), std::ldexp(1.0L, -128)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(roundToReal48(row.in), row.out) << row.what;
    // The largest 6-byte real is 2^126 * (2 - 2^-39), about 1.7e38.
    const Extended largest = std::ldexp(2.0L - ulp, 126);
    EXPECT_EQ(roundToReal48(largest), largest);
    EXPECT_EQ(roundToReal48(-largest), -largest);
    // 2^127 is the first power of two beyond the largest value. The negative side has the same
    // limit.
    EXPECT_THROW(roundToReal48(std::ldexp(1.0L, 127)), MathError);
    EXPECT_THROW(roundToReal48(-std::ldexp(1.0L, 127)), MathError);
    // Rounds up past the largest value.
    EXPECT_THROW(roundToReal48(largest + std::ldexp(ulp, 126) / 2), MathError);
    EXPECT_THROW(roundToReal48(std::ldexp(1.0L, 128)), MathError);
    EXPECT_THROW(roundToReal48(std::numeric_limits<Extended>::infinity()), MathError);
    EXPECT_THROW(roundToReal48(std::numeric_limits<Extended>::quiet_NaN()), MathError);
}

TEST(Numbers, ToSingleRaisesOnOverflowAndNaN)
{
    EXPECT_EQ(toSingle(0.1L), 0.1f);
    EXPECT_EQ(toSingle(-3.0e38L), -3.0e38f);
    // Ties to even at the single's last bit.
    EXPECT_EQ(toSingle(1.0L + std::ldexp(1.0L, -24)), 1.0f);
    // 1 + 3 * 2^-24 lies halfway between 1 + 2^-23 and 1 + 2^-22. The second has an even last bit,
    // so the tie goes up here, while the one above goes down.
    EXPECT_EQ(toSingle(1.0L + 3 * std::ldexp(1.0L, -24)), 1.0f + std::ldexp(1.0f, -22));
    // Beyond the single's range an error is raised where a plain cast could give infinity.
    EXPECT_THROW(toSingle(1e39L), MathError);
    EXPECT_THROW(toSingle(-1e39L), MathError);
    EXPECT_THROW(toSingle(std::numeric_limits<Extended>::quiet_NaN()), MathError);
}

TEST(Numbers, CheckedDivisions)
{
    EXPECT_EQ(checkedDivide(1.0L, 4.0L), 0.25L);
    EXPECT_THROW(checkedDivide(1.0L, 0.0L), MathError);
    EXPECT_THROW(checkedDivide(0.0L, 0.0L), MathError);
    // The divisor is not zero here; the quotient is too large for an extended value, and that must
    // raise too.
    EXPECT_THROW(checkedDivide(std::numeric_limits<Extended>::max(), 0.5L), MathError);

    // The quotient is cut towards zero, so -7 / 2 is -3 and not -4.
    const struct { std::int32_t a, b, q; } rows[] = {
        {7, 2, 3}, {-7, 2, -3}, {7, -2, -3}, {-7, -2, 3}, {47, 48, 0}, {95, 48, 1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(checkedIntDivide(row.a, row.b), row.q) << row.a << "/" << row.b;
    EXPECT_THROW(checkedIntDivide(1, 0), MathError);
    // The result would be 2147483648, one more than a 32-bit integer can hold.
    EXPECT_THROW(checkedIntDivide(std::numeric_limits<std::int32_t>::min(), -1), MathError);
}

// Guard entries on either side show that a rejected index touched nothing.
TEST(Numbers, RangeArrayChecksEveryIndex)
{
    struct Holder {
        int before = 111;
        RangeArray<int, 1, 11> array;
        int after = 222;
    } h;
    for (std::int64_t i = 1; i <= 11; ++i)
        h.array[i] = static_cast<int>(i * 10);
    // Both neighbours of the range 1 to 11, a negative index, and two that lie beyond 32 bits.
    for (const std::int64_t bad : {0LL, 12LL, -1LL, 1LL << 40, -(1LL << 40)}) {
        EXPECT_THROW(h.array[bad] = 5, RangeError) << bad;
        // as_const selects the const overload of the index operator, which needs its own check;
        // the cast marks the result as unused on purpose.
        EXPECT_THROW(static_cast<void>(std::as_const(h.array)[bad]), RangeError) << bad;
    }
    EXPECT_EQ(h.before, 111);
    EXPECT_EQ(h.after, 222);
    for (std::int64_t i = 1; i <= 11; ++i)
        EXPECT_EQ(h.array[i], i * 10);

    // A range that starts at 0 has no spare index below it, so -1 must be refused just like 8192.
    RangeArray<float, 0, 8191> big;
    EXPECT_NO_THROW(big[0] = 1.0f);
    EXPECT_NO_THROW(big[8191] = 1.0f);
    EXPECT_THROW(big[-1], RangeError);
    EXPECT_THROW(big[8192], RangeError);
}

} // namespace
} // namespace korvelo
