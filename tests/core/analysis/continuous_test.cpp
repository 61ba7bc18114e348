// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/analysis/continuous.h"
#include "core/classic/precisereading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace korvelo {
namespace {

constexpr double Rate = 4096.0;
constexpr double Pi = std::numbers::pi;

// Silence, then a plucked string (partials sin(pi k 0.13) / k^2, the higher
// decaying faster) or a steady sine, on the cycle's scale about 32768.
struct Note {
    double hz = 110.0;
    double onsetSeconds = 0.5;
    double seconds = 2.0;
    bool sine = false;
    double snrDb = 200.0;
};

std::vector<float> render(const Note& note)
{
    const auto total = static_cast<std::size_t>((note.onsetSeconds + note.seconds) * Rate);
    std::vector<float> out(total, 32768.0f);
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 8000.0 * std::pow(10.0, -note.snrDb / 20.0));
    const int partials = note.sine ? 1 : 20;
    for (std::size_t n = 0; n < total; ++n) {
        const double t = static_cast<double>(n) / Rate - note.onsetSeconds;
        double v = 0.0;
        for (int k = 1; k <= partials && t >= 0.0 && k * note.hz < 0.45 * Rate; ++k) {
            const double a = note.sine ? 1.0 : std::sin(Pi * k * 0.13) / (k * k * std::sin(Pi * 0.13));
            v += a * std::exp(-t * (1.0 + 0.6 * (k - 1))) * std::sin(2.0 * Pi * k * note.hz * t);
        }
        out[n] = static_cast<float>(std::round(32768.0 + 10000.0 * v + (t >= 0.0 ? noise(random) : 0.0)));
    }
    return out;
}

double cents(double measured, double truth) { return 1200.0 * std::log2(measured / truth); }

std::vector<ContinuousEstimate> readAll(ContinuousReading& reading, const std::vector<float>& samples,
                                        std::size_t chunk)
{
    std::vector<ContinuousEstimate> out;
    for (std::size_t at = 0; at < samples.size(); at += chunk)
        reading.feed(samples.data() + at, std::min(chunk, samples.size() - at), out);
    return out;
}

struct ContinuousCase {
    const char* name;
    Note note;
    float stringReference;  // 0: the wide mode over 60..420 Hz
    double settledCents;    // from 200 ms after the onset on
};

std::ostream& operator<<(std::ostream& os, const ContinuousCase& c) { return os << c.name; }

class ContinuousPluck : public ::testing::TestWithParam<ContinuousCase> {};

// One reading a hop, timed at the hop's end; none before the onset; the
// first within 100 ms of it (a short window, not a half second's); within
// the tolerance from 200 ms on while the note lasts.
TEST_P(ContinuousPluck, ReadsSoonAfterTheOnsetAndSettles)
{
    const auto& c = GetParam();
    ContinuousReading reading(Rate, instrumentRange());
    if (c.stringReference > 0.0f)
        reading.selectString(stringWindow(c.stringReference));
    else
        reading.selectRange(60.0, 420.0);
    const auto samples = render(c.note);
    const auto out = readAll(reading, samples, 100);
    ASSERT_EQ(out.size(), samples.size() / 128);
    double first = -1.0;
    int settled = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto& r = out[i];
        SCOPED_TRACE("hop " + std::to_string(i));
        EXPECT_DOUBLE_EQ(r.time, static_cast<double>((i + 1) * 128) / Rate);
        const double sinceOnset = r.time - c.note.onsetSeconds;
        if (sinceOnset <= 0.0) {
            EXPECT_FALSE(r.frequency);
            continue;
        }
        if (r.frequency && first < 0.0)
            first = sinceOnset;
        if (sinceOnset >= 0.2 && sinceOnset <= 1.5) {
            ASSERT_TRUE(r.frequency);
            EXPECT_NEAR(cents(*r.frequency, c.note.hz), 0.0, c.settledCents);
            EXPECT_GT(r.confidence, 0.0);
            ++settled;
        }
    }
    ASSERT_GE(first, 0.0) << "no reading";
    EXPECT_LE(first, 0.1);
    EXPECT_GT(settled, 30);
}

