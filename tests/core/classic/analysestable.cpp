// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/core/classic/analysestable.h"

#include "core/classic/fftunit.h"
#include "core/classic/needle.h"
#include "core/classic/tunings.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <numbers>
#include <sstream>
#include <string>

namespace korvelo::test {

namespace {

// The 80 bits of an Extended, most significant byte first.
std::string bits(Extended x)
{
    // Sized to the whole type, since an x87 extended value fills only ten bytes and the rest of
    // its storage is padding.
    unsigned char bytes[sizeof(Extended)] = {};
    std::memcpy(bytes, &x, sizeof x);
    std::ostringstream s;
    s << std::hex << std::setfill('0');
    // Byte 9 holds the sign and upper exponent in little-endian order. Stopping there keeps the
    // padding, whose content is unspecified, out of the text: 1.0 prints as 3fff8000000000000000.
    for (int i = 9; i >= 0; --i)
        s << std::setw(2) << static_cast<unsigned>(bytes[i]);
    return s.str();
}

std::string bits(float x)
{
    std::uint32_t word = 0;
    std::memcpy(&word, &x, sizeof x);
    std::ostringstream s;
    s << std::hex << std::setfill('0') << std::setw(8) << word;
    return s.str();
}

// In cents: -37 scales a string's frequency by 2^(-37/1200), about 0.9789, so 110 Hz becomes about
// 107.67 Hz.
constexpr int Detunes[] = {-37, 0, 23};

} // namespace

// A decaying fundamental and an octave dying twice as fast, rounded to whole numbers around the
// midpoint 32768. The amplitudes sum to 12000 at most, so samples stay within 20768 to 44768; the
// first is exactly 32768.
void fillPluck(float* block, int count, double hertz)
{
    for (int n = 0; n < count; ++n) {
        const double t = n / 4096.0;
        block[n] = static_cast<float>(std::lround(
            32768.0 + 9000.0 * std::exp(-1.5 * t) * std::sin(2.0 * std::numbers::pi * hertz * t)
            + 3000.0 * std::exp(-3.0 * t) * std::sin(2.0 * std::numbers::pi * 2.0 * hertz * t)));
    }
}

// Gives 11 x 6 x 3 = 198 inputs, cents varying fastest; printAnalyses keeps this order.
std::vector<AnalysisInput> analysisInputs()
{
    std::vector<AnalysisInput> inputs;
    for (int tuning = 1; tuning <= 11; ++tuning) {
        for (int string = 1; string <= 6; ++string) {
            for (const int cents : Detunes) {
                AnalysisInput input{tuning, string, cents, std::vector<float>(2048)};
                const double hertz = TuningFreqs(tuning, string) * std::pow(2.0, cents / 1200.0);
                fillPluck(input.block.data(), 2048, hertz);
                inputs.push_back(std::move(input));
            }
        }
    }
    return inputs;
}

void printAnalyses(std::ostream& out, const std::vector<AnalysisInput>& inputs)
{
    const auto unit = FFTUnit::create();
    FFTUnit& fft = *unit;
    for (const AnalysisInput& input : inputs) {
        for (std::int32_t i = 0; i < FFTSize; ++i) {
            // The tail rests at the midpoint; zeros would add a step of about 32768 after the last
            // sample.
            fft.Re[i] = i < 2048 ? input.block[static_cast<std::size_t>(i)] : 32768.0f;
            fft.Im[i] = 0.0f;
        }
        // Measured before FFT() runs, while Re still holds the samples just written.
        const std::int32_t level = FFTUnit::SignalLevel(fft.Re, 2048);
        fft.TargetFreq = TuningFreqs(input.tuning, input.string);
        fft.FFT();
        out << "analysis " << input.tuning << ' ' << input.string << ' ' << input.cents << " level "
            << level;
        const auto estimate = fft.FindFrequency();
        if (!estimate) {
            out << " none\n";
            continue;
        }
        // The ratio is taken from this single, not from the wider estimate, so both are printed.
        fft.MeasuredFreq = toSingle(*estimate);
        // Declared outside the braces to outlive the precision object, which ends before
        // needleGeometry runs.
        Extended ratio = 0;
        {
            // Divided at 64 bits, as the capture cycle divides it.
            const ExtendedPrecision precision;
            ratio = checkedDivide(static_cast<Extended>(fft.MeasuredFreq), static_cast<Extended>(fft.TargetFreq));
        }
        const NeedleGeometry g = needleGeometry(ratio);
        out << " estimate " << bits(*estimate) << " measured " << bits(fft.MeasuredFreq) << " ratio "
            << bits(ratio) << " angle " << bits(g.angle) << " tip " << g.dx << ',' << g.dy << " ox "
            << g.ox << " s " << g.s.x << ',' << g.s.y << " m " << g.m.x << ',' << g.m.y << " e "
            << g.e.x << ',' << g.e.y << '\n';
    }
}

void printTwiddleAngles(std::ostream& out)
{
    const ExtendedPrecision precision;
    // The transform's angle step, as it holds it: pi/4096 stored as a single.
    const float step = static_cast<float>(std::numbers::pi_v<Extended> / 4096.0L);
    for (std::int32_t k = 0; k < 4096; ++k) {
        // The step's rounding to single is multiplied by k, so the cosine at k = 2048 is near zero
        // but not exactly zero.
        const Extended theta = static_cast<Extended>(k) * static_cast<Extended>(step);
        const Extended c = std::cos(theta);
        // At k = 0 the negation gives minus zero, printed as 80000000000000000000.
        const Extended s = -std::sin(theta);
        out << "angle " << k << ' ' << bits(c) << ' ' << bits(s) << ' ' << bits(toSingle(c)) << ' '
            << bits(toSingle(s)) << '\n';
    }
}

} // namespace korvelo::test
