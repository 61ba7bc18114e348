// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/analysis/strum.h"

#include <algorithm>
#include <array>
#include <complex>
#include <cmath>
#include <numbers>
#include <numeric>
#include <stdexcept>

namespace korvelo {

namespace {

constexpr double StrumRelease = 1e-2;     // 40 dB under the strum's loudest hop
constexpr double BandTop = TaperedTransform::BandTop;
constexpr double BandBottomHz = TaperedTransform::BandBottomHz;
// A partial stands out when it is this far above the noise around it (the
// median magnitude over the half octaves either side) and within 60 dB of
// the window's strongest.
constexpr double AboveFloor = 10.0;
constexpr double BelowStrongest = 1e-3;
// Around the series found so far a partial is searched this close.
constexpr double FollowCents = 15.0;
// A peak on a lower string's predicted partial (this close, and not twice
// as loud as that string's partials next to it) is that string's: a
// sampled string's partials stray from its fitted series by a few cents.
constexpr double ExplainedCents = 7.0;
// ... or this close in the window's lobes, where the series' prediction is
// no better than the window tells two sinusoids apart.
constexpr double ExplainedLobes = 0.4;
constexpr double Dominance = 2.0;
constexpr double MostStiffness = 3e-4;
constexpr double SoundingShare = 1e-2;
// Within this many lobes of a lower string's partial, a peak under this
// share of it may be its side lobe.
constexpr double SideLobes = 2.5;
constexpr double SideLobeShare = 0.2;
// The first partial is the reading where it holds 1 % of the energy of the
// string's strongest partial and lies within 25 c of its series.
constexpr double FirstPartialShare = 1e-2;
constexpr double ConfirmCents = 25.0;
// The floor's bands: a third of an octave apart, each the octave around it.
// The strings' lobes fill much of a band: the floor is its lowest fifth's
// top, scaled to what the median is in noise alone (Rayleigh magnitudes:
// sqrt(ln 2 / -ln 0.8)).
constexpr double FloorStep = 1.0 / 3.0;
constexpr double LowQuantileToMedian = 1.762;
// The joint fit takes the lower strings' partials within this many of the
// window's lobes (its rate over its length) of the first partial's peak,
// searches the peak's lobe in this many steps each side, never closer to a
// fixed place than this share of a lobe, and narrows down in golden
// sections.
constexpr double JointLobes = 1.5;
constexpr int JointSteps = 8;
constexpr double JointClear = 0.15;
constexpr int GoldenSteps = 24;
// Before an onset, the background is read over this many samples ending a
// hop before the onset's (whose strings may have started in it); a peak
// of the strum must be this much louder than the background there, else
// it is what sounded before (hum at the mains' multiples, say).
constexpr std::size_t BackgroundLength = 1024;
constexpr double AboveBackground = 2.0;

double centsOf(double ratio) { return 1200.0 * std::log2(ratio); }
double factorOf(double cents) { return std::exp2(cents / 1200.0); }

} // namespace

StrumReading::StrumReading(double sampleRate, std::vector<double> references)
    : m_rate(sampleRate), m_references(std::move(references)), m_transform(sampleRate, LongestWindow),
      m_hops(LongestWindow, "StrumReading")
{
    if (!(m_rate > 0.0))
        throw std::invalid_argument("StrumReading: the rate must be positive");
    if (m_references.empty() || m_references.size() > 12)
        throw std::invalid_argument("StrumReading: one to twelve strings are needed");
    for (double r : m_references) {
        if (!(r >= LowestHz) || !(r * factorOf(SearchCents) < BandTop * m_rate))
            throw std::invalid_argument("StrumReading: a string's reference lies outside the band");
    }
    const std::size_t n = m_references.size();
    m_order.resize(n);
    std::iota(m_order.begin(), m_order.end(), std::size_t{0});
    std::stable_sort(m_order.begin(), m_order.end(),
                     [this](std::size_t a, std::size_t b) { return m_references[a] < m_references[b]; });
    m_places.resize(n);
    for (std::size_t s = 0; s < n; ++s) {
        for (int k = 1; k <= MostPartials; ++k) {
            const double hz = k * m_references[s];
            if (!(hz * factorOf(SearchCents) < BandTop * m_rate))
                break;
            PartialPlace place{k, true, {}};
            for (std::size_t t = 0; t < n; ++t) {
                if (t == s)
                    continue;
                for (int j = 1; j <= MostPartials; ++j) {
                    if (std::abs(centsOf(hz / (j * m_references[t]))) >= ShareCents)
                        continue;
                    // The lower partial of the two is the louder as a rule:
                    // its string has it; the other leaves it.
                    if (j < k)
                        place.used = false;
                    else if (j > k)
                        place.lowerOfOther.push_back({t, j});
                }
            }
            m_places[s].push_back(place);
        }
    }
    m_state.resize(n);
}

void StrumReading::reset()
{
    m_hops.reset();
    m_inStrum = false;
    m_strumSamples = 0;
    m_loudest = 0.0;
    m_background.clear();
    m_backgroundSum = m_backgroundScale = 0.0;
}

void StrumReading::feed(const float* samples, std::size_t count, std::vector<StrumEstimate>& out)
{
    m_hops.feed(samples, count, [&] { completeHop(out); });
}

void StrumReading::feed(const std::int16_t* samples, std::size_t count, std::vector<StrumEstimate>& out)
{
    m_hops.feed(samples, count, [&] { completeHop(out); });
}

void StrumReading::completeHop(std::vector<StrumEstimate>& out)
{
    const double level = m_hops.levels().level;
    const bool onset = m_hops.levels().onset;
    if (onset) {
        takeBackground();
        m_inStrum = true;
        m_strumSamples = Hop;
        m_loudest = 0.0;
    } else if (m_inStrum) {
        m_strumSamples = std::min(m_strumSamples + Hop, Settle + LongestWindow);
    }
    if (m_inStrum) {
        m_loudest = std::max(m_loudest, level);
        if (level < m_hops.leastLevel() || level < StrumRelease * m_loudest)
            m_inStrum = false;
    }

    StrumEstimate estimate;
    estimate.time = static_cast<double>(m_hops.fed()) / m_rate;
    estimate.onset = onset;
    estimate.sounding = m_inStrum;
    estimate.strings.assign(m_references.size(), std::nullopt);
    if (m_inStrum && m_strumSamples >= Settle + FirstWindow)
        analyse(estimate);
    out.push_back(std::move(estimate));
}

void StrumReading::takeBackground()
{
    const auto& history = m_hops.history();
    const std::size_t end = history.size() - 2 * Hop;
    m_transform.prepare(history.data() + (end - BackgroundLength), BackgroundLength);
    m_background = m_transform.magnitude();
    m_backgroundSum = m_transform.taperAt(0.0);
}

double StrumReading::backgroundAt(double hz) const
{
    // The largest within a third of the window's lobe either side: a steady
    // sinusoid's peak is where it is in both.
    if (m_background.empty() || !(m_backgroundScale > 0.0))
        return 0.0;
    const double binHz = m_transform.binHz();
    const double reach = m_rate / static_cast<double>(m_transform.count()) / 3.0;
    const auto lo = static_cast<std::size_t>(std::max(0.0, (hz - reach) / binHz));
    const auto hi = std::min(m_background.size() - 1, static_cast<std::size_t>((hz + reach) / binHz) + 1);
    double most = 0.0;
    for (std::size_t b = lo; b <= hi; ++b)
        most = std::max(most, m_background[b]);
    return most * m_backgroundScale;
}

void StrumReading::prepareFloor()
{
    const auto& magnitude = m_transform.magnitude();
    const double binHz = m_transform.binHz();
    const double top = BandTop * m_rate;
    m_bandFloor.clear();
    for (double octaves = 0.0; BandBottomHz * std::exp2(octaves) <= top; octaves += FloorStep) {
        const double centre = BandBottomHz * std::exp2(octaves);
        const auto lo = static_cast<std::size_t>(std::max(BandBottomHz, centre * std::sqrt(0.5)) / binHz);
        const auto hi = std::min(magnitude.size() - 1,
                                 static_cast<std::size_t>(std::min(top, centre * std::sqrt(2.0)) / binHz));
        m_scratch.assign(magnitude.begin() + static_cast<std::ptrdiff_t>(lo),
                         magnitude.begin() + static_cast<std::ptrdiff_t>(hi) + 1);
        const auto low = m_scratch.begin() + static_cast<std::ptrdiff_t>(m_scratch.size() / 5);
        std::nth_element(m_scratch.begin(), low, m_scratch.end());
        m_bandFloor.push_back(LowQuantileToMedian * *low);
    }
}

double StrumReading::floorAt(double hz) const
{
    const double octaves = std::log2(std::max(hz, BandBottomHz) / BandBottomHz);
    const auto band = static_cast<std::size_t>(std::lround(octaves / FloorStep));
    return m_bandFloor[std::min(band, m_bandFloor.size() - 1)];
}

void StrumReading::analyse(StrumEstimate& estimate)
{
    const std::size_t length = m_strumSamples - Settle;
    estimate.windowSeconds = static_cast<double>(length) / m_rate;
    m_transform.prepare(m_hops.history().data() + (LongestWindow - length), length);
    if (!(m_transform.strongest() > 0.0))
        return;
    m_backgroundScale = m_backgroundSum > 0.0 ? m_transform.taperAt(0.0) / m_backgroundSum : 0.0;
    prepareFloor();
    for (auto& state : m_state)
        state = StringState{};
    for (std::size_t s : m_order)
        estimate.strings[s] = readString(s);
}

double StrumReading::neighbourLevel(const StringState& string, int number)
{
    // Between the nearest partials found below and above it, geometrically;
    // beside only one, that one's.
    int below = 0, above = 0;
    for (int k = 1; k <= MostPartials; ++k) {
        if (string.magnitudes[static_cast<std::size_t>(k)] > 0.0) {
            if (k < number)
                below = k;
            else if (k > number && above == 0)
                above = k;
        }
    }
    const double low = below > 0 ? string.magnitudes[static_cast<std::size_t>(below)] : 0.0;
    const double high = above > 0 ? string.magnitudes[static_cast<std::size_t>(above)] : 0.0;
    if (below > 0 && above > 0)
        return low * std::pow(high / low, static_cast<double>(number - below) / (above - below));
    if (below > 0 || above > 0)
        return std::max(low, high);
    return string.strongest;
}

double StrumReading::partialOf(const StringState& string, int number)
{
    return number * string.f0 * std::sqrt((1.0 + string.stiffness * number * number) / (1.0 + string.stiffness));
}

double StrumReading::firstPartialAt(double gridHz, const std::vector<double>& underHz) const
{
    // The lower strings' partials whose lobes the peak's reaches; the
    // others lie apart from it.
    const double lobeHz = m_rate / static_cast<double>(m_transform.count());
    std::array<double, MostJoint> omega{};
    std::size_t fixed = 0;
    for (double hz : underHz) {
        if (std::abs(hz - gridHz) < JointLobes * lobeHz && fixed + 1 < MostJoint)
            omega[++fixed] = hz * 2.0 * std::numbers::pi / m_rate;
    }
    const double plain = m_transform.refinePeak(gridHz).frequency;
    // Where the peak lies as close to one of them as the fit can tell two
    // apart, they are one peak: its maximum is as near as it gets.
    for (std::size_t i = 1; i <= fixed; ++i) {
        if (std::abs(plain * 2.0 * std::numbers::pi / m_rate - omega[i])
            < JointClear * lobeHz * 2.0 * std::numbers::pi / m_rate)
            fixed = 0;
    }
    if (fixed == 0)
        return plain;

    // The joint fit: the window weighted by the taper taken as the first
    // partial's sinusoid and the lower strings' at their series' places,
    // each with its own amplitude and phase (least squares; the normal
    // equations' matrix is the taper's transform at the differences). The
    // first partial's place is where the sinusoids hold the most of the
    // window's energy.
    const std::size_t n = fixed + 1;
    std::array<std::complex<double>, MostJoint> x{};
    std::complex<double> d1, d2;
    for (std::size_t i = 1; i < n; ++i)
        x[i] = m_transform.transformAt(omega[i], &d1, &d2);
    const double sum = m_transform.taperAt(0.0);
    std::array<std::array<double, MostJoint>, MostJoint> between{};
    for (std::size_t i = 1; i < n; ++i)
        for (std::size_t j = 1; j < n; ++j)
            between[i][j] = i == j ? sum : m_transform.taperAt(omega[j] - omega[i]);
    const double toOmega = 2.0 * std::numbers::pi / m_rate;
    const auto held = [&](double hz) {
        omega[0] = hz * toOmega;
        x[0] = m_transform.transformAt(omega[0], &d1, &d2);
        std::array<std::array<double, MostJoint + 2>, MostJoint> g{};
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j)
                g[i][j] = i == 0 || j == 0 ? (i == j ? sum : m_transform.taperAt(omega[j] - omega[i]))
                                           : between[i][j];
            g[i][n] = x[i].real();
            g[i][n + 1] = x[i].imag();
        }
        // Gaussian elimination with partial pivoting, both right-hand sides.
        for (std::size_t c = 0; c < n; ++c) {
            std::size_t pivot = c;
            for (std::size_t r = c + 1; r < n; ++r)
                if (std::abs(g[r][c]) > std::abs(g[pivot][c]))
                    pivot = r;
            std::swap(g[c], g[pivot]);
            if (!(std::abs(g[c][c]) > 1e-12 * sum))
                return 0.0;
            for (std::size_t r = c + 1; r < n; ++r) {
                const double f = g[r][c] / g[c][c];
                for (std::size_t j = c; j < n + 2; ++j)
                    g[r][j] -= f * g[c][j];
            }
        }
        std::array<std::complex<double>, MostJoint> a{};
        for (std::size_t c = n; c-- > 0;) {
            std::complex<double> v{g[c][n], g[c][n + 1]};
            for (std::size_t j = c + 1; j < n; ++j)
                v -= g[c][j] * a[j];
            a[c] = v / g[c][c];
        }
        double energy = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            energy += std::real(std::conj(x[i]) * a[i]);
        return energy;
    };
    // Over the peak's lobe on a grid, clear of the fixed places (where the
    // equations are singular), then golden sections about the best.
    const double clear = JointClear * lobeHz;
    const auto allowed = [&](double hz) {
        for (std::size_t i = 1; i < n; ++i)
            if (std::abs(hz * toOmega - omega[i]) < clear * toOmega)
                return false;
        return true;
    };
    const double step = lobeHz / JointSteps;
    double best = gridHz;
    double bestHeld = -1.0;
    for (int i = -JointSteps; i <= JointSteps; ++i) {
        const double hz = gridHz + i * step;
        if (!allowed(hz))
            continue;
        const double h = held(hz);
        if (h > bestHeld) {
            bestHeld = h;
            best = hz;
        }
    }
    if (!(bestHeld > 0.0))
        return plain;
    const double ratio = 0.5 * (std::sqrt(5.0) - 1.0);
    double lo = best - step, hi = best + step;
    double a = hi - ratio * (hi - lo), b = lo + ratio * (hi - lo);
    double ha = allowed(a) ? held(a) : -1.0, hb = allowed(b) ? held(b) : -1.0;
    for (int i = 0; i < GoldenSteps; ++i) {
        if (ha > hb) {
            hi = b;
            b = a;
            hb = ha;
            a = hi - ratio * (hi - lo);
            ha = allowed(a) ? held(a) : -1.0;
        } else {
            lo = a;
            a = b;
            ha = hb;
            b = lo + ratio * (hi - lo);
            hb = allowed(b) ? held(b) : -1.0;
        }
    }
    return 0.5 * (lo + hi);
}