INSTANTIATE_TEST_SUITE_P(
    Notes, ContinuousPluck,
    ::testing::Values(ContinuousCase{"low_E_string", {82.41}, 82.36f, 1.0},
                      ContinuousCase{"A_string_sharp", {111.0, 0.37}, 110.0f, 1.0},
                      ContinuousCase{"high_E_string", {329.63, 0.61}, 329.62f, 1.0},
                      ContinuousCase{"G_wide_range", {196.0, 0.29}, 0.0f, 1.0},
                      ContinuousCase{"low_E_wide_range", {82.41, 0.5}, 0.0f, 1.0},
                      ContinuousCase{"D_string_in_noise", {146.83, 0.5, 2.0, false, 20.0}, 146.83f, 3.0}),
    [](const auto& param) { return std::string(param.param.name); });

// A note that is not the selected string's gives no reading at any hop,
// where a wide range reads it.
TEST(ContinuousReadingString, AnotherNoteGivesNoEstimate)
{
    Note sine{110.0, 0.3, 1.5, true};
    const auto samples = render(sine);
    ContinuousReading onString(Rate, instrumentRange());
    onString.selectString(stringWindow(82.36f));
    for (const auto& r : readAll(onString, samples, 128))
        EXPECT_FALSE(r.frequency) << r.time << " s: " << r.frequency.value_or(0.0) << " Hz";
    ContinuousReading wide(Rate, instrumentRange());
    int estimates = 0;
    for (const auto& r : readAll(wide, samples, 128)) {
        if (r.frequency) {
            ++estimates;
            EXPECT_NEAR(cents(*r.frequency, 110.0), 0.0, 1.0) << r.time;
        }
    }
    EXPECT_GT(estimates, 30);
}

// Silence and a note's end: no estimate, time still runs; after reset the
// time starts again at the first sample fed.
TEST(ContinuousReadingNotes, SilenceAndEndGiveNoneAndResetStartsTheClock)
{
    Note shortNote{146.83, 0.2, 0.6};
    auto samples = render(shortNote);
    samples.resize(samples.size() + 4096, 32768.0f);
    ContinuousReading reading(Rate, instrumentRange());
    reading.selectString(stringWindow(146.83f));
    const auto out = readAll(reading, samples, 4096);
    ASSERT_EQ(out.size(), samples.size() / 128);
    int during = 0;
    for (const auto& r : out) {
        if (r.time > 0.8 + 0.05) {
            EXPECT_FALSE(r.frequency) << r.time;
        }
        if (r.time < 0.2) {
            EXPECT_EQ(r.windowSeconds, 0.0);
        }
        during += r.frequency ? 1 : 0;
    }
    EXPECT_GT(during, 5);
    reading.reset();
    std::vector<ContinuousEstimate> again;
    reading.feed(samples.data(), 256, again);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_DOUBLE_EQ(again[1].time, 256.0 / Rate);
    EXPECT_EQ(reading.samplesFed(), 256u);
}

// The readings do not depend on how the input is cut into pieces.
TEST(ContinuousReadingNotes, SameReadingsWhateverTheChunks)
{
    const auto samples = render(Note{196.0, 0.25, 1.0});
    ContinuousReading whole(Rate, instrumentRange()), pieces(Rate, instrumentRange());
    whole.selectString(stringWindow(196.0f));
    pieces.selectString(stringWindow(196.0f));
    const auto a = readAll(whole, samples, samples.size());
    const auto b = readAll(pieces, samples, 37);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].frequency.has_value(), b[i].frequency.has_value());
        EXPECT_EQ(a[i].frequency, b[i].frequency);
        EXPECT_EQ(a[i].time, b[i].time);
    }
}

// The notes' onsets and ends on a 110 Hz sine whose level is set hop by hop.
struct SegmentCase {
    const char* name;
    std::vector<std::pair<double, int>> levels;  // dB of the 16-bit full scale (Silent: none), hops
    std::vector<std::size_t> onsets;             // the hops with an onset
    std::size_t endsAt;                          // the first hop after the last onset not sounding
};

constexpr double Silent = -1000.0;

std::ostream& operator<<(std::ostream& os, const SegmentCase& c) { return os << c.name; }

std::vector<double> hopLevels(const SegmentCase& c)
{
    std::vector<double> hops;
    for (const auto& [db, count] : c.levels)
        hops.insert(hops.end(), static_cast<std::size_t>(count), db);
    return hops;
}

