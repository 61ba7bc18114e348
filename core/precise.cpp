// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/precise.h"

#include "core/fftunit.h"
#include "core/tunings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace korvelo {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr std::size_t MinBlock = 256;
constexpr std::size_t Padding = 4;          // transform length over block length
constexpr double TaperFraction = 0.4;       // of the block in the tapered ends
// Below this length the partials' lobes are wide and a flat taper's side
// lobes would stand as partials of a subharmonic: a full raised cosine.
constexpr std::size_t ShortBlock = 1024;
constexpr double BandTop = 0.45;            // of the rate: clear of the anti-alias roll-off
constexpr double BandBottomHz = 30.0;
constexpr int ScoredPartials = 6;           // partials the harmonic sum looks at
constexpr int FittedPartials = 20;
// Stiffer strings than this are not expected; it only widens where the
// rough search looks for an overtone.
constexpr double LargestInharmonicity = 4e-4;
// A partial is there when it stands this far above the band's median and
// within 60 dB of the strongest (below that, in a clean block, lie the
// taper's leakage and the rounding of the samples).
constexpr double AboveFloor = 10.0;
constexpr double BelowStrongest = 1e-3;
// The first partial is the reading when it stands within 40 dB of the
// strongest partial (and, as every partial, above the floor) and within
// this many cents of the series' first partial; otherwise the series'.
constexpr double FirstPartialShare = 1e-2;
constexpr double ConfirmCents = 25.0;
// In a block of fewer periods the lobes of the second partial and of the
// first's own image at the negative frequency pull the first partial by
// cents; the series, fitted over all partials, is steadier there.
constexpr double FirstPartialPeriods = 8.0;
// A block whose pitch over the whole range lies further than this from the
// string's reading (and from its second and third partials) is another note.
constexpr double AnotherNoteCents = 60.0;
// ... unless the string's partials that are not the other note's hold at
// least this share of the other note's energy (-20 dB), or the other
// note's own partials less than this share of the string's.
constexpr double OwnEnergyShare = 1e-2;
constexpr int NewtonSteps = 4;
constexpr double NewtonTolerance = 1e-7;    // radians a sample

// floor and ceil of a bin position, as whole bins: the search takes
// thousands a block, and without SSE4.1 std::floor and std::ceil are calls
// into the maths library. Exact for every finite position.
std::ptrdiff_t floorBin(double x)
{
    const auto t = static_cast<std::ptrdiff_t>(x);
    return static_cast<double>(t) > x ? t - 1 : t;
}

std::ptrdiff_t ceilBin(double x)
{
    const auto t = static_cast<std::ptrdiff_t>(x);
    return static_cast<double>(t) < x ? t + 1 : t;
}

std::size_t paddedSize(std::size_t maxBlock)
{
    std::size_t n = 1;
    while (n < Padding * maxBlock)
        n *= 2;
    return n;
}

// A weighted least-squares line y = a + b x; b = 0 when x does not vary
// enough to tell a slope.
struct LineFit {
    double a = 0.0;
    double b = 0.0;
};

} // namespace