std::optional<StrumString> StrumReading::readString(std::size_t s)
{
    const double reference = m_references[s];
    const double binHz = m_transform.binHz();
    const double least = BelowStrongest * m_transform.strongest();
    std::vector<Found> found;
    found.reserve(m_places[s].size());
    // Where lower strings' partials lie under the first partial.
    std::vector<double> under;
    double f0 = reference;
    double stiffness = 0.0;
    for (const PartialPlace& place : m_places[s]) {
        if (!place.used)
            continue;
        const int k = place.number;
        const double predicted = found.empty() ? k * reference : k * f0 * std::sqrt(1.0 + stiffness * k * k);
        const double cents = found.empty() ? SearchCents : FollowCents;
        const double radius = predicted * (factorOf(cents) - 1.0) + (found.empty() ? 0.0 : binHz);
        if (!(predicted + radius < BandTop * m_rate))
            break;
        const double present = std::max(AboveFloor * floorAt(predicted), least);
        const auto peak = m_transform.locatePeak(predicted, radius, present, false);
        if (!peak)
            continue;
        const double lobeHz = m_rate / static_cast<double>(m_transform.count());
        if (k == 1) {
            for (const Coincidence& c : place.lowerOfOther)
                if (m_state[c.other].read)
                    under.push_back(partialOf(m_state[c.other], c.number));
        }
        // What sounded before the onset, or on another string's higher
        // partial: that string's, where its own series puts that partial
        // there and the peak is no louder than it could be.
        const auto othersPeak = [&](const TaperedTransform::Peak& p) {
            if (!(p.magnitude > AboveBackground * backgroundAt(p.frequency)))
                return true;
            double lowest = 0.0, highest = 0.0, loudest = 0.0;
            int coinciding = 0;
            for (const Coincidence& c : place.lowerOfOther) {
                const StringState& other = m_state[c.other];
                if (!other.read)
                    continue;
                const double theirs = partialOf(other, c.number);
                lowest = coinciding == 0 ? theirs : std::min(lowest, theirs);
                highest = coinciding == 0 ? theirs : std::max(highest, theirs);
                // Partials that merge into one peak add up.
                loudest += neighbourLevel(other, c.number);
                ++coinciding;
            }
            // On one of them, or between two whose lobes merged into one.
            if (coinciding > 0 && !(p.magnitude > Dominance * loudest)) {
                const double slack = factorOf(ExplainedCents);
                if (highest - lowest < lobeHz && p.frequency >= lowest / slack && p.frequency <= highest * slack)
                    return true;
                for (const Coincidence& c : place.lowerOfOther) {
                    const StringState& other = m_state[c.other];
                    if (!other.read)
                        continue;
                    const double theirs = partialOf(other, c.number);
                    if (std::abs(centsOf(p.frequency / theirs)) < ExplainedCents
                        || std::abs(p.frequency - theirs) < ExplainedLobes * lobeHz)
                        return true;
                }
            }
            // A side lobe of a lower string's partial close by is no partial.
            for (const Coincidence& c : place.lowerOfOther) {
                const StringState& other = m_state[c.other];
                if (!other.read)
                    continue;
                const double theirs = partialOf(other, c.number);
                if (std::abs(p.frequency - theirs) < SideLobes * lobeHz) {
                    const auto bin = static_cast<std::size_t>(std::lround(theirs / binHz));
                    if (bin < m_transform.magnitude().size()
                        && p.magnitude < SideLobeShare * m_transform.magnitude()[bin])
                        return true;
                }
            }
            return false;
        };
        if (othersPeak(*peak))
            continue;
        found.push_back({k, peak->frequency, peak->magnitude});
        if (found.size() == 1) {
            f0 = peak->frequency / k;
        } else {
            const StiffStringFit fit = fitStiffString(found);
            f0 = std::sqrt(fit.a);
            stiffness = std::clamp(fit.b / fit.a, 0.0, 1e-3);
        }
    }
    // The first partial, or the second with another: higher ones alone may
    // be anything's.
    if (found.empty() || found.front().number > 2 || (found.front().number == 2 && found.size() < 2))
        return std::nullopt;

    const StiffStringFit fit = fitStiffString(found);
    const double series = std::sqrt(fit.a + fit.b);
    if (!std::isfinite(series) || !(series > 0.0))
        return std::nullopt;
    double strongest = 0.0;
    double prominence = 0.0;
    for (const Found& p : found) {
        strongest = std::max(strongest, p.magnitude);
        const double floor = floorAt(p.frequency);
        prominence = std::max(prominence, floor > 0.0 ? p.magnitude / floor : 1e6);
    }
    // A string that sounds stands within 40 dB of the strum's strongest
    // partial; below that lie the side lobes of the others.
    if (strongest < SoundingShare * m_transform.strongest())
        return std::nullopt;
    double frequency = series;
    const Found& first = found.front();
    if (first.number == 1 && first.magnitude >= FirstPartialShare * strongest
        && std::abs(centsOf(first.frequency / series)) <= ConfirmCents)
        frequency = firstPartialAt(first.frequency, under);
    if (std::abs(centsOf(frequency / reference)) > SearchCents)
        return std::nullopt;

    StringState& state = m_state[s];
    state.read = true;
    // Its other partials are predicted from the reading and the fit's
    // stiffness, within what strings have: the grid's peaks tell the
    // stiffness only roughly.
    state.f0 = frequency;
    state.stiffness = std::clamp(fit.b / fit.a, 0.0, MostStiffness);
    state.strongest = strongest;
    state.magnitudes.fill(0.0);
    for (const Found& p : found)
        state.magnitudes[static_cast<std::size_t>(p.number)] = p.magnitude;
    const double db = 20.0 * std::log10(std::max(prominence, 1.0));
    return StrumString{frequency, std::clamp((db - 20.0) / 40.0, 0.0, 1.0)};
}

} // namespace korvelo
