// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pitch analyser's view of one block: the block, its mean removed,
// tapered (flat, with raised-cosine ends; a full raised cosine for short
// blocks) and transformed with four-fold zero padding, as magnitudes on the
// padded grid with the band's median and largest; and the block's exact
// discrete-time Fourier transform at any frequency, with Newton steps to a
// peak's maximum. Double precision throughout.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvelo {

// floor and ceil of a bin position, as whole bins: the search takes
// thousands a block, and without SSE4.1 std::floor and std::ceil are calls
// into the maths library. Exact for every finite position.
inline std::ptrdiff_t floorBin(double x)
{
    const auto t = static_cast<std::ptrdiff_t>(x);
    return static_cast<double>(t) > x ? t - 1 : t;
}

inline std::ptrdiff_t ceilBin(double x)
{
    const auto t = static_cast<std::ptrdiff_t>(x);
    return static_cast<double>(t) < x ? t + 1 : t;
}

// Holds its work space, so block after block is transformed without
// allocating. Not for two threads at once.
class TaperedTransform {
public:
    // The band the median and the largest magnitude are taken over: above
    // BandBottomHz, below BandTop of the rate (clear of the anti-alias
    // roll-off).
    static constexpr double BandTop = 0.45;
    static constexpr double BandBottomHz = 30.0;
    // Below this length the partials' lobes are wide and a flat taper's side
    // lobes would stand as partials of a subharmonic: a full raised cosine.
    static constexpr std::size_t ShortBlock = 1024;

    struct Peak {
        double frequency;
        double magnitude;
    };

    // sampleRate in samples per second; blocks of up to maxBlock samples.
    // The caller checks both.
    TaperedTransform(double sampleRate, std::size_t maxBlock);

    // Transforms samples[0..count), count at most maxBlock.
    void prepare(const float* samples, std::size_t count);

    std::size_t count() const { return m_count; }
    double binHz() const { return m_binHz; }
    // |X| on the padded grid, bins 0..size/2.
    const std::vector<double>& magnitude() const { return m_magnitude; }
    double noiseFloor() const { return m_floor; }   // median magnitude over the band
    double strongest() const { return m_strongest; } // largest magnitude over the band

    // The exact transform of the tapered block at omega (radians a sample),
    // with its first and second derivatives.
    std::complex<double> transformAt(double omega, std::complex<double>* first,
                                     std::complex<double>* second) const;
    // The maximum of the exact transform near hz (a peak on the grid), or
    // the grid's own where the steps leave the peak's lobe.
    Peak refinePeak(double hz) const;

private:
    double m_rate;
    std::size_t m_count = 0;
    std::vector<double> m_taper;           // for blocks of its length
    std::vector<double> m_weighted;        // the tapered block, mean removed
    std::vector<double> m_re, m_im;        // the half-length transform
    std::vector<double> m_magnitude;       // |X| on the padded grid, 0..size/2
    std::vector<double> m_scratch;
    std::vector<double> m_cos, m_sin;      // its twiddles, stage by stage
    std::vector<double> m_splitCos, m_splitSin;
    std::vector<std::uint32_t> m_reversed;
    double m_floor = 0.0;
    double m_strongest = 0.0;
    double m_binHz = 0.0;
};

} // namespace korvelo