PitchAnalyser::PitchAnalyser(double sampleRate, std::size_t maxBlock)
    : m_rate(sampleRate), m_maxBlock(maxBlock)
{
    if (!(sampleRate > 0.0) || maxBlock < MinBlock)
        throw std::invalid_argument("PitchAnalyser: a positive rate and blocks of 256 or more");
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

void PitchAnalyser::prepare(const float* samples, std::size_t count)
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
            for (std::size_t j = 0; j < length; ++j) {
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

double PitchAnalyser::presentLevel() const
{
    return std::max(AboveFloor * m_floor, BelowStrongest * m_strongest);
}

double PitchAnalyser::peakNear(double hz, double belowHz, double aboveHz) const
{
    const auto last = static_cast<std::ptrdiff_t>(m_magnitude.size()) - 1;
    const auto lo = std::clamp<std::ptrdiff_t>(
        floorBin((hz - belowHz) / m_binHz), 0, last);
    const auto hi = std::clamp<std::ptrdiff_t>(
        ceilBin((hz + aboveHz) / m_binHz), 0, last);
    double peak = 0.0;
    for (std::ptrdiff_t j = lo; j <= hi; ++j)
        peak = std::max(peak, m_magnitude[static_cast<std::size_t>(j)]);
    return peak;
}

// Where the k-th partial of a rough fundamental f0 may lie: the rough
// fundamental is off by up to half a grid step, and a stiff string's
// overtones lie sharp of k f0.
static double stretchHz(int k, double f0)
{
    // The factor for each partial the harmonic sum looks at, worked out once.
    static const auto factors = [] {
        std::array<double, ScoredPartials + 1> f{};
        for (int n = 0; n <= ScoredPartials; ++n)
            f[static_cast<std::size_t>(n)] = std::sqrt(1.0 + LargestInharmonicity * n * n) - 1.0;
        return f;
    }();
    const double factor = k <= ScoredPartials ? factors[static_cast<std::size_t>(k)]
                                              : std::sqrt(1.0 + LargestInharmonicity * k * k) - 1.0;
    return k * f0 * factor;
}

double PitchAnalyser::harmonicScore(double f0) const
{
    double score = 0.0;
    for (int k = 1; k <= ScoredPartials && k * f0 <= BandTop * m_rate; ++k) {
        const double slack = m_binHz * (1.0 + 0.5 * k);
        score += peakNear(k * f0, slack, slack + stretchHz(k, f0));
    }
    return score;
}

int PitchAnalyser::sharedFactor(double f0) const
{
    // In a short block a strong partial's side lobes reach its neighbours'
    // places: there only a partial within 40 dB of the strongest counts.
    const double present = m_count < ShortBlock ? std::max(presentLevel(), FirstPartialShare * m_strongest)
                                                : presentLevel();
    int factor = 0;
    for (int k = 1; k <= ScoredPartials && k * f0 <= BandTop * m_rate; ++k) {
        const double slack = m_binHz * (1.0 + 0.5 * k);
        if (peakNear(k * f0, slack, slack + stretchHz(k, f0)) >= present)
            factor = std::gcd(factor, k);
    }
    return factor;
}

std::complex<double> PitchAnalyser::transformAt(double omega, std::complex<double>* first,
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

PitchAnalyser::Peak PitchAnalyser::refinePeak(double hz) const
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

std::optional<PitchAnalyser::Partial> PitchAnalyser::locatePartial(int number, double predictedHz,
                                                                    double radiusHz, bool fine) const
{
    const auto last = static_cast<std::ptrdiff_t>(m_magnitude.size()) - 2;
    const auto lo = std::max<std::ptrdiff_t>(
        1, floorBin((predictedHz - radiusHz) / m_binHz));
    const auto hi = std::min<std::ptrdiff_t>(
        last, ceilBin((predictedHz + radiusHz) / m_binHz));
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
    if (b < presentLevel() || b <= 0.0 || a > b || c > b || a <= 0.0 || c <= 0.0)
        return std::nullopt;
    const double la = std::log(a), lb = std::log(b), lc = std::log(c);
    const double bend = la - 2.0 * lb + lc;
    const double offset = bend < 0.0 ? 0.5 * (la - lc) / bend : 0.0;
    const double gridHz = (static_cast<double>(best) + offset) * m_binHz;
    if (!fine)
        return Partial{number, gridHz, b};
    const Peak peak = refinePeak(gridHz);
    return Partial{number, peak.frequency, peak.magnitude};
}

namespace {

// The stiff-string law in the form (f_k / k)^2 = f0^2 + f0^2 B k^2, a line
// in k^2. Weights follow the variance of each partial's frequency, which
// falls with the square of its magnitude.
template <typename Partials>
LineFit fitPartials(const Partials& partials)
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
    LineFit fit;
    fit.a = sy / sw;
    const double det = sw * sxx - sx * sx;
    if (numbers >= 2 && det > 1e-9 * sw * sxx) {
        fit.b = (sw * sxy - sx * sy) / det;
        fit.a = (sy - fit.b * sx) / sw;
    }
    // A slope beyond any string's stiffness is not the law's: pool instead.
    if (!(std::abs(fit.b) <= 1e-2 * fit.a)) {
        fit.b = 0.0;
        fit.a = sy / sw;
    }
    return fit;
}

} // namespace

std::optional<PitchEstimate> PitchAnalyser::analyse(const float* samples, std::size_t count,
                                                    PitchRange range, bool wide)
{
    check(samples, count, range);
    prepare(samples, count);
    return search(range, wide, true);
}

void PitchAnalyser::check(const float* samples, std::size_t count, PitchRange range) const
{
    if (samples == nullptr || count < MinBlock || count > m_maxBlock)
        throw std::invalid_argument("PitchAnalyser: a block of 256 to "
                                    + std::to_string(m_maxBlock) + " samples is needed");
    if (!(range.lowHz > 0.0) || !(range.highHz >= range.lowHz) || !(range.highHz < 0.5 * m_rate))
        throw std::invalid_argument("PitchAnalyser: the range must lie within 0 and half the rate");
    for (std::size_t n = 0; n < count; ++n) {
        if (!std::isfinite(samples[n]))
            throw std::invalid_argument("PitchAnalyser: the block holds a value that is not a number");
    }
}

std::optional<PitchEstimate> PitchAnalyser::search(PitchRange range, bool wide, bool fine,
                                                   std::vector<Partial>* partials) const
{
    if (!fine || m_refineEvery)
        return searchAt(range, wide, fine, partials);
    // The series from the grid's peaks is close enough to find and confirm
    // the first partial; only that one needs the exact transform's maximum.
    auto coarse = searchAt(range, wide, false, partials);
    if (!coarse)
        return std::nullopt;
    if (!coarse->fromFirstPartial)
        return searchAt(range, wide, true, partials);
    coarse->frequency = refinePeak(coarse->frequency).frequency;
    return coarse;
}

std::optional<PitchEstimate> PitchAnalyser::searchAt(PitchRange range, bool wide, bool fine,
                                                     std::vector<Partial>* partials) const
{
    if (!(m_strongest > 0.0))
        return std::nullopt;  // constant: nothing sounds

    // The rough fundamental: the best harmonic sum on the transform's grid.
    double rough = 0.0;
    double bestScore = -1.0;
    for (double f = range.lowHz; f <= range.highHz + 1e-9; f += m_binHz) {
        const double score = harmonicScore(f);
        if (score > bestScore) {
            bestScore = score;
            rough = f;
        }
    }
    const int factor = sharedFactor(rough);
    if (factor == 0)
        return std::nullopt;  // nothing stands out of the noise
    if (factor > 1) {
        // Every partial heard sits at a multiple of the candidate: it is a
        // subharmonic of the note that sounds.
        if (!wide)
            return std::nullopt;
        rough *= factor;
    }

    // Partials in turn, each located where the fit of those below it puts
    // it, so overtones stretched by stiffness are followed.
    std::vector<Partial> found;
    double f0 = rough;
    double stiffness = 0.0;
    for (int k = 1; k <= FittedPartials; ++k) {
        const double predicted = k * f0 * std::sqrt(1.0 + stiffness * k * k);
        if (predicted > BandTop * m_rate)
            break;
        // Until two partials pin the fit down, the rough fundamental may be
        // off by the harmonic sum's slack, times the factor it was moved by.
        const double radius = found.size() >= 2
                                  ? 2.0 * m_binHz
                                  : m_binHz * (2.0 + factor * (1.0 + 0.5 * k)) + stretchHz(k, f0);
        const auto partial = locatePartial(k, predicted, radius, fine);
        if (!partial)
            continue;
        found.push_back(*partial);
        // One partial alone does not steer the search: a stray peak taken
        // for it would lead every later one astray.
        if (found.size() >= 2) {
            const LineFit fit = fitPartials(found);
            f0 = std::sqrt(fit.a);
            stiffness = std::clamp(fit.b / fit.a, 0.0, 1e-3);
        }
    }
    if (found.empty())
        return std::nullopt;

    if (partials != nullptr)
        *partials = found;  // all that were located, strays too
    LineFit fit = fitPartials(found);
    // The first partial as located, kept before the pass below may drop it
    // for sitting a few cents off the series (as sampled and real strings'
    // first partials do).
    std::optional<Partial> firstPartial;
    double strongestPartial = 0.0;
    for (const auto& p : found) {
        if (p.number == 1)
            firstPartial = p;
        strongestPartial = std::max(strongestPartial, p.magnitude);
    }
    // One pass against stray peaks (another string ringing, a hum line):
    // a partial far off the law, for its strength, leaves the fit.
    if (found.size() >= 3) {
        std::vector<double> misfit;
        for (const auto& p : found) {
            const double k = p.number;
            misfit.push_back(std::abs(p.frequency - k * std::sqrt(fit.a + fit.b * k * k))
                             * p.magnitude);
        }
        std::vector<double> sorted = misfit;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                         sorted.end());
        const double typical = sorted[sorted.size() / 2];
        std::vector<Partial> kept;
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (!(misfit[i] > 10.0 * typical && misfit[i] > 1e-3 * m_binHz * found[i].magnitude))
                kept.push_back(found[i]);
        }
        if (!kept.empty() && kept.size() < found.size()) {
            found = kept;
            fit = fitPartials(found);
        }
    }

    const double series = std::sqrt(fit.a + fit.b);
    if (!std::isfinite(series) || !(series > 0.0))
        return std::nullopt;
    PitchEstimate estimate;
    estimate.series = series;
    estimate.frequency = series;
    // What a tuner shows is the first partial itself: the series found it
    // and confirms it is this note's, but does not move it.
    if (firstPartial && firstPartial->magnitude >= FirstPartialShare * strongestPartial
        && firstPartial->frequency * static_cast<double>(m_count) >= FirstPartialPeriods * m_rate
        && std::abs(1200.0 * std::log2(firstPartial->frequency / series)) <= ConfirmCents) {
        estimate.frequency = firstPartial->frequency;
        estimate.fromFirstPartial = true;
    }
    estimate.prominence = m_floor > 0.0 ? strongestPartial / m_floor
                                        : std::numeric_limits<double>::infinity();
    estimate.inharmonicity = fit.b / fit.a;
    estimate.partials = static_cast<int>(found.size());
    return estimate;
}

