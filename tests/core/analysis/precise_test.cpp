// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/classic/precisereading.h"

#include "core/classic/capturecycle.h"
#include "core/classic/tunings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace korvelo {
namespace {

constexpr double Rate = 4096.0;
constexpr double Pi = std::numbers::pi;

// A recorded block of known pitch, as the cycle holds it: 2048 whole
// numbers on 0..65535 about 32768.
struct Tone {
    double hz = 82.41;                   // the first partial
    std::vector<double> amplitudes{1.0}; // of partials 1, 2, ...
    double decaySeconds = 0.0;           // 0: steady
    double inharmonicity = 0.0;          // B of k f0 sqrt(1 + B k^2)
    double snrDb = std::numeric_limits<double>::infinity();
    double clipAt = 1.0;                 // of the peak
    double dc = 0.0;                     // on the 16-bit scale
    double peak = 12000.0;
    double phaseStep = 0.3;              // partial k starts at phase k times this
    double startSeconds = 0.0;           // of the block, after the onset
    double seriesCents = 0.0;            // partials 2, 3, ... this far off k times hz
};

// The plucked-string shape: sin(pi k p) / k^2 at p = 0.13.
std::vector<double> plucked(int count)
{
    std::vector<double> a;
    for (int k = 1; k <= count; ++k)
        a.push_back(std::sin(Pi * k * 0.13) / (k * k * std::sin(Pi * 0.13)));
    return a;
}

std::vector<float> block(const Tone& tone, std::uint32_t seed = 7)
{
    std::vector<double> x(RecordBlock, 0.0);
    const double f0 = tone.hz / std::sqrt(1.0 + tone.inharmonicity);
    for (std::size_t i = 0; i < tone.amplitudes.size(); ++i) {
        const double k = static_cast<double>(i + 1);
        const double series = k > 1.0 ? std::pow(2.0, tone.seriesCents / 1200.0) : 1.0;
        const double fk = k * f0 * std::sqrt(1.0 + tone.inharmonicity * k * k) * series;
        if (fk >= 0.45 * Rate)
            break;
        const double tau = tone.decaySeconds / (1.0 + 0.6 * (k - 1.0));
        for (int n = 0; n < RecordBlock; ++n) {
            const double t = n / Rate + tone.startSeconds;
            const double envelope = tone.decaySeconds > 0.0 ? std::exp(-t / tau) : 1.0;
            x[static_cast<std::size_t>(n)]
                += tone.amplitudes[i] * envelope * std::sin(2.0 * Pi * fk * t + tone.phaseStep * k);
        }
    }
    const double top = std::max(std::abs(*std::max_element(x.begin(), x.end())),
                                std::abs(*std::min_element(x.begin(), x.end())));
    double power = 0.0;
    for (double& v : x) {
        v *= tone.peak / top;
        power += v * v;
    }
    if (std::isfinite(tone.snrDb)) {
        std::mt19937 random(seed);
        std::normal_distribution<double> noise(0.0, std::sqrt(power / RecordBlock)
                                                        * std::pow(10.0, -tone.snrDb / 20.0));
        for (double& v : x)
            v += noise(random);
    }
    std::vector<float> out;
    const double limit = tone.clipAt * tone.peak;
    for (const double v : x) {
        const double sample = std::clamp(v, -limit, limit) + tone.dc + 32768.0;
        out.push_back(static_cast<float>(std::clamp(std::round(sample), 0.0, 65535.0)));
    }
    return out;
}

double centsBetween(double measured, double truth)
{
    return 1200.0 * std::log2(measured / truth);
}

struct Case {
    const char* name;
    Tone tone;
    float reference;   // the selected string's
    double toleranceCents;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

Tone withHz(Tone tone, double hz)
{
    tone.hz = hz;
    return tone;
}

Tone pluck(double hz, double decay = 1.0)
{
    Tone t;
    t.hz = hz;
    t.amplitudes = plucked(24);
    t.decaySeconds = decay;
    return t;
}

const double Flat50 = std::pow(2.0, -50.0 / 1200.0);
const double Sharp50 = std::pow(2.0, 50.0 / 1200.0);

std::vector<Case> readingCases()
{
    std::vector<Case> cases;
    cases.push_back({"sine_E2", withHz(Tone{}, 82.41), 82.36f, 0.005});
    cases.push_back({"sine_E2_50c_flat", withHz(Tone{}, 82.36 * Flat50), 82.36f, 0.005});
    cases.push_back({"sine_E4_50c_sharp", withHz(Tone{}, 329.62 * Sharp50), 329.62f, 0.005});
    cases.push_back({"pluck_E2", pluck(82.41), 82.36f, 0.01});
    cases.push_back({"pluck_A2_sharp", pluck(110.0 * 1.01), 110.0f, 0.01});
    cases.push_back({"pluck_D3", pluck(146.83), 146.83f, 0.01});
    cases.push_back({"pluck_G3_flat", pluck(196.0 * Flat50), 196.0f, 0.01});
    cases.push_back({"pluck_B3", pluck(246.94), 246.94f, 0.01});
    cases.push_back({"pluck_E4_fast_decay", pluck(329.63, 0.3), 329.62f, 0.01});
    cases.push_back({"pluck_low_D2", pluck(73.42), 73.3693085f, 0.01});

    Tone weak = pluck(82.41);
    weak.amplitudes = {0.1, 1.0, 0.5, 0.33, 0.25, 0.2, 0.17, 0.14};
    cases.push_back({"weak_fundamental_E2", weak, 82.36f, 0.02});
    cases.push_back({"weak_fundamental_A2", withHz(weak, 110.3), 110.0f, 0.02});

    Tone missing = weak;
    missing.amplitudes[0] = 0.0;
    cases.push_back({"missing_fundamental_E2", missing, 82.36f, 0.02});
    // Four partials and no fundamental on an otherwise clean block: the
    // leakage and rounding where the fundamental would be must not be
    // taken for it.
    Tone fewPartials = pluck(82.36 * std::pow(2.0, 3.0 / 1200.0));
    fewPartials.amplitudes = {0.0, 1.0, 0.6, 0.3, 0.2};
    fewPartials.phaseStep = 0.0;
    fewPartials.startSeconds = 126.0 / Rate;
    fewPartials.peak = 16384.0;
    cases.push_back({"four_partials_without_fundamental_E2", fewPartials, 82.36f, 0.02});

    Tone stiff = pluck(82.41);
    stiff.inharmonicity = 1e-4;
    cases.push_back({"inharmonic_E2", stiff, 82.36f, 0.02});
    stiff.inharmonicity = 4e-4;
    cases.push_back({"very_stiff_A2", withHz(stiff, 110.2), 110.0f, 0.03});
    Tone stiffWeak = weak;
    stiffWeak.inharmonicity = 1e-4;
    cases.push_back({"inharmonic_weak_fundamental", stiffWeak, 82.36f, 0.03});

    // Clipped at the sample rate, the overtones the clipping makes fold back
    // about half the rate to places that are no multiples of the pitch,
    // some near enough to a partial to pull it a little.
    Tone clipped = pluck(82.41);
    clipped.clipAt = 0.3;
    cases.push_back({"clipped_E2", clipped, 82.36f, 0.05});
    clipped.peak = 40000.0;  // clipped again by the 16-bit range
    clipped.clipAt = 1.0;
    cases.push_back({"clipped_by_range_G3", withHz(clipped, 196.3), 196.0f, 0.05});

    // The overtones' series 7 c flat of the first partial, as on some
    // sampled strings: the reading is the first partial, not the series'.
    Tone offSeries = pluck(110.4);
    offSeries.seriesCents = -7.0;
    cases.push_back({"series_flat_of_first_partial_A2", offSeries, 110.0f, 0.05});
    offSeries.seriesCents = 6.0;
    offSeries.amplitudes[0] = 0.3;  // and weaker than the second
    cases.push_back({"series_sharp_of_weak_first_partial_E2", withHz(offSeries, 82.2), 82.36f, 0.05});

    Tone offset = pluck(146.9);
    offset.dc = 9000.0;
    cases.push_back({"dc_offset_D3", offset, 146.83f, 0.01});

    Tone noisy = pluck(82.41);
    noisy.snrDb = 20.0;
    cases.push_back({"noise_20dB_E2", noisy, 82.36f, 0.3});
    noisy.snrDb = 15.0;
    cases.push_back({"noise_15dB_B3", withHz(noisy, 246.5), 246.94f, 0.3});
    Tone quiet = pluck(110.0);
    quiet.peak = 300.0;  // a soft pluck: few quantisation steps
    cases.push_back({"quiet_A2", quiet, 110.0f, 0.05});
    return cases;
}

class PreciseReading : public ::testing::TestWithParam<Case> {};

TEST_P(PreciseReading, ReadsTheFirstPartial)
{
    const Case& c = GetParam();
    const std::vector<float> samples = block(c.tone);
    const auto measured = PreciseFrequency(samples.data(), RecordBlock, c.reference);
    ASSERT_TRUE(measured.has_value());
    EXPECT_NEAR(centsBetween(*measured, c.tone.hz), 0.0, c.toleranceCents)
        << "measured " << *measured << " Hz for " << c.tone.hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Tones, PreciseReading, ::testing::ValuesIn(readingCases()),
                         [](const auto& param) { return std::string(param.param.name); });

// Over many noise draws the reading stays unbiased and near the bound the
// noise allows, not merely inside a wide tolerance once.
TEST(PreciseReadingNoise, ManyDrawsStayCentred)
{
    Tone noisy = pluck(110.0);
    noisy.snrDb = 15.0;
    double sum = 0.0;
    double worst = 0.0;
    constexpr int Draws = 40;
    for (int seed = 1; seed <= Draws; ++seed) {
        const auto samples = block(noisy, static_cast<std::uint32_t>(seed));
        const auto measured = PreciseFrequency(samples.data(), RecordBlock, 110.0f);
        ASSERT_TRUE(measured.has_value()) << "seed " << seed;
        const double cents = centsBetween(*measured, noisy.hz);
        sum += cents;
        worst = std::max(worst, std::abs(cents));
    }
    EXPECT_LT(std::abs(sum / Draws), 0.05);
    EXPECT_LT(worst, 0.3);
}

struct Silent {
    const char* name;
    std::vector<float> samples;
    float reference;
};

std::ostream& operator<<(std::ostream& os, const Silent& s) { return os << s.name; }

std::vector<Silent> silentCases()
{
    std::vector<Silent> cases;
    cases.push_back({"mid_level", std::vector<float>(RecordBlock, 32768.0f), 82.36f});
    cases.push_back({"constant_offset", std::vector<float>(RecordBlock, 41000.0f), 110.0f});
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 3000.0);
    std::vector<float> hiss;
    for (int n = 0; n < RecordBlock; ++n)
        hiss.push_back(static_cast<float>(std::round(32768.0 + noise(random))));
    cases.push_back({"white_noise", hiss, 82.36f});
    // E4 alone while the low E is selected: every partial is a multiple of
    // a candidate in the window (82.4 x 4); no reading rather than a wrong one.
    cases.push_back({"octaves_above_the_window", block(withHz(Tone{}, 329.63)), 82.36f});
    // A tone between the strings, far outside the window.
    cases.push_back({"tone_outside_window", block(withHz(Tone{}, 200.0)), 82.36f});
    // Another note while the low E is selected: an A, as a sine just above
    // the window, clipped hard, and as a square wave, whose partials some
    // candidate in the window shares without being their fundamental.
    cases.push_back({"A2_sine_on_low_E", block(withHz(Tone{}, 110.0)), 82.36f});
    Tone clippedA = pluck(110.0);
    clippedA.clipAt = 0.02;
    cases.push_back({"A2_clipped_on_low_E", block(clippedA), 82.36f});
    std::vector<float> square;
    for (int n = 0; n < RecordBlock; ++n)
        square.push_back(std::sin(2.0 * Pi * 110.0 * n / Rate + 1e-9) >= 0.0 ? 49151.0f : 16384.0f);
    cases.push_back({"A2_square_on_low_E", square, 82.36f});
    return cases;
}

// Two blocks sounding at once: b at gain (in amplitude) over a.
std::vector<float> mixed(const std::vector<float>& a, const std::vector<float>& b, double gain)
{
    std::vector<float> out;
    for (std::size_t n = 0; n < a.size(); ++n)
        out.push_back(static_cast<float>(std::round(a[n] + gain * (b[n] - 32768.0))));
    return out;
}

// Mains hum, 50 Hz and its first five harmonics, peak `peak`.
std::vector<float> hum(double peak)
{
    std::vector<float> out;
    for (int n = 0; n < RecordBlock; ++n) {
        double v = 0.0;
        for (int k = 1; k <= 6; ++k)
            v += std::sin(2.0 * Pi * 50.0 * k * n / Rate + 0.7 * k) / k;
        out.push_back(static_cast<float>(std::round(32768.0 + peak / 2.5 * v)));
    }
    return out;
}

struct Together {
    const char* name;
    std::vector<float> samples;
    float reference;
    std::optional<double> hz;  // nothing: another note
};

std::ostream& operator<<(std::ostream& os, const Together& t) { return os << t.name; }

std::vector<Together> togetherCases()
{
    std::vector<Together> cases;
    // Another string a fourth up, 6 dB down: the two share a subharmonic
    // (65.4 Hz under G3 and C4) that is no note, so the string still reads.
    cases.push_back({"G3_with_C4_a_fourth_up", mixed(block(pluck(196.0)), block(pluck(261.63)), 0.5), 196.0f,
                     196.0});
    cases.push_back({"E2_with_A2_a_fourth_up", mixed(block(pluck(82.41)), block(pluck(110.0)), 0.5), 82.36f,
                     82.41});
    // Hum lines near the G string's subharmonic (98 Hz), 100, 150, 200 Hz.
    cases.push_back({"G3_in_hum", mixed(block(pluck(196.0)), hum(3000.0), 1.0), 196.0f, 196.0});
    // A G2 while the G3 string is selected: the G3 window finds its second
    // partial, but it is a note of its own an octave down.
    Tone lowG = pluck(98.0);
    cases.push_back({"G2_on_the_G3_string", block(lowG), 196.0f, std::nullopt});
    return cases;
}

class PreciseTogether : public ::testing::TestWithParam<Together> {};

TEST_P(PreciseTogether, ReadsTheStringOrNoneForAnotherNote)
{
    const Together& t = GetParam();
    const auto measured = PreciseFrequency(t.samples.data(), RecordBlock, t.reference);
    if (!t.hz) {
        EXPECT_FALSE(measured.has_value()) << *measured;
        return;
    }
    ASSERT_TRUE(measured.has_value());
    EXPECT_NEAR(centsBetween(*measured, *t.hz), 0.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Blocks, PreciseTogether, ::testing::ValuesIn(togetherCases()),
                         [](const auto& param) { return std::string(param.param.name); });

class NoPreciseReading : public ::testing::TestWithParam<Silent> {};

TEST_P(NoPreciseReading, GivesNoEstimate)
{
    const Silent& s = GetParam();
    EXPECT_FALSE(PreciseFrequency(s.samples.data(), RecordBlock, s.reference).has_value());
}

INSTANTIATE_TEST_SUITE_P(Blocks, NoPreciseReading, ::testing::ValuesIn(silentCases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(PitchAnalyserArguments, BadBlocksAndRangesAreRefused)
{
    PitchAnalyser analyser(Rate, RecordBlock);
    const std::vector<float> samples = block(Tone{});
    const PitchRange range{70.0, 98.0};
    EXPECT_THROW(analyser.estimate(nullptr, RecordBlock, range), std::invalid_argument);
    EXPECT_THROW(analyser.estimate(samples.data(), 100, range), std::invalid_argument);
    EXPECT_THROW(analyser.estimate(samples.data(), RecordBlock + 1, range), std::invalid_argument);
    EXPECT_THROW(analyser.estimate(samples.data(), RecordBlock, {0.0, 98.0}), std::invalid_argument);
    EXPECT_THROW(analyser.estimate(samples.data(), RecordBlock, {98.0, 70.0}), std::invalid_argument);
    EXPECT_THROW(analyser.estimate(samples.data(), RecordBlock, {70.0, 2048.0}), std::invalid_argument);
    std::vector<float> broken = samples;
    broken[100] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_THROW(analyser.estimate(broken.data(), RecordBlock, range), std::invalid_argument);
    EXPECT_THROW(PitchAnalyser(0.0), std::invalid_argument);
}

TEST(PitchAnalyserBlocks, ShorterBlocksAndTheStiffnessFit)
{
    PitchAnalyser analyser(Rate, RecordBlock);
    Tone stiff = pluck(98.0);
    stiff.inharmonicity = 2e-4;
    const std::vector<float> samples = block(stiff);
    const auto whole = analyser.estimate(samples.data(), RecordBlock, {85.0, 115.0});
    ASSERT_TRUE(whole.has_value());
    EXPECT_NEAR(whole->inharmonicity, 2e-4, 1e-5);
    EXPECT_GE(whole->partials, 10);
    // The first 1024 samples alone: a quarter of the information, still close.
    const auto half = analyser.estimate(samples.data(), 1024, {85.0, 115.0});
    ASSERT_TRUE(half.has_value());
    EXPECT_NEAR(centsBetween(half->frequency, 98.0), 0.0, 0.05);
}

// The reading's rules, each met by blocks built to fall on either side of
// it; what each block must read follows from how it was made.
struct RuleCase {
    const char* name;
    std::vector<float> samples;
    float reference;           // the selected string's
    std::optional<double> hz;  // nothing: no reading
    bool fromFirstPartial = false;
};

std::ostream& operator<<(std::ostream& os, const RuleCase& r) { return os << r.name; }

// A low E whose overtones' series stands seriesCents off its first
// partial, at firstDb under its strongest partial (the second).
Tone lowEWithSeriesOff(double firstDb, double seriesCents)
{
    Tone t = pluck(82.41);
    t.amplitudes = {std::pow(10.0, firstDb / 20.0), 1.0, 0.5, 0.33, 0.25, 0.2, 0.17, 0.14};
    t.seriesCents = seriesCents;
    return t;
}

double centsUp(double hz, double cents)
{
    return hz * std::pow(2.0, cents / 1200.0);
}

// Sines of the given frequencies and amplitudes, scaled to the peak a
// recorded block has.
std::vector<float> sines(const std::vector<std::pair<double, double>>& partials)
{
    std::vector<double> x(RecordBlock, 0.0);
    for (std::size_t i = 0; i < partials.size(); ++i) {
        const auto [hz, amplitude] = partials[i];
        const double phase = 0.3 * static_cast<double>(i);
        for (int n = 0; n < RecordBlock; ++n)
            x[static_cast<std::size_t>(n)] += amplitude * std::sin(2.0 * Pi * hz * n / Rate + phase);
    }
    double top = 0.0;
    for (const double v : x)
        top = std::max(top, std::abs(v));
    std::vector<float> out;
    for (const double v : x)
        out.push_back(static_cast<float>(std::round(32768.0 + 12000.0 * v / top)));
    return out;
}

// An A2 of odd partials (110, 330, 550, ... at 1/k) with a low E string's
// own first three partials at ownDb under the A2's first: the E string's
// fourth partial is the A2's third, the rest of the A2 is its own.
std::vector<float> lowEBesideA2(double ownDb)
{
    std::vector<std::pair<double, double>> partials;
    for (int k = 1; k <= 9; k += 2)
        partials.push_back({110.0 * k, 1.0 / k});
    for (int k = 1; k <= 3; ++k)
        partials.push_back({82.5 * k, std::pow(10.0, ownDb / 20.0)});
    return sines(partials);
}

// A G2 on the G3 string: the G3 window hears its even partials; its first
// partial at firstDb under its second.
std::vector<float> lowGWithFirstAt(double firstDb)
{
    Tone g = pluck(98.0);
    g.amplitudes[0] = g.amplitudes[1] * std::pow(10.0, firstDb / 20.0);
    return block(g);
}

// A loud sine of 800 Hz, an octave above the top of the high E string's
// window, and a faint string in the window, `cents` under half the sine,
// its partials 35 dB under the sine.
std::vector<float> faintStringUnderAnOctave(double cents)
{
    std::vector<std::pair<double, double>> partials{{800.0, 1.0}};
    for (int k = 1; k <= 4; ++k)
        partials.push_back({k * centsUp(400.0, -cents), std::pow(10.0, -35.0 / 20.0)});
    return sines(partials);
}

std::vector<RuleCase> ruleCases()
{
    std::vector<RuleCase> cases;
    // The first partial is the reading only within 40 dB of the strongest.
    cases.push_back({"first_partial_35dB_under_is_the_reading", block(lowEWithSeriesOff(-35.0, 10.0)), 82.36f,
                     82.41, true});
    cases.push_back({"first_partial_45dB_under_gives_the_series", block(lowEWithSeriesOff(-45.0, 10.0)), 82.36f,
                     centsUp(82.41, 10.0), false});
    // ... and only within 25 c of the series, flat or sharp alike.
    for (const double cents : {20.0, -20.0})
        cases.push_back({cents > 0 ? "first_partial_20c_flat_of_the_series_is_the_reading"
                                   : "first_partial_20c_sharp_of_the_series_is_the_reading",
                         block(lowEWithSeriesOff(-20.0, cents)), 82.36f, 82.41, true});
    for (const double cents : {30.0, -30.0})
        cases.push_back({cents > 0 ? "first_partial_30c_flat_of_the_series_gives_the_series"
                                   : "first_partial_30c_sharp_of_the_series_gives_the_series",
                         block(lowEWithSeriesOff(-20.0, cents)), 82.36f, centsUp(82.41, cents), false});
    // Another note sounding: the string still reads where its own partials
    // (those that are not the other note's) hold 1 % of the other note's
    // energy, not where they hold less.
    cases.push_back({"own_partials_at_16dB_beside_another_note_read", lowEBesideA2(-16.0), 82.36f, 82.5, true});
    cases.push_back({"own_partials_at_30dB_beside_another_note_are_not_a_reading", lowEBesideA2(-30.0), 82.36f,
                     std::nullopt});
    // The block's pitch over the whole range within 60 c of the second
    // partial of the string's reading is the string's own note heard from
    // an overtone, however little of the string there is beside it;
    // further off it is another note.
    cases.push_back({"within_60c_of_the_readings_second_partial_is_the_same_note", faintStringUnderAnOctave(50.0),
                     329.63f, centsUp(400.0, -50.0), true});
    cases.push_back({"beyond_60c_of_the_readings_second_partial_is_another_note", faintStringUnderAnOctave(70.0),
                     329.63f, std::nullopt});
    // A note an octave under the string's reading is another note only
    // where its own first partial holds 1 % of the energy the string reads.
    cases.push_back({"octave_under_with_its_first_partial_is_another_note", lowGWithFirstAt(-10.0), 196.0f,
                     std::nullopt});
    cases.push_back({"octave_under_without_its_first_partial_reads_the_string", lowGWithFirstAt(-40.0), 196.0f,
                     196.0, true});
    return cases;
}

class PreciseRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(PreciseRule, ReadsAsTheRuleSays)
{
    const RuleCase& r = GetParam();
    PitchAnalyser analyser(Rate, RecordBlock);
    const auto estimate = analyser.estimateString(r.samples.data(), RecordBlock, stringWindow(r.reference),
                                                  instrumentRange());
    if (!r.hz) {
        EXPECT_FALSE(estimate.has_value()) << estimate->frequency;
        return;
    }
    ASSERT_TRUE(estimate.has_value());
    EXPECT_NEAR(centsBetween(estimate->frequency, *r.hz), 0.0, 1.0) << estimate->frequency << " Hz";
    EXPECT_EQ(estimate->fromFirstPartial, r.fromFirstPartial);
    // The tuner's reading is the same.
    const auto reading = PreciseFrequency(r.samples.data(), RecordBlock, r.reference);
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(*reading, estimate->frequency);
}

INSTANTIATE_TEST_SUITE_P(Blocks, PreciseRule, ::testing::ValuesIn(ruleCases()),
                         [](const auto& param) { return std::string(param.param.name); });

// Another note is a pitch further than 60 c from the string's reading and
// from its second and third partials; the fourth partial up is another note.
TEST(AnotherNote, FurtherThanSixtyCentsFromTheReadingAndItsSecondAndThirdPartials)
{
    const double own = 110.0;
    struct Row {
        double soundingHz;
        bool another;
    };
    const Row rows[] = {
        {own, false},
        {centsUp(own, 59.0), false},
        {centsUp(own, -59.0), false},
        {centsUp(own, 61.0), true},
        {centsUp(own, -61.0), true},
        {2.0 * own, false},
        {centsUp(2.0 * own, 59.0), false},
        {centsUp(2.0 * own, -61.0), true},
        {3.0 * own, false},
        {centsUp(3.0 * own, -59.0), false},
        {centsUp(3.0 * own, 61.0), true},
        {4.0 * own, true},
        {1.5 * own, true},
        {0.5 * own, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(isAnotherNote(row.soundingHz, own), row.another) << row.soundingHz << " Hz";
}

struct StringCase {
    const char* name;
    Tone tone;
    std::int32_t tuning;
    std::optional<std::int32_t> string;
};

std::ostream& operator<<(std::ostream& os, const StringCase& s) { return os << s.name; }

std::vector<StringCase> stringCases()
{
    std::vector<StringCase> cases;
    const char* names[] = {"normal_1", "normal_2", "normal_3", "normal_4", "normal_5", "normal_6"};
    for (std::int32_t s = 1; s <= StringCount; ++s)
        cases.push_back({names[s - 1], pluck(TuningFreqs(1, s) * 1.01), 1, s});
    Tone weak = pluck(82.41);
    weak.amplitudes = {0.1, 1.0, 0.5, 0.33, 0.25, 0.2, 0.17, 0.14};
    cases.push_back({"weak_low_E_is_not_the_high_E", weak, 1, 1});
    Tone missing = weak;
    missing.amplitudes[0] = 0.0;
    missing.amplitudes[2] = 0.05;  // mostly even partials, as of a note an octave up
    cases.push_back({"low_E_without_fundamental", missing, 1, 1});
    cases.push_back({"high_E_sine", withHz(Tone{}, 329.63), 1, 6});
    Tone low = weak;
    low.hz = 73.42;
    cases.push_back({"dropped_D_low_string", low, 5, 1});
    cases.push_back({"dropped_D_fourth_string", pluck(196.0), 5, 4});
    cases.push_back({"open_G_fifth_string_flat", pluck(246.94 * Flat50), 10, 5});
    cases.push_back({"noise_has_no_string", Tone{}, 1, std::nullopt});
    return cases;
}

class AutomaticString : public ::testing::TestWithParam<StringCase> {};

TEST_P(AutomaticString, PicksTheStringThatSounds)
{
    const StringCase& c = GetParam();
    std::vector<float> samples;
    if (c.string) {
        samples = block(c.tone);
    } else {
        std::mt19937 random(11);
        std::normal_distribution<double> noise(0.0, 3000.0);
        for (int n = 0; n < RecordBlock; ++n)
            samples.push_back(static_cast<float>(std::round(32768.0 + noise(random))));
    }
    EXPECT_EQ(StringOfBlock(samples.data(), RecordBlock, c.tuning), c.string);
}

INSTANTIATE_TEST_SUITE_P(Blocks, AutomaticString, ::testing::ValuesIn(stringCases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(NearestString, NearestInCentsNotInHertz)
{
    // 95 Hz is 16.4 Hz from A2 (110) but 13 Hz from E2 (82.36); in cents it
    // lies nearer E2 (247 c) than A2 (254 c).
    EXPECT_EQ(nearestString(1, 95.0), 1);
    EXPECT_EQ(nearestString(1, 96.0), 2);
    EXPECT_EQ(nearestString(1, 40.0), 1);
    EXPECT_EQ(nearestString(1, 1000.0), 6);
    EXPECT_EQ(nearestString(5, 73.4), 1);
}

} // namespace
} // namespace korvelo
