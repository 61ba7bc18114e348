// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/analysis/transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace korvelo {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr std::size_t Padding = 4;          // transform length over block length
constexpr double TaperFraction = 0.4;       // of the block in the tapered ends
constexpr int NewtonSteps = 4;
constexpr double NewtonTolerance = 1e-7;    // radians a sample

// Two doubles operated on side by side (the compiler's vector extension:
// each lane rounds as the scalar operation would, and the analysis is built
// without contraction into fused multiply-adds).
using Pair = double __attribute__((vector_size(2 * sizeof(double))));

Pair load(const double* p)
{
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

std::size_t paddedSize(std::size_t maxBlock)
{
    std::size_t n = 1;
    while (n < Padding * maxBlock)
        n *= 2;
    return n;
}

} // namespace

TaperedTransform::TaperedTransform(double sampleRate, std::size_t maxBlock)
    : m_rate(sampleRate)
{
    const std::size_t size = paddedSize(maxBlock);
    const std::size_t half = size / 2;
    m_weighted.assign(maxBlock, 0.0);
    m_taper.reserve(maxBlock);
    m_re.assign(half, 0.0);
    m_im.assign(half, 0.0);
    m_magnitude.assign(half + 1, 0.0);
    m_scratch.reserve(half + 1);
    m_cos.resize(half);
    m_sin.resize(half);
    for (std::size_t length = 1; length < half; length *= 2) {
        for (std::size_t j = 0; j < length; ++j) {
            const double angle = Pi * static_cast<double>(j) / static_cast<double>(length);
            m_cos[length - 1 + j] = std::cos(angle);
            m_sin[length - 1 + j] = std::sin(angle);
        }
    }
    m_splitCos.resize(half + 1);
    m_splitSin.resize(half + 1);
    for (std::size_t k = 0; k <= half; ++k) {
        const double angle = 2.0 * Pi * static_cast<double>(k) / static_cast<double>(size);
        m_splitCos[k] = std::cos(angle);
        m_splitSin[k] = std::sin(angle);
    }
    int bits = 0;
    while ((std::size_t{1} << bits) < half)
        ++bits;
    m_reversed.resize(half);
    for (std::size_t i = 0; i < half; ++i) {
        std::uint32_t r = 0;
        for (int b = 0; b < bits; ++b)
            r |= static_cast<std::uint32_t>((i >> b) & 1u) << (bits - 1 - b);
        m_reversed[i] = r;
    }
    m_binHz = m_rate / static_cast<double>(size);
}