std::vector<float> stepped(const std::vector<double>& hops)
{
    std::vector<float> out;
    for (const double db : hops) {
        const double amplitude = db == Silent ? 0.0 : std::sqrt(2.0) * 32768.0 * std::pow(10.0, db / 20.0);
        for (std::size_t i = 0; i < ContinuousReading::Hop; ++i) {
            const double n = static_cast<double>(out.size());
            out.push_back(static_cast<float>(amplitude * std::sin(2.0 * Pi * 110.0 * n / Rate)));
        }
    }
    return out;
}

class ContinuousSegments : public ::testing::TestWithParam<SegmentCase> {};

// Each hop's level in dB of full scale; an onset where a hop at least the
// least level (-61 dB) is more than three times as loud as both hops
// before it, also while a note rings; the note sounds from its onset until
// a hop falls 40 dB below its loudest or below the least level. The hop
// after an onset reads from a window started afresh.
TEST_P(ContinuousSegments, OnsetsAndEnds)
{
    const SegmentCase& c = GetParam();
    const std::vector<double> hops = hopLevels(c);
    ContinuousReading reading(Rate, instrumentRange());
    reading.selectString(stringWindow(110.0f));
    const auto out = readAll(reading, stepped(hops), 100);
    ASSERT_EQ(out.size(), hops.size());
    std::vector<std::size_t> onsets;
    for (std::size_t h = 0; h < out.size(); ++h) {
        SCOPED_TRACE("hop " + std::to_string(h));
        if (hops[h] == Silent) {
            EXPECT_EQ(out[h].level, -120.0);
        } else {
            EXPECT_NEAR(out[h].level, hops[h], 0.6);
        }
        if (out[h].onset)
            onsets.push_back(h);
        const bool sounds = !c.onsets.empty() && h >= c.onsets.front() && (h < c.endsAt || h < c.onsets.back());
        EXPECT_EQ(out[h].sounding, sounds);
        if (!out[h].sounding) {
            EXPECT_FALSE(out[h].frequency);
        }
        if (h > 0 && out[h - 1].onset && out[h].sounding) {
            EXPECT_LE(out[h].windowSeconds, ContinuousReading::FirstWindow / Rate);
        }
    }
    EXPECT_EQ(onsets, c.onsets);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, ContinuousSegments,
    ::testing::Values(
        SegmentCase{"a_note_from_silence_sounds_on", {{Silent, 4}, {-20.0, 20}}, {4}, 24},
        SegmentCase{"released_40_dB_below_its_loudest", {{Silent, 4}, {-10.0, 8}, {-45.0, 6}, {-55.0, 6}}, {4}, 18},
        SegmentCase{"ends_below_the_least_level", {{Silent, 4}, {-40.0, 8}, {-65.0, 4}}, {4}, 12},
        SegmentCase{"plucked_again_while_it_rings", {{Silent, 4}, {-20.0, 6}, {-30.0, 6}, {-15.0, 8}}, {4, 16}, 24},
        SegmentCase{"a_dip_of_one_hop_is_no_new_note", {{Silent, 4}, {-20.0, 4}, {-35.0, 1}, {-20.0, 6}}, {4}, 15},
        SegmentCase{"a_rise_under_9_5_dB_is_no_new_note", {{Silent, 4}, {-30.0, 6}, {-22.0, 6}}, {4}, 16},
        SegmentCase{"below_the_least_level_is_no_note", {{Silent, 4}, {-64.0, 8}}, {}, 0},
        SegmentCase{"a_slow_decay_sounds_on",
                    {{Silent, 4}, {-20.0, 4}, {-24.0, 8}, {-28.0, 8}, {-32.0, 8}, {-36.0, 8}, {-39.0, 8}}, {4}, 48}),
    [](const auto& param) { return std::string(param.param.name); });