std::optional<PitchEstimate> PitchAnalyser::estimate(const float* samples, std::size_t count,
                                                     PitchRange range)
{
    return analyse(samples, count, range, false);
}

std::optional<PitchEstimate> PitchAnalyser::estimateString(const float* samples, std::size_t count,
                                                           PitchRange range, PitchRange whole)
{
    check(samples, count, range);
    check(samples, count, whole);
    prepare(samples, count);
    std::vector<Partial> ownPartials, soundingPartials;
    auto own = search(range, false, true, &ownPartials);
    if (!own)
        return std::nullopt;
    // Over the whole range the grid's peaks are close enough to tell notes
    // apart; the exact transform is not needed for that.
    const auto sounding = search(whole, true, false, &soundingPartials);
    if (!sounding || !isAnotherNote(sounding->frequency, own->frequency))
        return own;
    // Another note seems to sound. It is another note when the string's
    // reading has next to nothing of its own beside it (a clipped or square
    // A on the low E, a side lobe of a sine: the string's partials are the
    // other note's) and the other note has partials of its own, on its
    // series, that are no multiples of the string's (hum lines near a
    // subharmonic of the string are not). A second string ringing leaves
    // the string's own partials, and it stands.
    const auto near = [this](double hz, double fundamental, double slackHz) {
        const double multiple = std::max(1.0, std::round(hz / fundamental));
        return std::abs(hz - multiple * fundamental) <= slackHz + 0.002 * hz;
    };
    double ownUnique = 0.0, ownTotal = 0.0;
    for (const auto& p : ownPartials) {
        ownTotal += p.magnitude * p.magnitude;
        if (!near(p.frequency, sounding->frequency, 2.0 * m_binHz))
            ownUnique += p.magnitude * p.magnitude;
    }
    double soundingTotal = 0.0;
    for (const auto& p : soundingPartials)
        soundingTotal += p.magnitude * p.magnitude;
    if (!(ownUnique < OwnEnergyShare * soundingTotal))
        return own;
    // The other note's own series: where it sits an octave or a twelfth
    // under the string's reading, exactly there.
    double series = sounding->frequency;
    bool under = false;
    for (int m = 2; m <= 4; ++m) {
        if (std::abs(1200.0 * std::log2(own->frequency / (m * sounding->frequency))) <= AnotherNoteCents) {
            series = own->frequency / m;
            under = true;
        }
    }
    double otherUnique = 0.0;
    double otherFirst = 0.0;
    for (const auto& p : soundingPartials) {
        if (near(p.frequency, own->frequency, 2.0 * m_binHz) || !near(p.frequency, series, 1.5 * m_binHz))
            continue;
        otherUnique += p.magnitude * p.magnitude;
        if (std::abs(p.frequency - series) <= 1.5 * m_binHz + 0.002 * series)
            otherFirst = p.magnitude * p.magnitude;
    }
    // A note under the string's is one only with its own first partial:
    // two strings a fourth or a fifth apart share a subharmonic that has
    // none.
    if (under)
        otherUnique = otherFirst;
    if (otherUnique >= OwnEnergyShare * ownTotal)
        return std::nullopt;
    return own;
}

