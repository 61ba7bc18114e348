// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/classic/fftunit.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace korvelo {

namespace {

constexpr std::int32_t Stages = 13;
constexpr std::int32_t HalfSpectrum = FFTSize / 2;  // 4096

// The angle step 2*pi/8192, held as a single (so not exactly pi/4096).
const float AngleStep = static_cast<float>(std::numbers::pi_v<Extended> / 4096.0L);

// One semitone step and its reciprocal, each the Extended nearest the value.
constexpr Extended Semitone = 1.0595L;
constexpr Extended InverseSemitone = 0.9438414346389806512505899008966L;

constexpr float StartMaximum = -10000.0f;
constexpr std::int32_t CentroidHalfWidth = 10;
constexpr Extended HertzPerBin = 0.5L;
constexpr std::int32_t LeadIn = 80;
constexpr std::int32_t MidLevel = 32768;

inline Extended ext(float v) { return static_cast<Extended>(v); }

constexpr std::int32_t MaxPow2Exponent = 30;  // 2^31 does not fit

constexpr std::array<std::int32_t, MaxPow2Exponent + 1> Powers = [] {
    std::array<std::int32_t, MaxPow2Exponent + 1> p{};
    p[0] = 1;
    for (std::size_t n = 1; n < p.size(); ++n)
        p[n] = p[n - 1] * 2;
    return p;
}();

// The 13-step reversal: halve b from 8192 and take each bit it finds.
constexpr std::int32_t reverseBits(std::int32_t in, std::int32_t& rest)
{
    std::int32_t out = 0;
    std::int32_t b = FFTSize;
    for (std::int32_t s = 1; s <= Stages; ++s) {
        b /= 2;
        if (in >= b) {
            out += Powers[static_cast<std::size_t>(s - 1)];
            in -= b;
        }
    }
    rest = in;
    return out;
}

// Every index's reversal, worked out by the same loop at compile time.
constexpr std::array<std::int32_t, FFTSize> BitReversed = [] {
    std::array<std::int32_t, FFTSize> table{};
    for (std::int32_t k = 0; k < FFTSize; ++k) {
        std::int32_t rest = 0;
        table[static_cast<std::size_t>(k)] = reverseBits(k, rest);
    }
    return table;
}();

// The twiddle factor of a group. Group g of every stage starts at 2g halves,
// so its factor depends on g alone and stage s uses the first 2^s of them.
// Worked out once, with the very expressions the transform would evaluate
// per group, so the values are the same bit for bit.
struct Twiddles {
    std::array<float, HalfSpectrum> wr;
    std::array<float, HalfSpectrum> wi;
};

const Twiddles& twiddles()
{
    static const Twiddles table = [] {
        Twiddles t{};
        for (std::int32_t g = 0; g < HalfSpectrum; ++g) {
            const std::int32_t k = BitReversed[static_cast<std::size_t>(2 * g)];
            const Extended theta = static_cast<Extended>(k) * ext(AngleStep);
            t.wr[static_cast<std::size_t>(g)] = toSingle(std::cos(theta));
            t.wi[static_cast<std::size_t>(g)] = toSingle(-std::sin(theta));
        }
        return t;
    }();
    return table;
}

} // namespace

std::unique_ptr<FFTUnit> FFTUnit::create()
{
    return std::unique_ptr<FFTUnit>(new FFTUnit());
}

std::int32_t FFTUnit::Pow2(std::int32_t n)
{
    if (n <= 0)
        return 1;
    if (n > MaxPow2Exponent)
        throw MathError("Integer overflow");
    return Powers[static_cast<std::size_t>(n)];
}

void FFTUnit::BitReverse()
{
    if (BitRevIn >= 0 && BitRevIn < FFTSize) {
        BitRevOut = BitReversed[static_cast<std::size_t>(BitRevIn)];
        BitRevIn = 0;
        return;
    }
    // Outside 0..8191 no caller goes; the loop gives what it gives.
    std::int32_t rest = 0;
    BitRevOut = reverseBits(BitRevIn, rest);
    BitRevIn = rest;
}

float FFTUnit::Magnitude(std::int32_t k)
{
    BitRevIn = k;
    BitReverse();
    const std::int32_t b = BitRevOut;
    const Extended re = ext(Re[b]);
    const Extended im = ext(Im[b]);
    return toSingle(std::sqrt(re * re + im * im));
}

