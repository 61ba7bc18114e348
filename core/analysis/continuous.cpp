// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/analysis/continuous.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace korvelo {

namespace {

constexpr double OnsetRise = HopSegmenter::OnsetRise;
// The note is over when a hop falls this far below its loudest (40 dB).
constexpr double NoteRelease = 1e-2;
// The 16-bit full scale, and the level given for silence.
constexpr double FullScale = 32768.0;
constexpr double SilenceDb = -120.0;
// Within a note, the wide mode's estimates that lie this close agree; the
// held first partial is searched again this far either way.
constexpr double AgreeCents = 60.0;
constexpr double HeldSearchCents = 100.0;
// The held note stands against another estimate while its strongest
// partial holds at least this share (-20 dB) of the other's; else the
// other takes over once it repeats in this many hops.
constexpr double HeldShare = 0.1;
constexpr int RivalHops = 2;
// A note with this many partials more than the held one's is another.
constexpr int RicherPartials = 3;
constexpr std::size_t HoldFromWindow = TaperedTransform::ShortBlock;

double centsApart(double a, double b) { return std::abs(1200.0 * std::log2(a / b)); }

double decibels(double rms)
{
    const double share = rms / FullScale;
    return share > 1e-6 ? 20.0 * std::log10(share) : SilenceDb;
}

} // namespace

std::size_t ContinuousReading::firstWindowFor(double lowHz, double sampleRate)
{
    const double samples = std::ceil(3.0 * sampleRate / lowHz);
    if (!(samples < static_cast<double>(LongestWindow)))
        return LongestWindow;
    return std::max(static_cast<std::size_t>(samples), Hop);
}

std::size_t ContinuousReading::windowFor(double lowHz, double sampleRate)
{
    const double periods = 3.0 * sampleRate / lowHz;
    const double hops = std::ceil(periods / static_cast<double>(Hop));
    if (!(hops < static_cast<double>(LongestWindow / Hop)))
        return LongestWindow;
    return std::max(static_cast<std::size_t>(hops) * Hop, FirstWindow);
}

ContinuousReading::ContinuousReading(double sampleRate, PitchRange whole)
    : m_rate(sampleRate), m_analyser(sampleRate, LongestWindow), m_whole(whole), m_hops(LongestWindow, "ContinuousReading")
{
    m_range = m_whole;
    m_firstWindow = firstWindowFor(m_whole.lowHz, m_rate);
    // A reading every 31 ms: only the first partial is refined (see there).
    m_analyser.setRefineEveryPartial(false);
    m_window.reserve(LongestWindow);
}

void ContinuousReading::selectString(PitchRange window)
{
    if (!(window.lowHz > 0.0) || !(window.highHz < 0.5 * m_rate))
        throw std::invalid_argument("ContinuousReading: the string's window lies outside the band");
    m_stringMode = true;
    m_range = window;
    m_firstWindow = Hop;
}

void ContinuousReading::selectRange(double lowHz, double highHz, double promptLowHz)
{
    if (!(lowHz > 0.0) || !(highHz >= lowHz) || !(highHz < 0.5 * m_rate))
        throw std::invalid_argument("ContinuousReading: the range must lie within 0 and half the rate");
    if (!(promptLowHz >= lowHz))
        throw std::invalid_argument("ContinuousReading: the first reading's lowest note must lie in the range");
    m_stringMode = false;
    m_range = {lowHz, highHz};
    m_firstWindow = firstWindowFor(std::min(promptLowHz, highHz), m_rate);
}

void ContinuousReading::reset()
{
    m_hops.reset();
    m_inNote = false;
    m_noteSamples = 0;
    m_noteLoudest = 0.0;
    m_lastWide.reset();
    m_held.reset();
    m_rival.reset();
    m_rivalHops = 0;
}

void ContinuousReading::feed(const float* samples, std::size_t count,
                             std::vector<ContinuousEstimate>& out)
{
    m_hops.feed(samples, count, [&] { completeHop(out); });
}

