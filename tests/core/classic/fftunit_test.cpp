// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/classic/fftunit.h"
#include "core/classic/tunings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace korvelo {
namespace {

// Every test has an FFTUnit of its own, from zero.
class FFTUnitTest : public ::testing::Test {
protected:
    std::unique_ptr<FFTUnit> m_unit = FFTUnit::create();
    FFTUnit& fft = *m_unit;
    // Its state, by the names its steps give it.
    SampleArray& Re = fft.Re;
    SampleArray& Im = fft.Im;
    SampleArray& Spectrum = fft.Spectrum;
    std::int32_t& BitRevIn = fft.BitRevIn;
    std::int32_t& BitRevOut = fft.BitRevOut;
    float& TargetFreq = fft.TargetFreq;

    // The recorded block of a sine of the given frequency and amplitude, as
    // the capture cycle lays it out: 2048 samples, then the mid level.
    void fillSine(double hz, double amplitude)
    {
        Re.fill(32768.0f);
        Im.fill(0.0f);
        for (int n = 0; n < 2048; ++n)
            Re[n] = static_cast<float>(roundHalfEven(
                32768.0L + amplitude * std::sin(2.0L * std::numbers::pi_v<Extended> * hz * n / 4096.0L)));
    }

    std::int32_t bitReverse(std::int32_t k)
    {
        BitRevIn = k;
        fft.BitReverse();
        return BitRevOut;
    }