bool isAnotherNote(double soundingHz, double ownHz)
{
    // The string's own series heard from one of its overtones up (a weak
    // or missing first partial) is the same note.
    const double ratio = soundingHz / ownHz;
    const double nearest = std::max(1.0, std::round(ratio));
    if (nearest > 3.0)
        return true;
    return std::abs(1200.0 * std::log2(ratio / nearest)) > AnotherNoteCents;
}

std::optional<PitchEstimate> PitchAnalyser::estimateWide(const float* samples, std::size_t count,
                                                         PitchRange range)
{
    return analyse(samples, count, range, true);
}

namespace {

PitchAnalyser& blockAnalyser()
{
    // One per thread: the cycle runs on one thread, tests may use others.
    thread_local PitchAnalyser analyser(SampleRate, RecordBlock);
    return analyser;
}

constexpr double ThreeSemitones = 1.0595 * 1.0595 * 1.0595;

} // namespace

PitchRange stringWindow(float targetFreq)
{
    const FFTUnit::SearchWindow window = FFTUnit::searchWindow(targetFreq);
    return {0.5 * window.lo, 0.5 * window.hi};
}

PitchRange instrumentRange()
{
    double lowest = TuningFreqs(1, 1);
    double highest = lowest;
    for (std::int32_t t = 1; t <= TuningCount; ++t) {
        for (std::int32_t s = 1; s <= StringCount; ++s) {
            lowest = std::min<double>(lowest, TuningFreqs(t, s));
            highest = std::max<double>(highest, TuningFreqs(t, s));
        }
    }
    return {lowest / ThreeSemitones, highest * ThreeSemitones};
}

