// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/analysis/pitchanalyser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace korvelo {

namespace {

constexpr std::size_t MinBlock = 128;
constexpr double BandTop = TaperedTransform::BandTop;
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
// Over a wide range: a fundamental's first or second partial stands within
// 30 dB of its strongest; a subharmonic's partials off the note's hold
// less than a tenth of the amplitude on the note's.
constexpr double LowPartialShare = 0.1;
// Mains hum's lines, at most this far from their multiple.
constexpr double MainsToleranceHz = 0.3;
constexpr double SubharmonicShare = 0.1;

double checkedRate(double sampleRate, std::size_t maxBlock)
{
    if (!(sampleRate > 0.0) || maxBlock < MinBlock)
        throw std::invalid_argument("PitchAnalyser: a positive rate and blocks of 128 or more");
    return sampleRate;
}

} // namespace

PitchAnalyser::PitchAnalyser(double sampleRate, std::size_t maxBlock)
    : m_rate(checkedRate(sampleRate, maxBlock)), m_maxBlock(maxBlock), m_transform(sampleRate, maxBlock)
{
}

double PitchAnalyser::presentLevel() const
{
    return std::max(AboveFloor * m_transform.noiseFloor(), BelowStrongest * m_transform.strongest());
}

double PitchAnalyser::peakNear(double hz, double belowHz, double aboveHz) const
{
    const auto last = static_cast<std::ptrdiff_t>(m_transform.magnitude().size()) - 1;
    const auto lo = std::clamp<std::ptrdiff_t>(
        floorBin((hz - belowHz) / m_transform.binHz()), 0, last);
    const auto hi = std::clamp<std::ptrdiff_t>(
        ceilBin((hz + aboveHz) / m_transform.binHz()), 0, last);
    double peak = 0.0;
    for (std::ptrdiff_t j = lo; j <= hi; ++j)
        peak = std::max(peak, m_transform.magnitude()[static_cast<std::size_t>(j)]);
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
        const double slack = m_transform.binHz() * (1.0 + 0.5 * k);
        score += peakNear(k * f0, slack, slack + stretchHz(k, f0));
    }
    return score;
}

int PitchAnalyser::sharedFactor(double f0) const
{
    // In a short block a strong partial's side lobes reach its neighbours'
    // places: there only a partial within 40 dB of the strongest counts.
    const double present = m_transform.count() < TaperedTransform::ShortBlock
                               ? std::max(presentLevel(), FirstPartialShare * m_transform.strongest())
                               : presentLevel();
    int factor = 0;
    for (int k = 1; k <= ScoredPartials && k * f0 <= BandTop * m_rate; ++k) {
        const double slack = m_transform.binHz() * (1.0 + 0.5 * k);
        if (peakNear(k * f0, slack, slack + stretchHz(k, f0)) >= present)
            factor = std::gcd(factor, k);
    }
    return factor;
}

// The magnitudes about the first WideCheckPartials multiples of f0 (0 past
// the band), as the harmonic sum sees them.
std::array<double, PitchAnalyser::WideCheckPartials + 1> PitchAnalyser::multiples(double f0) const
{
    std::array<double, WideCheckPartials + 1> a{};
    for (int k = 1; k <= WideCheckPartials && k * f0 <= BandTop * m_rate; ++k) {
        const double slack = m_transform.binHz() * (1.0 + 0.5 * k);
        a[static_cast<std::size_t>(k)] = peakNear(k * f0, slack, slack + stretchHz(k, f0));
    }
    return a;
}

double PitchAnalyser::settleWide(double rough, PitchRange range) const
{
    // Noise, hum or a second note put peaks where a subharmonic's missing
    // partials would be, and the harmonic sum then prefers the subharmonic
    // (or a partial over a note whose first partial the noise hides). The
    // candidate is moved until its own series, not a neighbour's, explains
    // the peaks.
    for (int step = 0; step < 3; ++step) {
        const auto a = multiples(rough);
        const double strongest = *std::max_element(a.begin(), a.end());
        if (!(strongest > 0.0))
            return rough;
        // A fundamental has its first or second partial: the lowest that
        // stands within 30 dB of the strongest is at most the second.
        const double stands = std::max(presentLevel(), LowPartialShare * strongest);
        int lowest = 0;
        for (int k = 1; k <= WideCheckPartials && lowest == 0; ++k)
            if (a[static_cast<std::size_t>(k)] >= stands)
                lowest = k;
        if (lowest >= 3 && rough * lowest <= range.highHz) {
            rough *= lowest;
            continue;
        }
        // Without its first partial, a candidate with a strong peak between
        // its first two places is a subharmonic of another note beside that
        // peak's (a fourth's or a fifth's common one): the peak is the note.
        if (lowest == 2) {
            const auto between = m_transform.locatePeak(1.5 * rough, 0.3 * rough, stands, false);
            if (between && between->magnitude >= 0.25 * a[2] && between->frequency <= range.highHz) {
                rough = between->frequency;
                continue;
            }
        }
        // A subharmonic: its partials off the multiples of 2 (or 3) hold
        // next to nothing of the amplitude on them. Its first place is left
        // out: an attack in a short window, or a room's low rumble, puts
        // energy there that is no partial of anything.
        bool moved = false;
        for (int m = 2; m <= 3 && !moved; ++m) {
            if (rough * m <= range.highHz && isSubharmonic(rough, m, 2)) {
                rough *= m;
                moved = true;
            }
        }
        if (!moved)
            return rough;
    }
    return rough;
}

