// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pitch analyser's view of one block: the block, its mean removed,
// tapered (flat, with raised-cosine ends; a full raised cosine for short
// blocks) and transformed with four-fold zero padding, as magnitudes on the
// padded grid with the band's median and largest; and the block's exact
// discrete-time Fourier transform at any frequency, with Newton steps to a
// peak's maximum. Double precision throughout.

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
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
    // The taper's own transform at delta (radians a sample) with times
    // centred on the block: sum of w[n] cos(delta (n - centre)), real for
    // the symmetric taper. At 0, the taper's sum.
    double taperAt(double delta) const;
    // A partial within radiusHz of predictedHz: the grid's largest magnitude
    // there, when it is a true local maximum of at least present; its place
    // interpolated on the grid, or (fine) at the exact transform's maximum.
    // Nothing otherwise.
    std::optional<Peak> locatePeak(double predictedHz, double radiusHz, double present,
                                   bool fine) const;

    // Lowers the grid's magnitudes within widthHz of hz to the band's
    // median, the line taken out of every later search on the grid (the
    // exact transform keeps it).
    void suppress(double hz, double widthHz);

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

// The stiff-string law f_k = k f0 sqrt(1 + B k^2) in the form
// (f_k / k)^2 = f0^2 + f0^2 B k^2, a line a + b k^2 in k^2, fitted by
// weighted least squares. Weights follow the variance of each partial's
// frequency, which falls with the square of its magnitude. b is 0 where the
// numbers do not vary enough to tell a slope, or the slope is beyond any
// string's stiffness (the partials pooled instead).
struct StiffStringFit {
    double a = 0.0;
    double b = 0.0;
};

// Partials: a range of items with .number (int, ascending), .frequency and
// .magnitude; at least one.
template <typename Partials>
StiffStringFit fitStiffString(const Partials& partials)
{
    double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    int numbers = 0;
    int lastNumber = 0;
    for (const auto& p : partials) {
        const double k = p.number;
        const double x = k * k;
        const double y = (p.frequency / k) * (p.frequency / k);
        const double w = p.magnitude * p.magnitude * x * x / (p.frequency * p.frequency);
        sw += w;
        sx += w * x;
        sy += w * y;
        sxx += w * x * x;
        sxy += w * x * y;
        if (p.number != lastNumber)
            ++numbers;
        lastNumber = p.number;
    }
    StiffStringFit fit;
    fit.a = sy / sw;
    const double det = sw * sxx - sx * sx;
    if (numbers >= 2 && det > 1e-9 * sw * sxx) {
        fit.b = (sw * sxy - sx * sy) / det;
        fit.a = (sy - fit.b * sx) / sw;
    }
    if (!(std::abs(fit.b) <= 1e-2 * fit.a)) {
        fit.b = 0.0;
        fit.a = sy / sw;
    }
    return fit;
}

} // namespace korvelo