void ContinuousReading::feed(const std::int16_t* samples, std::size_t count,
                             std::vector<ContinuousEstimate>& out)
{
    m_hops.feed(samples, count, [&] { completeHop(out); });
}

std::optional<PitchEstimate> ContinuousReading::readWide()
{
    // A window too short for the range's lowest notes searches only the
    // fundamentals it holds three periods of: below, a partial's lobes pass
    // for a subharmonic's partials.
    PitchRange range = m_range;
    const double readable = 3.0 * m_rate / static_cast<double>(m_window.size());
    if (readable > range.lowHz)
        range.lowHz = std::min(readable, range.highHz);
    auto wide = m_analyser.estimateWide(m_window.data(), m_window.size(), range);
    if (!m_held) {
        // The note's first partial is held once two estimates agree, from
        // windows long enough for a flat taper (shorter ones more easily
        // pass a subharmonic's partials for the note's): noise, hum or a
        // second note that later outweigh it for a while (as the note
        // decays) then do not move the reading to a partial, a subharmonic
        // or the other note.
        const bool settled = m_window.size() >= HoldFromWindow;
        if (wide && settled && m_lastWide && centsApart(wide->frequency, *m_lastWide) <= AgreeCents)
            m_held = wide->frequency;
        m_lastWide = wide && settled ? std::optional<double>(wide->frequency) : std::nullopt;
        return wide;
    }
    if (wide && centsApart(wide->frequency, *m_held) <= AgreeCents) {
        m_held = wide->frequency;
        m_rival.reset();
        m_rivalHops = 0;
        return wide;
    }
    // The estimate is another note: the held one is searched again about
    // where it was.
    const double step = std::exp2(HeldSearchCents / 1200.0);
    const PitchRange near{*m_held / step, std::min(*m_held * step, 0.49 * m_rate)};
    const auto held = m_analyser.estimateAgain(near);
    if (wide) {
        if (m_rival && centsApart(wide->frequency, *m_rival) <= AgreeCents)
            ++m_rivalHops;
        else
            m_rivalHops = 1;
        m_rival = wide->frequency;
    }
    const auto multipleOf = [](double high, double low) {
        const double ratio = high / low;
        const double m = std::round(ratio);
        return m >= 2.0 && m <= 4.0 && centsApart(ratio, m) <= AgreeCents ? static_cast<int>(m) : 0;
    };
    // A fifth or a fourth apart: the subharmonic a note shares with a
    // second one a fourth or a fifth above it lies there.
    const auto shared = [](double high, double low) {
        const double ratio = high / low;
        return centsApart(ratio, 1.5) <= AgreeCents || centsApart(ratio, 4.0 / 3.0) <= AgreeCents;
    };
    const bool young = m_noteSamples < LongestWindow;
    // related: the estimate is a partial of the held note, or a subharmonic
    // of it (alone or shared with a second note), never read as the note.
    // corrects: it is the held note that was wrong, and the estimate takes
    // over once it repeats: the fundamental under a held partial, with its
    // own first partial and partials of its own; the note over a held
    // subharmonic (one whose partials off the note's hold next to nothing,
    // or any while the window grows, when it had its first partial found);
    // the note over a held shared subharmonic, its own first partial found.
    bool related = false, corrects = false;
    if (wide) {
        const double hz = wide->frequency;
        if (hz < *m_held) {
            const int m = multipleOf(*m_held, hz);
            related = m != 0 || shared(*m_held, hz);
            corrects = m != 0 && held && wide->fromFirstPartial && !m_analyser.isSubharmonic(hz, m);
        } else if (const int m = multipleOf(hz, *m_held)) {
            related = true;
            corrects = held && (!held->fromFirstPartial || young) && m_analyser.isSubharmonic(held->frequency, m);
        } else if (shared(hz, *m_held) && wide->fromFirstPartial) {
            related = corrects = true;
        }
    }
    // A note richer in partials and stronger than the held one, repeating
    // hop after hop, takes over: the held one was a component of the sound
    // (a body's resonance, an echo) that outweighed the note only at first.
    const bool richer = wide && held && (!related || wide->frequency > *m_held)
                        && wide->partials >= held->partials + RicherPartials
                        && wide->prominence >= held->prominence && m_rivalHops >= 2 * RivalHops;
    if (held && !corrects && !richer && (!wide || held->prominence >= HeldShare * wide->prominence)) {
        m_held = held->frequency;
        return held;
    }
    // Where the held note has faded under the noise there is no reading
    // rather than its partial or subharmonic; once the window has grown to
    // its longest no other note takes over but a richer one until the next
    // onset (what outweighs the note then is another string, the room or
    // the noise).
    if (!wide || (related && !corrects && !richer) || (!young && !richer))
        return std::nullopt;
    if (richer || m_rivalHops >= RivalHops) {
        m_held = wide->frequency;
        m_rival.reset();
        m_rivalHops = 0;
    }
    return wide;
}

