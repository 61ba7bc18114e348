/*
 * Measures the pitch of a sample block with an in-place 8192-point transform whose stored values
 * are singles. FFT overwrites Re and Im and fills Spectrum with magnitudes; FindFrequency then
 * searches Spectrum around TargetFreq and returns the centre of the peak, so FFT has to run first
 * and its input must be refilled for each block. The arrays and the bit reversal's input and
 * output are shared namespace variables, so two threads must not run these steps at once.
 * SignalLevel stands apart and reads only the buffer it is given.
 */
#include "fftunit.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace korvelo::FFTUnit {

float MeasuredFreq = 0.0f;
float TargetFreq = 0.0f;
std::int32_t BitRevOut = 0;
std::int32_t BitRevIn = 0;
std::int32_t BlockLength = 0;
std::int32_t Threshold = 0;
SampleArray Re;
SampleArray Im;
SampleArray Spectrum;

namespace {

// 2^13 is 8192, so this has to change together with FFTSize and the angle step.
constexpr std::int32_t Stages = 13;
constexpr std::int32_t HalfSpectrum = FFTSize / 2;  // 4096

// The angle step 2*pi/8192, held as a single (so not exactly pi/4096).
const float AngleStep = static_cast<float>(std::numbers::pi_v<Extended> / 4096.0L);

// One semitone step and its reciprocal, each the Extended nearest the value.
constexpr Extended Semitone = 1.0595L;
constexpr Extended InverseSemitone = 0.9438414346389806512505899008966L;

// Below any magnitude, so the first bin searched always replaces it.
constexpr float StartMaximum = -10000.0f;
constexpr std::int32_t CentroidHalfWidth = 10;
// Pairs with the doubling in searchWindow; the two must agree.
constexpr Extended HertzPerBin = 0.5L;
constexpr std::int32_t LeadIn = 80;
constexpr std::int32_t MidLevel = 32768;

inline Extended ext(float v) { return static_cast<Extended>(v); }

} // namespace

// The test precedes the doubling, so n = 30 still gives 2^30 and n = 31 throws. Zero or a negative
// n gives 1.
std::int32_t Pow2(std::int32_t n)
{
    std::int32_t result = 1;
    for (std::int32_t i = 1; i <= n; ++i) {
        if (result > std::numeric_limits<std::int32_t>::max() / 2)
            throw MathError("Integer overflow");
        result *= 2;
    }
    return result;
}

// Takes bits from the top of BitRevIn and adds them from the bottom of BitRevOut: 3 becomes 2048 +
// 4096 = 6144. BitRevIn is used up, so it must be set before each call.
void BitReverse()
{
    BitRevOut = 0;
    std::int32_t b = FFTSize;
    for (std::int32_t s = 1; s <= Stages; ++s) {
        b /= 2;
        if (BitRevIn >= b) {
            BitRevOut += Pow2(s - 1);
            BitRevIn -= b;
        }
    }
}

// FFT leaves its results in bit-reversed order, so bin k is read at the reversed index.
float Magnitude(std::int32_t k)
{
    BitRevIn = k;
    BitReverse();
    const std::int32_t b = BitRevOut;
    const Extended re = ext(Re[b]);
    const Extended im = ext(Im[b]);
    return toSingle(std::sqrt(re * re + im * im));
}

void FFT()
{
    std::int32_t half = HalfSpectrum;
    std::int32_t groups = 1;
    for (std::int32_t stage = 0; stage < Stages; ++stage) {
        for (std::int32_t g = 0; g < groups; ++g) {
            const std::int32_t start = 2 * half * g;
            // The quotient is 2 * g; reversed, it gives the group's rotation. In the second stage
            // g = 1 gives 2, reversed to 2048, a quarter turn.
            BitRevIn = start / half;
            BitReverse();
            const std::int32_t k = BitRevOut;
            const Extended theta = static_cast<Extended>(k) * ext(AngleStep);
            const float wr = toSingle(std::cos(theta));
            const float wi = toSingle(-std::sin(theta));
            for (std::int32_t i = start; i <= start + half - 1; ++i) {
                const std::int32_t j = i + half;
                // The old values are copied because the writes below replace both entries of the
                // pair.
                const float xr = Re[i];
                const float xi = Im[i];
                const float tr = toSingle(ext(wr) * ext(Re[j]) - ext(wi) * ext(Im[j]));
                const float ti = toSingle(ext(wi) * ext(Re[j]) + ext(wr) * ext(Im[j]));
                Re[i] = toSingle(ext(xr) + ext(tr));
                Im[i] = toSingle(ext(xi) + ext(ti));
                Re[j] = toSingle(ext(xr) - ext(tr));
                Im[j] = toSingle(ext(xi) - ext(ti));
            }
        }
        half /= 2;
        groups *= 2;
    }
    // Bins 0 and 4096 are not written here.
    for (std::int32_t k = 1; k <= HalfSpectrum - 1; ++k)
        Spectrum[k] = Magnitude(k);
}

// Goes three semitones each way and rounds to whole hertz before doubling into bins: 110 gives 92
// and 131, hence 184..262.
SearchWindow searchWindow(float targetFreq)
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

std::optional<Extended> FindFrequency()
{
    const SearchWindow window = searchWindow(TargetFreq);

    float maximum = StartMaximum;
    std::int32_t peak = 0;
    for (std::int32_t i = window.lo; i <= window.hi; ++i) {
        // The strict comparison keeps the lowest of equal peaks.
        if (Spectrum[i] > maximum) {
            maximum = Spectrum[i];
            peak = i;
        }
    }

    float s1 = 0.0f;
    float s2 = 0.0f;
    // Sums bin number times weight, and weight. Weights 1 at bin 220 and 3 at 221 give 883 / 4 =
    // 220.75, or 110.375 Hz.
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

// Averages the distance from 32768 over the samples from index 80 on.
std::int32_t SignalLevel(const SampleArray& buffer, std::int32_t count)
{
    if (count <= LeadIn)
        throw MathError("Division by zero: a level needs more than 80 samples");
    // The sum stays below 2^31 for any count an 8192-entry array allows when
    // the samples are on the 0..65535 scale; other values are caught.
    std::int64_t sum = 0;
    for (std::int32_t i = LeadIn; i <= count - 1; ++i) {
        const Extended v = roundHalfEven(ext(buffer[i]));
        const Extended deviation = std::fabs(v - static_cast<Extended>(MidLevel));
        // Comparing with the room left keeps the sum within 32 bits, which the final cast needs.
        if (deviation > static_cast<Extended>(std::numeric_limits<std::int32_t>::max() - sum))
            throw MathError("Integer overflow");
        sum += static_cast<std::int64_t>(deviation);
    }
    return checkedIntDivide(static_cast<std::int32_t>(sum), count - LeadIn);
}

} // namespace korvelo::FFTUnit