    // The first largest Spectrum entry in lo..hi.
    std::int32_t argMax(std::int32_t lo, std::int32_t hi) const
    {
        std::int32_t best = lo;
        for (std::int32_t i = lo; i <= hi; ++i)
            if (Spectrum[i] > Spectrum[best])
                best = i;
        return best;
    }
};

// A new unit's figures and arrays are all zero, and each unit's state is
// its own: a transform in one leaves another as it was.
TEST_F(FFTUnitTest, ANewUnitStartsAtZeroAndKeepsItsStateToItself)
{
    const auto other = FFTUnit::create();
    for (const FFTUnit* unit : {&fft, other.get()}) {
        EXPECT_EQ(unit->MeasuredFreq, 0.0f);
        EXPECT_EQ(unit->TargetFreq, 0.0f);
        EXPECT_EQ(unit->BitRevOut, 0);
        EXPECT_EQ(unit->BitRevIn, 0);
        EXPECT_EQ(unit->BlockLength, 0);
        EXPECT_EQ(unit->Threshold, 0);
        for (const SampleArray* array : {&unit->Re, &unit->Im, &unit->Spectrum})
            ASSERT_EQ(std::count(array->data(), array->data() + FFTSize, 0.0f), FFTSize);
    }
    fillSine(110.0, 10000.0);
    fft.FFT();
    EXPECT_GT(Spectrum[220], 0.0f);
    EXPECT_EQ(std::count(other->Re.data(), other->Re.data() + FFTSize, 0.0f), FFTSize);
    EXPECT_EQ(std::count(other->Spectrum.data(), other->Spectrum.data() + FFTSize, 0.0f), FFTSize);
    EXPECT_EQ(other->BitRevOut, 0);
}

TEST_F(FFTUnitTest, BitReverseReversesThirteenBitsAndUsesUpItsArgument)
{
    const struct { std::int32_t in, out; } rows[] = {
        {0, 0}, {1, 4096}, {2, 2048}, {3, 6144}, {6, 3072},
        {4095, 8190}, {4096, 1}, {8191, 8191}, {0b1010000000001, 0b1000000000101},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(bitReverse(row.in), row.out) << "BitReverse(" << row.in << ")";
        EXPECT_EQ(BitRevIn, 0) << "BitRevIn after " << row.in;
    }
}

TEST_F(FFTUnitTest, BitReverseIsAnInvolutionOnAllIndexes)
{
    for (std::int32_t k = 0; k < FFTSize; ++k)
        ASSERT_EQ(bitReverse(bitReverse(k)), k) << k;
}

TEST_F(FFTUnitTest, Pow2)
{
    const struct { std::int32_t n, result; } rows[] = {
        {0, 1}, {1, 2}, {2, 4}, {12, 4096}, {30, 1 << 30}, {-1, 1}, {-100, 1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FFTUnit::Pow2(row.n), row.result) << "Pow2(" << row.n << ")";
    EXPECT_THROW(FFTUnit::Pow2(31), MathError);
}

TEST_F(FFTUnitTest, ConstantBlockTransformsToTheZeroBinOnly)
{
    Re.fill(32768.0f);
    fft.FFT();
    EXPECT_EQ(Re[0], 32768.0f * 8192.0f);
    EXPECT_EQ(Im[0], 0.0f);
    for (std::int32_t i = 1; i < FFTSize; ++i) {
        ASSERT_EQ(Re[i], 0.0f) << "Re[" << i << "]";
        ASSERT_EQ(Im[i], 0.0f) << "Im[" << i << "]";
    }
    for (std::int32_t k = 1; k <= 4095; ++k)
        ASSERT_EQ(Spectrum[k], 0.0f) << "Spectrum[" << k << "]";
}

TEST_F(FFTUnitTest, ImpulseTransformsToOnesEverywhere)
{
    Re[0] = 1.0f;
    fft.FFT();
    for (std::int32_t i = 0; i < FFTSize; ++i) {
        ASSERT_EQ(Re[i], 1.0f) << "Re[" << i << "]";
        ASSERT_EQ(Im[i], 0.0f) << "Im[" << i << "]";
    }
    for (std::int32_t k = 1; k <= 4095; ++k)
        ASSERT_EQ(Spectrum[k], 1.0f) << "Spectrum[" << k << "]";
    // Bin 0 and the upper half are never written.
    EXPECT_EQ(Spectrum[0], 0.0f);
    for (std::int32_t k = 4096; k < FFTSize; ++k)
        ASSERT_EQ(Spectrum[k], 0.0f) << "Spectrum[" << k << "]";
}

// The output is X[k] = sum x[n] e^(-2 pi i n k / 8192) at entry BitReverse(k):
// checked against a direct sum, which catches a wrong twiddle sign or order.
TEST_F(FFTUnitTest, OutputIsTheDiscreteTransformInBitReversedOrder)
{
    std::vector<Extended> x(FFTSize, 0.0L);
    for (int n = 0; n < FFTSize; ++n) {
        // An asymmetric signal so that both real and imaginary parts matter.
        Re[n] = (n < 300) ? static_cast<float>(1000.0L * std::sin(0.3L * n) + 50.0L * (n % 7)) : 0.0f;
        x[static_cast<std::size_t>(n)] = Re[n];
    }
    fft.FFT();
    const Extended pi = std::numbers::pi_v<Extended>;
    for (std::int32_t k : {1, 2, 3, 100, 391, 2047, 4095, 4096, 5000, 8191}) {
        Extended sumRe = 0.0L;
        Extended sumIm = 0.0L;
        for (int n = 0; n < FFTSize; ++n) {
            const Extended xn = x[static_cast<std::size_t>(n)];
            const Extended angle = 2.0L * pi * static_cast<Extended>((static_cast<long>(n) * k) % FFTSize) / FFTSize;
            sumRe += xn * std::cos(angle);
            sumIm -= xn * std::sin(angle);
        }
        const std::int32_t b = bitReverse(k);
        EXPECT_NEAR(Re[b], static_cast<double>(sumRe), 0.5) << "Re of bin " << k;
        EXPECT_NEAR(Im[b], static_cast<double>(sumIm), 0.5) << "Im of bin " << k;
        if (k <= 4095) {
            EXPECT_NEAR(Spectrum[k], static_cast<double>(std::hypot(sumRe, sumIm)), 0.5)
                << "Spectrum[" << k << "]";
        }
    }
}

struct SineCase {
    const char* name;
    double hz;
    float target;
    std::int32_t lo, hi, peak;
    double expected;  // to two decimals
    friend void PrintTo(const SineCase& c, std::ostream* os)
    {
        *os << c.hz << " Hz against " << c.target << " Hz";
    }
};

class SineTest : public FFTUnitTest, public ::testing::WithParamInterface<SineCase> {};

TEST_P(SineTest, RecordedSineIsMeasured)
{
    const SineCase& c = GetParam();
    fillSine(c.hz, 10000.0);
    fft.FFT();
    TargetFreq = c.target;
    const FFTUnit::SearchWindow window = FFTUnit::searchWindow(TargetFreq);
    EXPECT_EQ(window.lo, c.lo);
    EXPECT_EQ(window.hi, c.hi);
    EXPECT_EQ(argMax(window.lo, window.hi), c.peak);
    const std::optional<Extended> f = fft.FindFrequency();
    ASSERT_TRUE(f.has_value());
    EXPECT_NEAR(static_cast<double>(*f), c.expected, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Strings, SineTest,
                         ::testing::Values(SineCase{"LowE", 82.41, 82.36f, 138, 196, 165, 82.44},
                                           SineCase{"A", 110.0, 110.0f, 184, 262, 220, 109.98}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(FFTUnitTest, SearchWindowRoundsHertzBeforeDoubling)
{
    const struct { float hz; std::int32_t lo, hi; } rows[] = {
        {82.36f, 138, 196},
        {110.0f, 184, 262},  // 110 / 1.0595^3 is 92.4..., not 92.5: bin 184, not 185
        {329.62f, 554, 784},
    };
    for (const auto& row : rows) {
        const FFTUnit::SearchWindow w = FFTUnit::searchWindow(row.hz);
        EXPECT_EQ(w.lo, row.lo) << row.hz;
        EXPECT_EQ(w.hi, row.hi) << row.hz;
    }
}

// The search window of every distinct reference of the tuning table, worked
// out apart from the code: F the exact value of the stored single, then
// lowHz = round(F / 1.0595^3) and highHz = round(F * 1.0595^3), halves to
// even, in exact rational arithmetic (a Python script with fractions), and
// lo = 2 lowHz, hi = 2 highHz. The closest any of the 52 quotients comes to
// a half is 0.011 Hz (110 Hz: 92.489), so the extended precision of the
// tuner's three products, some 1e-16 Hz off, cannot turn a rounding.
struct WindowRow {
    float hz;
    std::int32_t lo;
    std::int32_t hi;
};
const WindowRow ReferenceWindows[] = {
        {65.36006927490234f, 110, 156},  // 65.3601
        {73.36930847167969f, 124, 174},  // 73.3693
        {77.73477935791016f, 130, 184},  // 77.7348
        {82.36000061035156f, 138, 196},  // 82.3600
        {87.26042175292969f, 146, 208},  // 87.2604
        {97.99203491210938f, 164, 234},  // 97.9920
        {103.82255554199219f, 174, 246},  // 103.8226
        {110.0f, 184, 262},  // 110.0000
        {116.54499816894531f, 196, 278},  // 116.5450
        {130.80154418945312f, 220, 312},  // 130.8015
        {138.58424377441406f, 234, 330},  // 138.5842
        {146.8300018310547f, 246, 350},  // 146.8300
        {155.56639099121094f, 262, 370},  // 155.5664
        {164.79847717285156f, 278, 392},  // 164.7985
        {174.60398864746094f, 294, 416},  // 174.6040
        {184.992919921875f, 312, 440},  // 184.9929
        {196.0f, 330, 466},  // 196.0000
        {207.66200256347656f, 350, 494},  // 207.6620
        {219.9832000732422f, 370, 524},  // 219.9832
        {233.07220458984375f, 392, 554},  // 233.0722
        {246.94000244140625f, 416, 588},  // 246.9400
        {261.6329345703125f, 440, 622},  // 261.6329
        {293.6375732421875f, 494, 698},  // 293.6376
        {311.1090087890625f, 524, 740},  // 311.1090
        {329.6199951171875f, 554, 784},  // 329.6200
        {349.2323913574219f, 588, 830},  // 349.2324
};

TEST_F(FFTUnitTest, EveryReferenceHasItsSearchWindow)
{
    // The rows are the references of the table, all of them.
    for (std::int32_t t = 1; t <= TuningCount; ++t)
        for (std::int32_t s = 1; s <= StringCount; ++s)
            EXPECT_TRUE(std::any_of(std::begin(ReferenceWindows), std::end(ReferenceWindows),
                                    [&](const WindowRow& row) { return row.hz == TuningFreqs(t, s); }))
                << "tuning " << t << " string " << s << ": " << TuningFreqs(t, s) << " Hz has no row";

    for (const WindowRow& row : ReferenceWindows) {
        SCOPED_TRACE(::testing::Message() << row.hz << " Hz, bins " << row.lo << ".." << row.hi);
        const FFTUnit::SearchWindow w = FFTUnit::searchWindow(row.hz);
        EXPECT_EQ(w.lo, row.lo);
        EXPECT_EQ(w.hi, row.hi);

        // The peak search itself keeps to the window. At each edge a larger
        // value two bins outside, the edge bin, and a smaller one ten bins
        // inside: only with the window exactly there are all three in the
        // centroid (s1/s2 over weights 3, 2, 1), and a window one step wider
        // or narrower leaves one of them out (about 1 Hz off).
        TargetFreq = row.hz;
        Spectrum.fill(0.0f);
        Spectrum[row.lo - 2] = 3.0f;
        Spectrum[row.lo] = 2.0f;
        Spectrum[row.lo + 10] = 1.0f;
        auto f = fft.FindFrequency();
        ASSERT_TRUE(f.has_value());
        EXPECT_NEAR(static_cast<double>(*f), (3.0 * row.lo + 2.0) / 6.0, 1e-9) << "at the lower edge";

        Spectrum.fill(0.0f);
        Spectrum[row.hi + 2] = 3.0f;
        Spectrum[row.hi] = 2.0f;
        Spectrum[row.hi - 10] = 1.0f;
        f = fft.FindFrequency();
        ASSERT_TRUE(f.has_value());
        EXPECT_NEAR(static_cast<double>(*f), (3.0 * row.hi - 2.0) / 6.0, 1e-9) << "at the upper edge";
    }
}

// Every reference of the table keeps the centroid within written bins.
TEST_F(FFTUnitTest, EveryReferenceStaysWithinBins100To840)
{
    for (std::int32_t t = 1; t <= TuningCount; ++t) {
        for (std::int32_t s = 1; s <= StringCount; ++s) {
            const FFTUnit::SearchWindow w = FFTUnit::searchWindow(TuningFreqs(t, s));
            EXPECT_GE(w.lo - 10, 100) << t << "/" << s;
            EXPECT_LE(w.hi + 10, 840) << t << "/" << s;
            EXPECT_EQ(w.lo % 2, 0);
            EXPECT_EQ(w.hi % 2, 0);
        }
    }
}

TEST_F(FFTUnitTest, EqualMaximaTheLowerBinWins)
{
    TargetFreq = 82.36f;  // window 138..196
    Spectrum[150] = 5.0f;
    Spectrum[170] = 5.0f;
    const auto f = fft.FindFrequency();
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(*f, 75.0L);  // 170 is more than 10 bins away, so only 150 counts
}

TEST_F(FFTUnitTest, SymmetricWeightsGiveExactlyHalfThePeakBin)
{
    const struct { std::int32_t peak; float left, centre, right; } rows[] = {
        {165, 0.0f, 1.0f, 0.0f},
        {165, 1.0f, 2.0f, 1.0f},
        {151, 0.0f, 1.0f, 0.0f},
        {151, 1.0f, 2.0f, 1.0f},
        {190, 3.0f, 7.0f, 3.0f},
    };
    for (const auto& row : rows) {
        Spectrum.fill(0.0f);
        TargetFreq = 82.36f;
        Spectrum[row.peak - 1] = row.left;
        Spectrum[row.peak] = row.centre;
        Spectrum[row.peak + 1] = row.right;
        const auto f = fft.FindFrequency();
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(*f, row.peak * 0.5L) << "peak " << row.peak;
    }
}

TEST_F(FFTUnitTest, PeakAtLowerBoundUsesBinsBelowTheWindow)
{
    TargetFreq = 82.36f;      // window 138..196
    Spectrum[138] = 10.0f;    // the peak, at lo
    Spectrum[128] = 10.0f;    // lo - 10: outside the window, inside the centroid
    Spectrum[127] = 1000.0f;  // lo - 11: neither
    Spectrum[197] = 1000.0f;  // hi + 1: outside the window
    const auto f = fft.FindFrequency();
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(*f, (138 + 128) / 2 * 0.5L);
}

TEST_F(FFTUnitTest, PeakAtUpperBoundUsesBinsAboveTheWindow)
{
    TargetFreq = 82.36f;      // window 138..196
    Spectrum[196] = 10.0f;
    Spectrum[206] = 10.0f;    // hi + 10
    Spectrum[207] = 1000.0f;  // hi + 11
    const auto f = fft.FindFrequency();
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(*f, (196 + 206) / 2 * 0.5L);
}

TEST_F(FFTUnitTest, ResultIsHeldWithAFortyBitSignificand)
{
    TargetFreq = 82.36f;
    Spectrum[160] = 1.0f;
    Spectrum[161] = 2.0f;  // centroid 160.666..., not representable
    const auto f = fft.FindFrequency();
    ASSERT_TRUE(f.has_value());
    int exponent = 0;
    const Extended scaled = std::ldexp(std::frexp(*f, &exponent), 40);
    EXPECT_EQ(scaled, std::floor(scaled)) << "more than 40 significant bits";
    const Extended exact = (160.0L + 2.0L * 161.0L) / 3.0L * 0.5L;
    EXPECT_NEAR(static_cast<double>(*f), static_cast<double>(exact), 1e-9);
    EXPECT_NE(*f, exact);
}

TEST_F(FFTUnitTest, AllZeroWeightsGiveNoEstimate)
{
    TargetFreq = 82.36f;
    EXPECT_FALSE(fft.FindFrequency().has_value());

    // The same through the transform: an exactly constant recorded block.
    Re.fill(32768.0f);
    fft.FFT();
    EXPECT_FALSE(fft.FindFrequency().has_value());
}

TEST_F(FFTUnitTest, FindFrequencyOutsideTheArraysRaisesRangeError)
{
    for (const float hz : {2.0f, 0.0f, 4000.0f}) {
        Spectrum.fill(1.0f);
        TargetFreq = hz;
        EXPECT_THROW(fft.FindFrequency(), RangeError) << hz;
    }
}

TEST_F(FFTUnitTest, SignalLevelCases)
{
    struct Row {
        const char* what;
        std::int32_t count;
        float lead;   // entries 0..79
        float rest;   // entries 80..count-1
        std::int32_t single;  // index set to singleValue, -1 for none
        float singleValue;
        std::int32_t expected;
    };
    const Row rows[] = {
        {"100 above", 128, 0.0f, 32868.0f, -1, 0.0f, 100},
        {"100 below", 128, 65535.0f, 32668.0f, -1, 0.0f, 100},
        {"one 95 above, truncated", 128, 0.0f, 32768.0f, 100, 32863.0f, 1},
        {"47 over 48 truncates to 0", 128, 0.0f, 32768.0f, 127, 32815.0f, 0},
        {"last entry counts", 128, 32768.0f, 32768.0f, 127, 32768.0f + 96.0f, 2},
        {"halves round to even", 128, 32768.0f, 32770.5f, -1, 0.0f, 2},
        {"silent recorded block", 2048, 32768.0f, 32768.0f, -1, 0.0f, 0},
        {"full scale up", 2048, 32768.0f, 65535.0f, -1, 0.0f, 32767},
        {"full scale down", 2048, 32768.0f, 0.0f, -1, 0.0f, 32768},
        {"whole array", 8192, 0.0f, 0.0f, -1, 0.0f, 32768},
    };
    for (const Row& row : rows) {
        SampleArray buffer;
        for (std::int32_t i = 0; i < FFTSize; ++i)
            buffer[i] = i < 80 ? row.lead : row.rest;
        if (row.single >= 0)
            buffer[row.single] = row.singleValue;
        // Entries at count and beyond never matter.
        for (std::int32_t i = row.count; i < FFTSize; ++i)
            buffer[i] = 0.0f;
        EXPECT_EQ(FFTUnit::SignalLevel(buffer, row.count), row.expected) << row.what;
    }
}

TEST_F(FFTUnitTest, SignalLevelBadCounts)
{
    SampleArray buffer;
    buffer.fill(32768.0f);
    for (const std::int32_t count : {80, 79, 1, 0, -1, -100000})
        EXPECT_THROW(FFTUnit::SignalLevel(buffer, count), MathError) << count;
    EXPECT_THROW(FFTUnit::SignalLevel(buffer, 8193), RangeError);
    // Values far off the sample scale cannot overflow the sum silently.
    buffer.fill(3.0e38f);
    EXPECT_THROW(FFTUnit::SignalLevel(buffer, 128), MathError);
}

TEST_F(FFTUnitTest, ArraysRaiseRangeErrorOutsideZeroTo8191)
{
    for (SampleArray* array : {&Re, &Im, &Spectrum}) {
        EXPECT_NO_THROW((*array)[0] = 1.0f);
        EXPECT_NO_THROW((*array)[8191] = 2.0f);
        EXPECT_THROW((*array)[-1], RangeError);
        EXPECT_THROW((*array)[8192], RangeError);
        EXPECT_EQ((*array)[0], 1.0f);
        EXPECT_EQ((*array)[8191], 2.0f);
    }
}

// The transform worked step by step as the design states it: per group one
// cosine and one sine of k * (pi/4096 as a single), each bit reversal by the
// 13-step halving loop, every expression in Extended and rounded to single
// where it is stored. fft.FFT() must give exactly these bits, whatever it
// computes once instead of every time.
struct LiteralResult {
    std::vector<float> re, im, spectrum;
    std::string error;  // the MathError's text when it failed
};

std::int32_t literalReverse(std::int32_t in)
{
    std::int32_t out = 0;
    std::int32_t b = 8192;
    for (std::int32_t s = 1; s <= 13; ++s) {
        b /= 2;
        if (in >= b) {
            std::int32_t p = 1;
            for (std::int32_t n = 1; n <= s - 1; ++n)
                p *= 2;
            out += p;
            in -= b;
        }
    }
    return out;
}

LiteralResult literalTransform(std::vector<float> re, std::vector<float> im)
{
    const float c = static_cast<float>(std::numbers::pi_v<Extended> / 4096.0L);
    LiteralResult r;
    try {
        std::int32_t half = 4096;
        std::int32_t groups = 1;
        for (std::int32_t stage = 0; stage < 13; ++stage) {
            for (std::int32_t g = 0; g < groups; ++g) {
                const std::int32_t start = 2 * half * g;
                const Extended theta = static_cast<Extended>(literalReverse(start / half)) * static_cast<Extended>(c);
                const float wr = toSingle(std::cos(theta));
                const float wi = toSingle(-std::sin(theta));
                for (std::int32_t i = start; i < start + half; ++i) {
                    const auto j = static_cast<std::size_t>(i + half);
                    const auto u = static_cast<std::size_t>(i);
                    const float xr = re[u];
                    const float xi = im[u];
                    const Extended yr = re[j];
                    const Extended yi = im[j];
                    const float tr = toSingle(Extended{wr} * yr - Extended{wi} * yi);
                    const float ti = toSingle(Extended{wi} * yr + Extended{wr} * yi);
                    re[u] = toSingle(Extended{xr} + Extended{tr});
                    im[u] = toSingle(Extended{xi} + Extended{ti});
                    re[j] = toSingle(Extended{xr} - Extended{tr});
                    im[j] = toSingle(Extended{xi} - Extended{ti});
                }
            }
            half /= 2;
            groups *= 2;
        }
        r.spectrum.assign(8192, 0.0f);
        for (std::int32_t k = 1; k <= 4095; ++k) {
            const auto b = static_cast<std::size_t>(literalReverse(k));
            const Extended x = re[b];
            const Extended y = im[b];
            r.spectrum[static_cast<std::size_t>(k)] = toSingle(std::sqrt(x * x + y * y));
        }
    } catch (const MathError& e) {
        r.error = e.what();
    }
    r.re = std::move(re);
    r.im = std::move(im);
    return r;
}

std::vector<float> contents(const SampleArray& a)
{
    return std::vector<float>(a.data(), a.data() + FFTSize);
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct TransformInput {
    const char* name;
    void (*fill)(std::vector<float>& re, std::vector<float>& im);
    friend void PrintTo(const TransformInput& input, std::ostream* os) { *os << input.name; }
};

std::uint64_t nextRandom(std::uint64_t& state)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

const TransformInput TransformInputs[] = {
    {"PluckedLowE", [](std::vector<float>& re, std::vector<float>&) {
         for (int n = 0; n < 2048; ++n) {
             const double t = n / 4096.0;
             re[static_cast<std::size_t>(n)] = static_cast<float>(std::lround(
                 32768.0 + 9000.0 * std::exp(-1.5 * t) * std::sin(2.0 * std::numbers::pi * 82.41 * t)
                 + 3000.0 * std::sin(2.0 * std::numbers::pi * 164.82 * t)));
         }
     }},
    {"FullScaleNoise", [](std::vector<float>& re, std::vector<float>&) {
         std::uint64_t state = 88172645463325252ull;
         for (int n = 0; n < 2048; ++n)
             re[static_cast<std::size_t>(n)] = static_cast<float>(nextRandom(state) % 65536);
     }},
    {"ListeningBlockOfNoise", [](std::vector<float>& re, std::vector<float>&) {
         std::uint64_t state = 2463534242ull;
         for (int n = 0; n < 128; ++n)
             re[static_cast<std::size_t>(n)] = static_cast<float>(nextRandom(state) % 65536);
     }},
    {"FractionalComplexEverywhere", [](std::vector<float>& re, std::vector<float>& im) {
         std::uint64_t state = 0x9E3779B97F4A7C15ull;
         for (std::size_t n = 0; n < 8192; ++n) {
             re[n] = static_cast<float>(nextRandom(state) % 2000000) / 7.0f;
             im[n] = static_cast<float>(nextRandom(state) % 2000000) / 3.0f - 1.0e5f;
         }
     }},
    {"OverflowingSum", [](std::vector<float>& re, std::vector<float>&) {
         std::fill(re.begin(), re.end(), 3.0e38f);
     }},
    {"NaNInTheSecondHalf", [](std::vector<float>& re, std::vector<float>&) {
         re[4101] = std::numeric_limits<float>::quiet_NaN();
     }},
    {"InfinityInTheFirstHalf", [](std::vector<float>& re, std::vector<float>&) {
         re[5] = std::numeric_limits<float>::infinity();
     }},
    {"InfinityInAnImaginaryPart", [](std::vector<float>& re, std::vector<float>& im) {
         re[7] = 1.0f;
         im[4096 + 3] = -std::numeric_limits<float>::infinity();
     }},
};

class TransformBitsTest : public FFTUnitTest, public ::testing::WithParamInterface<TransformInput> {};

TEST_P(TransformBitsTest, SameBitsAsTheStepByStepTransform)
{
    std::vector<float> re(8192, 32768.0f);
    std::vector<float> im(8192, 0.0f);
    GetParam().fill(re, im);
    for (std::size_t n = 0; n < 8192; ++n) {
        Re[static_cast<std::int64_t>(n)] = re[n];
        Im[static_cast<std::int64_t>(n)] = im[n];
    }
    const LiteralResult expected = literalTransform(re, im);

    std::string error;
    try {
        fft.FFT();
    } catch (const MathError& e) {
        error = e.what();
    }
    EXPECT_EQ(error, expected.error);
    if (!expected.error.empty())
        return;  // the arrays' contents after a failure are not the result
    EXPECT_TRUE(sameBits(contents(Re), expected.re));
    EXPECT_TRUE(sameBits(contents(Im), expected.im));
    EXPECT_TRUE(sameBits(contents(Spectrum), expected.spectrum));
    // The last reversal is the last magnitude's: 4095 -> 8190, used up.
    EXPECT_EQ(BitRevIn, 0);
    EXPECT_EQ(BitRevOut, 8190);
}

INSTANTIATE_TEST_SUITE_P(Inputs, TransformBitsTest, ::testing::ValuesIn(TransformInputs),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(FFTUnitTest, TransformOverflowRaisesMathError)
{
    Re.fill(3.0e38f);
    EXPECT_THROW(fft.FFT(), MathError);
}

} // namespace
} // namespace korvelo
