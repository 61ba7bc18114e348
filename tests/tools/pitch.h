// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A precise frequency measurement for checking generated tones: the phase
// advance of the tone near a guess between two Hann-windowed stretches a
// second or so apart. Resolves far below 0.01 cent on a clean tone.

#include <complex>
#include <cmath>
#include <numbers>
#include <vector>

namespace korvelo::test {

inline std::complex<double> demodulate(const std::vector<double>& x, double rate, double guessHz,
                                       std::size_t start, std::size_t length)
{
    std::complex<double> sum{0.0, 0.0};
    for (std::size_t n = 0; n < length; ++n) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n)
                                              / static_cast<double>(length));
        const double t = static_cast<double>(start + n);
        sum += w * x[start + n] * std::polar(1.0, -2.0 * std::numbers::pi * guessHz * t / rate);
    }
    return sum;
}

// The frequency of the tone within a few hundredths of a hertz of guessHz.
inline double phaseFrequency(const std::vector<double>& x, double rate, double guessHz,
                             double firstSecond, double apartSeconds, double windowSeconds)
{
    const auto start1 = static_cast<std::size_t>(firstSecond * rate);
    const auto apart = static_cast<std::size_t>(apartSeconds * rate);
    const auto length = static_cast<std::size_t>(windowSeconds * rate);
    const auto a = demodulate(x, rate, guessHz, start1, length);
    const auto b = demodulate(x, rate, guessHz, start1 + apart, length);
    const double turn = std::arg(b * std::conj(a));
    return guessHz + turn * rate / (2.0 * std::numbers::pi * static_cast<double>(apart));
}

inline double cents(double measured, double reference)
{
    return 1200.0 * std::log2(measured / reference);
}

} // namespace korvelo::test