// The first reading of a plucked low E comes from a window of five of its
// periods, where the second partial's lobes pull the first partial as
// located by up to 30 c (at an onset half a hop in): below eight periods
// the series' first partial, fitted over every partial, stands for it, and
// the first reading is within 20 c at any onset phase.
TEST(ContinuousReadingString, TheFirstReadingOfAPluckedLowEIsWithin20Cents)
{
    for (const int phase : {0, 32, 64, 96}) {
        SCOPED_TRACE("onset " + std::to_string(phase) + " samples into a hop");
        const Note pluck{82.41, (2048.0 + phase) / Rate, 1.0};
        ContinuousReading reading(Rate, instrumentRange());
        reading.selectString(stringWindow(82.36f));
        std::optional<ContinuousEstimate> first;
        for (const auto& r : readAll(reading, render(pluck), 128))
            if (r.frequency && !first)
                first = r;
        ASSERT_TRUE(first);
        EXPECT_LT(first->windowSeconds * 82.41, 8.0) << "the window already holds eight periods";
        EXPECT_NEAR(cents(*first->frequency, 82.41), 0.0, 20.0);
    }
}

// A note as a series of partials with known amplitudes, all decaying at
// one rate, beside what a room adds: mains hum with its harmonics, a second
// note, noise. On the cycle's scale about 32768.
struct Scene {
    const char* name;
    double hz;
    std::vector<double> partials;   // amplitudes of partials 1, 2, ...
    double decay = 1.0;             // 1/s
    double humHz = 0.0;             // 0: no hum; else its six harmonics throughout
    double humShare = 0.0;          // of the note's first partial at the onset
    double otherHz = 0.0;           // a second note from the same onset, same series
    double otherShare = 0.0;
    double otherDecay = 1.0;
    double noise = 0.0;             // the noise's RMS, share of the first partial
    bool pink = false;              // pink noise (most of its power low, where the
                                    // notes' first partials lie); else white
};

std::ostream& operator<<(std::ostream& os, const Scene& c) { return os << c.name; }

std::vector<float> render(const Scene& c, double onsetSeconds, double seconds)
{
    const auto total = static_cast<std::size_t>((onsetSeconds + seconds) * Rate);
    std::vector<float> out(total, 32768.0f);
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 1.0);
    const double scale = 6000.0;
    double b[7] = {};  // the pinking filter's state (a sum of first-order sections)
    for (std::size_t n = 0; n < total; ++n) {
        const double clock = static_cast<double>(n) / Rate;
        const double t = clock - onsetSeconds;
        double v = 0.0;
        for (int k = 1; k <= 6 && c.humHz > 0.0; ++k)
            v += c.humShare / k * std::sin(2.0 * Pi * k * c.humHz * clock + 0.7 * k);
        for (std::size_t i = 0; i < c.partials.size() && t >= 0.0; ++i) {
            const double k = static_cast<double>(i + 1);
            if (k * c.hz < 0.45 * Rate)
                v += c.partials[i] * std::exp(-t * c.decay) * std::sin(2.0 * Pi * k * c.hz * t);
            if (c.otherHz > 0.0 && k * c.otherHz < 0.45 * Rate)
                v += c.otherShare * c.partials[i] * std::exp(-t * c.otherDecay)
                     * std::sin(2.0 * Pi * k * c.otherHz * t + 1.3 * k);
        }
        double w = noise(random);
        if (c.pink) {
            b[0] = 0.99886 * b[0] + w * 0.0555179;
            b[1] = 0.99332 * b[1] + w * 0.0750759;
            b[2] = 0.96900 * b[2] + w * 0.1538520;
            b[3] = 0.86650 * b[3] + w * 0.3104856;
            b[4] = 0.55000 * b[4] + w * 0.5329522;
            b[5] = -0.7616 * b[5] - w * 0.0168980;
            const double p = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
            b[6] = w * 0.115926;
            w = p / 3.0;  // about unit RMS
        }
        if (t >= 0.0)
            v += c.noise * w;
        out[n] = static_cast<float>(std::round(32768.0 + scale * v));
    }
    return out;
}

class ContinuousWideScene : public ::testing::TestWithParam<Scene> {};

// Over the stage view's chromatic range, every estimate from 0.2 s after
// the onset while the note lasts is the note's own first partial: never a
// partial, a subharmonic, the hum or the second note.
TEST_P(ContinuousWideScene, ReadsTheNoteThatSounds)
{
    const Scene& c = GetParam();
    const double onset = 0.3;
    const auto samples = render(c, onset, 3.0);
    ContinuousReading reading(Rate, {36.7, 1400.0});
    reading.selectRange(36.7, 1400.0);
    int estimates = 0, off = 0;
    double worst = 0.0, worstAt = 0.0;
    for (const auto& e : readAll(reading, samples, 300)) {
        if (e.time < onset + 0.2 || !e.frequency)
            continue;
        ++estimates;
        const double error = std::abs(cents(*e.frequency, c.hz));
        if (error > 50.0)
            ++off;
        if (error > worst) {
            worst = error;
            worstAt = e.time;
        }
    }
    EXPECT_GT(estimates, 40);
    EXPECT_EQ(off, 0) << "of " << estimates << "; worst " << worst << " c at " << worstAt << " s";
}