void ContinuousReading::completeHop(std::vector<ContinuousEstimate>& out)
{
    const std::vector<float>& history = m_hops.history();
    const auto hopBegin = history.end() - static_cast<std::ptrdiff_t>(Hop);
    const HopLevels& hop = m_hops.levels();
    const double level = hop.level;
    const double before = hop.before;
    const double leastLevel = m_hops.leastLevel();
    const bool onset = hop.onset;
    if (onset) {
        // The note begins at the hop's first sample that stands out of the
        // hops before: the window then starts on it, and the taper's rise
        // (not an edge inside the window) meets the attack.
        const double centre = m_hops.fed() == Hop ? hop.mean : hop.previousMean;
        const double outstanding = std::max(OnsetRise * before, leastLevel);
        std::size_t first = 0;
        while (first + 1 < Hop && std::abs(*(hopBegin + static_cast<std::ptrdiff_t>(first)) - centre)
                                      <= outstanding)
            ++first;
        m_inNote = true;
        m_lastWide.reset();
        m_held.reset();
        m_rival.reset();
        m_rivalHops = 0;
        m_noteSamples = Hop - first;
        m_noteLoudest = 0.0;
    } else if (m_inNote) {
        m_noteSamples = std::min(m_noteSamples + Hop, LongestWindow);
    }
    if (m_inNote) {
        m_noteLoudest = std::max(m_noteLoudest, level);
        if (level < leastLevel || level < NoteRelease * m_noteLoudest)
            m_inNote = false;
    }

    ContinuousEstimate reading;
    reading.time = static_cast<double>(m_hops.fed()) / m_rate;
    reading.level = decibels(level);
    reading.rms = level;
    reading.onset = onset;
    reading.sounding = m_inNote;
    if (!m_inNote) {
        out.push_back(reading);
        return;
    }
    // The first reading comes once the note has sounded for a hop (over a
    // wide range, where a short window's lobes more easily pass for a
    // subharmonic's partials, firstWindowFor the lowest note); until it has
    // sounded for FirstWindow samples the window reaches back before the
    // onset to hold that many, but for a wide window (that would hold the
    // onset's edge well inside its taper, which pulls a short window's
    // reading).
    if (m_noteSamples < m_firstWindow) {
        out.push_back(reading);
        return;
    }
    const std::size_t length = !m_stringMode && m_noteSamples < FirstWindow ? m_noteSamples
                                                                             : std::max(m_noteSamples, FirstWindow);
    reading.windowSeconds = static_cast<double>(length) / m_rate;
    m_window.assign(history.end() - static_cast<std::ptrdiff_t>(length), history.end());
    const auto estimate
        = m_stringMode ? m_analyser.estimateString(m_window.data(), m_window.size(), m_range, m_whole)
                       : readWide();
    if (estimate) {
        reading.frequency = estimate->frequency;
        // 20 dB out of the band's median is the least a partial needs to
        // count; 60 dB is a clean note.
        const double db = 20.0 * std::log10(std::max(estimate->prominence, 1.0));
        reading.confidence = std::clamp((db - 20.0) / 40.0, 0.0, 1.0);
    }
    out.push_back(reading);
}

} // namespace korvelo