namespace {

// A store into a single. Checked: an overflow or a NaN raises MathError at
// once. Unchecked: an overflow becomes infinite and a NaN stays NaN; either
// reaches the outputs of every later stage, so one look at the result finds
// it.
template <bool Checked>
inline float store(Extended x)
{
    if constexpr (Checked)
        return toSingle(x);
    else
        return static_cast<float>(x);
}

bool allFinite(const float* values)
{
    bool finite = true;
    for (std::int32_t i = 0; i < FFTSize; ++i)
        finite &= std::fabs(values[i]) <= std::numeric_limits<float>::max();
    return finite;
}

template <bool Checked>
void butterflies(float* re, float* im)
{
    const Twiddles& w = twiddles();
    std::int32_t half = HalfSpectrum;
    std::int32_t groups = 1;
    for (std::int32_t stage = 0; stage < Stages; ++stage) {
        for (std::int32_t g = 0; g < groups; ++g) {
            const std::int32_t start = 2 * half * g;
            const Extended wr = ext(w.wr[static_cast<std::size_t>(g)]);
            const Extended wi = ext(w.wi[static_cast<std::size_t>(g)]);
            for (std::int32_t i = start; i <= start + half - 1; ++i) {
                const std::int32_t j = i + half;
                const Extended xr = ext(re[i]);
                const Extended xi = ext(im[i]);
                const Extended yr = ext(re[j]);
                const Extended yi = ext(im[j]);
                const Extended tr = ext(store<Checked>(wr * yr - wi * yi));
                const Extended ti = ext(store<Checked>(wi * yr + wr * yi));
                re[i] = store<Checked>(xr + tr);
                im[i] = store<Checked>(xi + ti);
                re[j] = store<Checked>(xr - tr);
                im[j] = store<Checked>(xi - ti);
            }
        }
        half /= 2;
        groups *= 2;
    }
}

} // namespace

namespace {

// Not inlined into FFT: with the precision guard's clean-up around them, GCC
// schedules the butterflies' x87 code about twice as slowly.
[[gnu::noinline]] void transformInPlace(FFTUnit& unit)
{
    // Every index of the butterflies lies in 0..8191 by the loops' fixed
    // bounds.
    float* const re = unit.Re.data();
    float* const im = unit.Im.data();
    if (allFinite(re) && allFinite(im)) {
        // From finite singles no Extended sum or product can overflow, so
        // only a store can, and it shows in the result.
        butterflies<false>(re, im);
        if (!allFinite(re) || !allFinite(im))
            throw MathError("Floating point overflow");
    } else {
        // Fails at the first store of a value that is not a finite single,
        // with that value's complaint.
        butterflies<true>(re, im);
    }
    float* const spectrum = unit.Spectrum.data();
    for (std::int32_t k = 1; k <= HalfSpectrum - 1; ++k)
        spectrum[k] = unit.Magnitude(k);
}

} // namespace

void FFTUnit::FFT()
{
    const ExtendedPrecision precision;
    transformInPlace(*this);
}

FFTUnit::SearchWindow FFTUnit::searchWindow(float targetFreq)
{
    const Extended f = ext(targetFreq);
    const Extended r = InverseSemitone;
    const std::int32_t lowHz = roundToInt32(((r * f) * r) * r);
    const std::int32_t highHz = roundToInt32(((Semitone * f) * Semitone) * Semitone);
    if (lowHz > std::numeric_limits<std::int32_t>::max() / 2
        || highHz > std::numeric_limits<std::int32_t>::max() / 2
        || lowHz < std::numeric_limits<std::int32_t>::min() / 2
        || highHz < std::numeric_limits<std::int32_t>::min() / 2)
        throw MathError("Integer overflow");
    return {2 * lowHz, 2 * highHz};
}

std::optional<Extended> FFTUnit::FindFrequency() const
{
    const ExtendedPrecision precision;
    const SearchWindow window = searchWindow(TargetFreq);

    float maximum = StartMaximum;
    std::int32_t peak = 0;
    for (std::int32_t i = window.lo; i <= window.hi; ++i) {
        if (Spectrum[i] > maximum) {
            maximum = Spectrum[i];
            peak = i;
        }
    }

    float s1 = 0.0f;
    float s2 = 0.0f;
    for (std::int32_t j = -CentroidHalfWidth; j <= CentroidHalfWidth; ++j) {
        const std::int32_t m = peak + j;
        s1 = toSingle(static_cast<Extended>(m) * ext(Spectrum[m]) + ext(s1));
        s2 = toSingle(ext(s2) + ext(Spectrum[m]));
    }

    // All 21 weights zero: there is no centroid to report.
    if (s1 == 0.0f && s2 == 0.0f)
        return std::nullopt;
    return roundToReal48(checkedDivide(ext(s1), ext(s2)) * HertzPerBin);
}

std::int32_t FFTUnit::SignalLevel(const SampleArray& buffer, std::int32_t count)
{
    const ExtendedPrecision precision;
    if (count <= LeadIn)
        throw MathError("Division by zero: a level needs more than 80 samples");
    // The sum stays below 2^31 for any count an 8192-entry array allows when
    // the samples are on the 0..65535 scale; other values are caught.
    std::int64_t sum = 0;
    for (std::int32_t i = LeadIn; i <= count - 1; ++i) {
        const Extended v = roundHalfEven(ext(buffer[i]));
        const Extended deviation = std::fabs(v - static_cast<Extended>(MidLevel));
        if (deviation > static_cast<Extended>(std::numeric_limits<std::int32_t>::max() - sum))
            throw MathError("Integer overflow");
        sum += static_cast<std::int64_t>(deviation);
    }
    return checkedIntDivide(static_cast<std::int32_t>(sum), count - LeadIn);
}

} // namespace korvelo