const double D3 = 146.83, G3 = 196.0, A2 = 110.0, E2 = 82.41;

INSTANTIATE_TEST_SUITE_P(
    Rooms, ContinuousWideScene,
    ::testing::Values(
        // Hum a tenth of the note's first partial: the note decays under it
        // within the note's 40 dB, and the hum's lines stand as a note of
        // 50 Hz (G1) or raise a subharmonic of the A.
        Scene{"A2OverHum50", A2, {1.0, 0.6, 0.5, 0.3, 0.2, 0.1}, 1.2, 50.0, 0.1},
        Scene{"E2OverHum60", E2, {1.0, 0.8, 0.5, 0.4, 0.2, 0.1}, 1.2, 60.0, 0.1},
        // A string a fourth above, half as loud, decaying slower: the two
        // share a subharmonic a twelfth under the lower one, and the upper
        // one outlasts it.
        Scene{"D3BesideG3", D3, {1.0, 0.7, 0.5, 0.3, 0.2, 0.1}, 1.0, 0.0, 0.0, G3, 0.5, 0.5},
        Scene{"A2BesideD3", A2, {1.0, 0.7, 0.5, 0.3, 0.2, 0.1}, 1.0, 0.0, 0.0, D3, 0.5, 0.5},
        // A second partial far stronger than the odd ones, in white noise
        // that stands at the odd partials' places as the note fades.
        Scene{"E2StrongSecondPartialInNoise", E2, {0.2, 1.0, 0.1, 0.3, 0.05, 0.1}, 1.0, 0.0, 0.0, 0.0, 0.0,
              1.0, 0.01},
        // Pink noise, strongest where the low partials lie, outlasting the
        // note: its octave above (from the strong second partial) or a low
        // note of the noise's own must not take over as the note fades.
        Scene{"E2WeakFirstPartialInPinkNoise", E2, {0.3, 1.0, 0.5, 0.4, 0.3, 0.2}, 1.4, 0.0, 0.0, 0.0, 0.0, 1.0,
              0.05, true},
        Scene{"A2WeakFirstPartialInPinkNoise", A2, {0.3, 1.0, 0.3, 0.5, 0.2, 0.2}, 1.4, 0.0, 0.0, 0.0, 0.0, 1.0,
              0.05, true},
        Scene{"D3WeakFirstPartialInPinkNoise", D3, {0.3, 1.0, 0.3, 0.5, 0.2, 0.2}, 1.4, 0.0, 0.0, 0.0, 0.0, 1.0,
              0.08, true},
        Scene{"B3FadingIntoPinkNoise", 246.94, {1.0, 0.5, 0.3, 0.2, 0.1, 0.05}, 1.6, 0.0, 0.0, 0.0, 0.0, 1.0,
              0.05, true},
        Scene{"E2BesideA2", E2, {0.6, 1.0, 0.6, 0.4, 0.3, 0.2}, 1.0, 0.0, 0.0, A2, 0.5, 0.6}),
    [](const ::testing::TestParamInfo<Scene>& p) { return std::string(p.param.name); });