std::optional<PitchAnalyser::Partial> PitchAnalyser::locatePartial(int number, double predictedHz,
                                                                    double radiusHz, bool fine) const
{
    const auto peak = m_transform.locatePeak(predictedHz, radiusHz, presentLevel(), fine);
    if (!peak)
        return std::nullopt;
    return Partial{number, peak->frequency, peak->magnitude};
}


std::optional<PitchEstimate> PitchAnalyser::analyse(const float* samples, std::size_t count,
                                                    PitchRange range, bool wide)
{
    check(samples, count, range);
    m_transform.prepare(samples, count);
    if (wide)
        suppressMains();
    return search(range, wide, true);
}

void PitchAnalyser::suppressMains()
{
    // Mains hum: lines on the multiples of 50 or 60 Hz to a small fraction
    // of a hertz, an odd one among them, three or more. Over a wide range
    // they would be read as a note of their own (or raise a subharmonic of
    // the note that sounds); a string's partials are not that exact.
    const double tolerance = MainsToleranceHz + 0.1 * m_transform.binHz();
    const double present = presentLevel();
    for (const double mains : {50.0, 60.0}) {
        std::array<bool, MainsHarmonics + 1> line{};
        int lines = 0;
        bool odd = false;
        for (int k = 1; k <= MainsHarmonics; ++k) {
            const auto peak = m_transform.locatePeak(k * mains, tolerance + m_transform.binHz(), present, false);
            if (peak && std::abs(peak->frequency - k * mains) <= tolerance) {
                line[static_cast<std::size_t>(k)] = true;
                ++lines;
                odd = odd || k % 2 == 1;
            }
        }
        if (lines < 3 || !odd)
            continue;
        // The main lobe of the taper: four of the block's own bins across.
        const double lobe = 2.0 * m_rate / static_cast<double>(m_transform.count());
        for (int k = 1; k <= MainsHarmonics; ++k)
            if (line[static_cast<std::size_t>(k)])
                m_transform.suppress(k * mains, lobe);
    }
}

void PitchAnalyser::check(const float* samples, std::size_t count, PitchRange range) const
{
    if (samples == nullptr || count < MinBlock || count > m_maxBlock)
        throw std::invalid_argument("PitchAnalyser: a block of 128 to "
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
    coarse->frequency = m_transform.refinePeak(coarse->frequency).frequency;
    return coarse;
}

std::optional<PitchEstimate> PitchAnalyser::searchAt(PitchRange range, bool wide, bool fine,
                                                     std::vector<Partial>* partials) const
{
    if (!(m_transform.strongest() > 0.0))
        return std::nullopt;  // constant: nothing sounds

    // The rough fundamental: the best harmonic sum on the transform's grid.
    double rough = 0.0;
    double bestScore = -1.0;
    for (double f = range.lowHz; f <= range.highHz + 1e-9; f += m_transform.binHz()) {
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
    if (wide)
        rough = settleWide(rough, range);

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
                                  ? 2.0 * m_transform.binHz()
                                  : m_transform.binHz() * (2.0 + factor * (1.0 + 0.5 * k)) + stretchHz(k, f0);
        const auto partial = locatePartial(k, predicted, radius, fine);
        if (!partial)
            continue;
        found.push_back(*partial);
        // One partial alone does not steer the search: a stray peak taken
        // for it would lead every later one astray.
        if (found.size() >= 2) {
            const StiffStringFit fit = fitStiffString(found);
            f0 = std::sqrt(fit.a);
            stiffness = std::clamp(fit.b / fit.a, 0.0, 1e-3);
        }
    }
    if (found.empty())
        return std::nullopt;

    if (partials != nullptr)
        *partials = found;  // all that were located, strays too
    StiffStringFit fit = fitStiffString(found);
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
            if (!(misfit[i] > 10.0 * typical && misfit[i] > 1e-3 * m_transform.binHz() * found[i].magnitude))
                kept.push_back(found[i]);
        }
        if (!kept.empty() && kept.size() < found.size()) {
            found = kept;
            fit = fitStiffString(found);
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
        && firstPartial->frequency * static_cast<double>(m_transform.count()) >= FirstPartialPeriods * m_rate
        && std::abs(1200.0 * std::log2(firstPartial->frequency / series)) <= ConfirmCents) {
        estimate.frequency = firstPartial->frequency;
        estimate.fromFirstPartial = true;
    }
    estimate.prominence = m_transform.noiseFloor() > 0.0 ? strongestPartial / m_transform.noiseFloor()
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
    m_transform.prepare(samples, count);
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
        if (!near(p.frequency, sounding->frequency, 2.0 * m_transform.binHz()))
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
        if (near(p.frequency, own->frequency, 2.0 * m_transform.binHz()) || !near(p.frequency, series, 1.5 * m_transform.binHz()))
            continue;
        otherUnique += p.magnitude * p.magnitude;
        if (std::abs(p.frequency - series) <= 1.5 * m_transform.binHz() + 0.002 * series)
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

bool PitchAnalyser::isSubharmonic(double f0, int m, int fromPartial) const
{
    const auto a = multiples(f0);
    double on = 0.0, off = 0.0;
    for (int k = fromPartial; k <= WideCheckPartials; ++k)
        (k % m == 0 ? on : off) += a[static_cast<std::size_t>(k)];
    return on > 0.0 && off < SubharmonicShare * on;
}

std::optional<PitchEstimate> PitchAnalyser::estimateAgain(PitchRange range)
{
    if (!(range.lowHz > 0.0) || !(range.highHz >= range.lowHz) || !(range.highHz < 0.5 * m_rate))
        throw std::invalid_argument("PitchAnalyser: the range must lie within 0 and half the rate");
    if (m_transform.count() == 0)
        return std::nullopt;
    return search(range, false, true);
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

} // namespace korvelo