void TaperedTransform::prepare(const float* samples, std::size_t count)
{
    m_count = count;
    if (m_taper.size() != count) {
        // Flat in the middle, raised-cosine ends: the flat part keeps most of
        // the block's weight on the frequency (which a full Hann window
        // halves), the ends keep a partial's leakage off its neighbours.
        m_taper.resize(count);
        const double fraction = count < ShortBlock ? 1.0 : TaperFraction;
        for (std::size_t n = 0; n < count; ++n) {
            const double x = (static_cast<double>(n) + 0.5) / static_cast<double>(count);
            const double edge = std::min(x, 1.0 - x);
            m_taper[n] = edge >= 0.5 * fraction
                             ? 1.0
                             : 0.5 - 0.5 * std::cos(2.0 * Pi * edge / fraction);
        }
    }
    double mean = 0.0;
    for (std::size_t n = 0; n < count; ++n)
        mean += samples[n];
    mean /= static_cast<double>(count);
    for (std::size_t n = 0; n < count; ++n)
        m_weighted[n] = (samples[n] - mean) * m_taper[n];

    // The padded real block as a complex one of half the length, even
    // samples real, odd ones imaginary, in bit-reversed order.
    const std::size_t half = m_re.size();
    double* const re = m_re.data();
    double* const im = m_im.data();
    // The padding is zeros: while the points a stage joins hold at most one
    // sample (the others padding), the transforms up to that stage are that
    // sample repeated, and those stages are written out directly. Every
    // value is the one the full butterflies give, and a block of the
    // longest length skips two stages of twelve, the first block of a note
    // five.
    const std::size_t points = (count + 1) / 2;
    std::size_t repeat = 1;
    while (2 * repeat * points <= half)
        repeat *= 2;
    for (std::size_t m = 0; m < half / repeat; ++m) {
        const std::uint32_t at = m_reversed[m];
        const double r = 2 * m < count ? m_weighted[2 * m] : 0.0;
        const double i = 2 * m + 1 < count ? m_weighted[2 * m + 1] : 0.0;
        std::fill(re + at, re + at + repeat, r);
        std::fill(im + at, im + at + repeat, i);
    }
    // Radix-2 decimation in time; the stage that joins transforms of
    // `length` points has its twiddles e^(-i pi j / length) at
    // m_cos/m_sin[length - 1 + j].
    const double* const cosines = m_cos.data();
    const double* const sines = m_sin.data();
    for (std::size_t length = repeat; length < half; length *= 2) {
        const double* const c = cosines + (length - 1);
        const double* const sn = sines + (length - 1);
        for (std::size_t start = 0; start < half; start += 2 * length) {
            double* const reA = re + start;
            double* const imA = im + start;
            double* const reB = reA + length;
            double* const imB = imA + length;
            std::size_t j = 0;
            // Two butterflies at once where the stage has pairs: the very
            // products and sums, each rounded as alone.
            for (; j + 2 <= length; j += 2) {
                const Pair cj = load(c + j), sj = load(sn + j);
                const Pair rb = load(reB + j), ib = load(imB + j);
                const Pair ra = load(reA + j), ia = load(imA + j);
                const Pair tr = rb * cj + ib * sj;
                const Pair ti = ib * cj - rb * sj;
                store(reB + j, ra - tr);
                store(imB + j, ia - ti);
                store(reA + j, ra + tr);
                store(imA + j, ia + ti);
            }
            for (; j < length; ++j) {
                const double tr = reB[j] * c[j] + imB[j] * sn[j];
                const double ti = imB[j] * c[j] - reB[j] * sn[j];
                reB[j] = reA[j] - tr;
                imB[j] = imA[j] - ti;
                reA[j] += tr;
                imA[j] += ti;
            }
        }
    }
    // The real block's transform from the half-length one:
    // X[k] = E[k] + e^(-2 pi i k / size) O[k], E and O the transforms of the
    // even and the odd samples; Z[half] is Z[0].
    for (std::size_t k = 0; k <= half; ++k) {
        const std::size_t a = k == half ? 0 : k;
        const std::size_t b = k == 0 ? 0 : half - k;
        const double evenRe = 0.5 * (re[a] + re[b]);
        const double evenIm = 0.5 * (im[a] - im[b]);
        const double oddRe = 0.5 * (im[a] + im[b]);
        const double oddIm = -0.5 * (re[a] - re[b]);
        const double c = m_splitCos[k];
        const double sn = m_splitSin[k];
        const double xr = evenRe + oddRe * c + oddIm * sn;
        const double xi = evenIm + oddIm * c - oddRe * sn;
        m_magnitude[k] = std::sqrt(xr * xr + xi * xi);
    }

    const auto first = static_cast<std::size_t>(std::ceil(BandBottomHz / m_binHz));
    const auto last = std::min(m_magnitude.size() - 1,
                               static_cast<std::size_t>(BandTop * m_rate / m_binHz));
    m_scratch.assign(m_magnitude.begin() + static_cast<std::ptrdiff_t>(first),
                     m_magnitude.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    m_strongest = *std::max_element(m_scratch.begin(), m_scratch.end());
    auto middle = m_scratch.begin() + static_cast<std::ptrdiff_t>(m_scratch.size() / 2);
    std::nth_element(m_scratch.begin(), middle, m_scratch.end());
    m_floor = *middle;
}

std::complex<double> TaperedTransform::transformAt(double omega, std::complex<double>* first,
                                                   std::complex<double>* second) const
{
    // Times centred on the block keep the derivatives' sums well scaled.
    // Four phasors, each stepping four samples, let the sums of the four
    // interleaved sample series run side by side.
    constexpr int Lanes = 4;
    const double centre = 0.5 * static_cast<double>(m_count - 1);
    double zr[Lanes], zi[Lanes];
    double s0r[Lanes] = {}, s0i[Lanes] = {}, s1r[Lanes] = {}, s1i[Lanes] = {};
    double s2r[Lanes] = {}, s2i[Lanes] = {};
    for (int l = 0; l < Lanes; ++l) {
        zr[l] = std::cos(omega * (centre - l));
        zi[l] = std::sin(omega * (centre - l));
    }
    const double stepRe = std::cos(Lanes * omega);
    const double stepIm = -std::sin(Lanes * omega);
    const std::size_t whole = m_count - m_count % Lanes;
    for (std::size_t n = 0; n < whole; n += Lanes) {
        for (int l = 0; l < Lanes; ++l) {
            const double t = static_cast<double>(n + static_cast<std::size_t>(l)) - centre;
            const double vr = m_weighted[n + static_cast<std::size_t>(l)] * zr[l];
            const double vi = m_weighted[n + static_cast<std::size_t>(l)] * zi[l];
            s0r[l] += vr;
            s0i[l] += vi;
            s1r[l] += t * vr;
            s1i[l] += t * vi;
            s2r[l] += t * t * vr;
            s2i[l] += t * t * vi;
            const double nextRe = zr[l] * stepRe - zi[l] * stepIm;
            zi[l] = zr[l] * stepIm + zi[l] * stepRe;
            zr[l] = nextRe;
        }
    }
    for (std::size_t n = whole; n < m_count; ++n) {
        const double t = static_cast<double>(n) - centre;
        const double vr = m_weighted[n] * std::cos(omega * t);
        const double vi = -m_weighted[n] * std::sin(omega * t);
        s0r[0] += vr;
        s0i[0] += vi;
        s1r[0] += t * vr;
        s1i[0] += t * vi;
        s2r[0] += t * t * vr;
        s2i[0] += t * t * vi;
    }
    for (int l = 1; l < Lanes; ++l) {
        s0r[0] += s0r[l];
        s0i[0] += s0i[l];
        s1r[0] += s1r[l];
        s1i[0] += s1i[l];
        s2r[0] += s2r[l];
        s2i[0] += s2i[l];
    }
    // dX/domega = -i s1, d2X/domega2 = -s2.
    *first = {s1i[0], -s1r[0]};
    *second = {-s2r[0], -s2i[0]};
    return {s0r[0], s0i[0]};
}

TaperedTransform::Peak TaperedTransform::refinePeak(double hz) const
{
    const double toOmega = 2.0 * Pi / m_rate;
    const double start = hz * toOmega;
    double omega = start;
    double startMagnitude = 0.0;
    double magnitude = 0.0;
    for (int i = 0; i < NewtonSteps; ++i) {
        std::complex<double> d1, d2;
        const std::complex<double> x = transformAt(omega, &d1, &d2);
        magnitude = std::abs(x);
        if (i == 0)
            startMagnitude = magnitude;
        // The maximum of |X|^2: its first derivative is zero there.
        const double slope = 2.0 * std::real(d1 * std::conj(x));
        const double curvature = 2.0 * (std::norm(d1) + std::real(d2 * std::conj(x)));
        if (!(curvature < 0.0))
            break;
        const double delta = -slope / curvature;
        omega += delta;
        // Newton's error squares at each step: after a step this small the
        // remaining one is far below any figure that matters, and the
        // magnitude just taken is that of the peak.
        if (std::abs(delta) < NewtonTolerance)
            break;
    }
    // A step out of the peak's own lobe found another peak: keep the grid's.
    if (!std::isfinite(omega) || std::abs(omega - start) > m_binHz * toOmega)
        return {hz, startMagnitude};
    return {omega / toOmega, magnitude};
}

double TaperedTransform::taperAt(double delta) const
{
    const double centre = 0.5 * static_cast<double>(m_count - 1);
    double sum = 0.0;
    // Pairs about the centre: the cosine is even.
    const std::size_t half = m_count / 2;
    for (std::size_t n = 0; n < half; ++n)
        sum += 2.0 * m_taper[n] * std::cos(delta * (static_cast<double>(n) - centre));
    if (m_count % 2 == 1)
        sum += m_taper[half];
    return sum;
}

std::optional<TaperedTransform::Peak> TaperedTransform::locatePeak(double predictedHz, double radiusHz,
                                                                  double present, bool fine) const
{
    const auto last = static_cast<std::ptrdiff_t>(m_magnitude.size()) - 2;
    const auto lo = std::max<std::ptrdiff_t>(1, floorBin((predictedHz - radiusHz) / m_binHz));
    const auto hi = std::min<std::ptrdiff_t>(last, ceilBin((predictedHz + radiusHz) / m_binHz));
    if (lo > hi)
        return std::nullopt;
    std::ptrdiff_t best = lo;
    for (std::ptrdiff_t j = lo; j <= hi; ++j) {
        if (m_magnitude[static_cast<std::size_t>(j)] > m_magnitude[static_cast<std::size_t>(best)])
            best = j;
    }
    const double a = m_magnitude[static_cast<std::size_t>(best - 1)];
    const double b = m_magnitude[static_cast<std::size_t>(best)];
    const double c = m_magnitude[static_cast<std::size_t>(best + 1)];
    // Only a true local maximum clear of the floor is a partial.
    if (b < present || b <= 0.0 || a > b || c > b || a <= 0.0 || c <= 0.0)
        return std::nullopt;
    const double la = std::log(a), lb = std::log(b), lc = std::log(c);
    const double bend = la - 2.0 * lb + lc;
    const double offset = bend < 0.0 ? 0.5 * (la - lc) / bend : 0.0;
    const double gridHz = (static_cast<double>(best) + offset) * m_binHz;
    if (!fine)
        return Peak{gridHz, b};
    return refinePeak(gridHz);
}

void TaperedTransform::suppress(double hz, double widthHz)
{
    const auto last = static_cast<std::ptrdiff_t>(m_magnitude.size()) - 1;
    const auto lo = std::clamp<std::ptrdiff_t>(floorBin((hz - widthHz) / m_binHz), 0, last);
    const auto hi = std::clamp<std::ptrdiff_t>(ceilBin((hz + widthHz) / m_binHz), 0, last);
    for (std::ptrdiff_t j = lo; j <= hi; ++j) {
        double& m = m_magnitude[static_cast<std::size_t>(j)];
        m = std::min(m, m_floor);
    }
}

} // namespace korvelo