// The first reading of a note comes at the end of the hop in which the note
// has sounded the samples its mode needs before it reads (a hop on a
// string; over a wide range three periods of the range's lowest note),
// counted from the note's first sample: wherever in its hop the note
// begins, never a hop later, never before; over a wide range within a few
// cents (a string's first reading: TheFirstReadingOfAPluckedLowEIsWithin20Cents).
// Every onset phase up to LastPhase: a note begun later leaves its hop so
// little of itself that the next hop, three times as loud, is an onset of
// its own.
TEST(ContinuousReadingFirst, ComesWhenTheNoteHasSoundedItsFirstWindowAtEveryPhase)
{
    struct Row {
        const char* name;
        double hz;
        float stringReference;  // 0: the wide mode over low..high
        double lowHz, highHz;
        std::size_t need;       // samples of the note before its first reading
        double withinCents;     // 0: not checked
    };
    const std::vector<Row> rows = {
        {"low_E_on_its_string", 82.41, 82.36f, 0.0, 0.0, 128, 0.0},
        // The guitar's strings and three half notes about: 3 x 4096 / 69.3 Hz.
        {"low_E_over_the_guitar", 82.41, 0.0f, 69.3, 415.3, 178, 5.0},
        {"high_E_over_the_guitar", 329.63, 0.0f, 69.3, 415.3, 178, 5.0},
        // The chromatic range from D1: 3 x 4096 / 36.7 Hz.
        {"A_chromatic", 110.0, 0.0f, 36.7, 1400.0, 335, 5.0},
        // A range whose lowest note has three periods in a hop: one hop.
        {"G_over_a_high_range", 196.0, 0.0f, 140.0, 800.0, 128, 5.0},
    };
    constexpr std::size_t Silence = 2048;
    constexpr std::size_t LastPhase = 112;
    for (const Row& row : rows) {
        // A plucked string from its first sample (cosine phases: the onset
        // is the note's first sample, whatever its phase in the hop).
        std::vector<float> note(row.need + 2 * ContinuousReading::Hop);
        for (std::size_t n = 0; n < note.size(); ++n) {
            const double t = static_cast<double>(n) / Rate;
            double v = 0.0;
            for (int k = 1; k <= 12 && k * row.hz < 0.45 * Rate; ++k)
                v += std::sin(Pi * k * 0.13) / (k * k * std::sin(Pi * 0.13)) * std::exp(-t * (1.0 + 0.6 * (k - 1)))
                     * std::cos(2.0 * Pi * k * row.hz * t);
            note[n] = static_cast<float>(std::round(32768.0 + 10000.0 * v));
        }
        for (std::size_t phase = 0; phase <= LastPhase; ++phase) {
            SCOPED_TRACE(std::string(row.name) + ", onset " + std::to_string(phase) + " samples into a hop");
            std::vector<float> samples(Silence + phase, 32768.0f);
            samples.insert(samples.end(), note.begin(), note.end());
            ContinuousReading reading(Rate, instrumentRange());
            if (row.stringReference > 0.0f)
                reading.selectString(stringWindow(row.stringReference));
            else
                reading.selectRange(row.lowHz, row.highHz);
            std::optional<ContinuousEstimate> first;
            for (const auto& r : readAll(reading, samples, 128)) {
                if (r.frequency) {
                    first = r;
                    break;
                }
            }
            ASSERT_TRUE(first) << "no reading";
            const auto end = static_cast<std::size_t>(std::lround(first->time * Rate));
            const std::size_t onset = Silence + phase;
            ASSERT_GT(end, onset);
            EXPECT_GE(end - onset, row.need) << "read before the note sounded long enough";
            EXPECT_LT(end - onset, row.need + ContinuousReading::Hop) << "a hop late";
            if (row.withinCents > 0.0) {
                EXPECT_NEAR(cents(*first->frequency, row.hz), 0.0, row.withinCents);
            }
        }
    }
}

TEST(ContinuousReadingArguments, BadInputIsRefused)
{
    ContinuousReading reading(Rate, instrumentRange());
    std::vector<ContinuousEstimate> out;
    EXPECT_THROW(reading.selectRange(0.0, 100.0), std::invalid_argument);
    EXPECT_THROW(reading.selectRange(200.0, 100.0), std::invalid_argument);
    EXPECT_THROW(reading.selectRange(100.0, 2048.0), std::invalid_argument);
    EXPECT_THROW(reading.selectRange(100.0, 400.0, 90.0), std::invalid_argument);
    EXPECT_THROW(reading.setLeastLevel(-1.0), std::invalid_argument);
    EXPECT_THROW(reading.feed(static_cast<const float*>(nullptr), 10, out), std::invalid_argument);
    EXPECT_THROW(reading.feed(static_cast<const std::int16_t*>(nullptr), 10, out), std::invalid_argument);
    const float bad[2] = {1.0f, std::nanf("")};
    EXPECT_THROW(reading.feed(bad, 2, out), std::invalid_argument);
}

} // namespace
} // namespace korvelo