std::optional<double> PreciseFrequency(const float* samples, std::int32_t count, float targetFreq)
{
    const auto estimate = blockAnalyser().estimateString(samples, static_cast<std::size_t>(count),
                                                         stringWindow(targetFreq), instrumentRange());
    if (!estimate)
        return std::nullopt;
    return estimate->frequency;
}

std::int32_t nearestString(std::int32_t tuning, double freqHz)
{
    std::int32_t best = 1;
    double bestDistance = 0.0;
    for (std::int32_t s = 1; s <= StringCount; ++s) {
        const double distance = std::abs(std::log2(freqHz / TuningFreqs(tuning, s)));
        if (s == 1 || distance < bestDistance) {
            best = s;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<std::int32_t> StringOfBlock(const float* samples, std::int32_t count,
                                          std::int32_t tuning)
{
    double lowest = TuningFreqs(tuning, 1);
    double highest = lowest;
    for (std::int32_t s = 2; s <= StringCount; ++s) {
        lowest = std::min<double>(lowest, TuningFreqs(tuning, s));
        highest = std::max<double>(highest, TuningFreqs(tuning, s));
    }
    const PitchRange range{lowest / ThreeSemitones, highest * ThreeSemitones};
    const auto estimate = blockAnalyser().estimateWide(samples, static_cast<std::size_t>(count), range);
    if (!estimate)
        return std::nullopt;
    return nearestString(tuning, estimate->frequency);
}

} // namespace korvelo
