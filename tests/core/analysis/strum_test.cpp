// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/analysis/strum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvelo {
namespace {

constexpr double Rate = 4096.0;
constexpr double Pi = std::numbers::pi;
constexpr double StrumAt = 0.4;  // s of silence before the first string

double equalTempered(int midi) { return 440.0 * std::exp2((midi - 69) / 12.0); }
double cents(double measured, double truth) { return 1200.0 * std::log2(measured / truth); }

const std::vector<int> Standard{40, 45, 50, 55, 59, 64};   // E2 A2 D3 G3 B3 E4
const std::vector<int> DroppedD{38, 45, 50, 55, 59, 64};   // D2 A2 D3 G3 B3 E4

// A string of the strum: its note, how far it is tuned off (cents), when
// it is struck after the first (s), or left out.
struct StrungString {
    double detune = 0.0;
    double delay = 0.0;
    bool sounds = true;
};

// Each sounding string a stiff string's series of partials, k f sqrt(1 + B
// k^2) with B = 1e-4, plucked a seventh of the way along (sin(pi k / 7) /
// k^1.5), the higher partials decaying faster, with a little noise.
struct Strum {
    std::vector<int> notes;
    std::vector<StrungString> strings;
    double seconds = 2.0;
    double noiseRms = 3.0;
    // Mains hum from the start: 50 Hz and its harmonics up to the sixth,
    // this loud at 50 Hz (falling to 0.15 of it at 300 Hz).
    double hum = 0.0;
};

constexpr double Stiffness = 1e-4;

// The first partial each string sounds at: what the reading must give.
double firstPartial(int midi, double detune)
{
    return equalTempered(midi) * std::exp2(detune / 1200.0) * std::sqrt(1.0 + Stiffness);
}

std::vector<float> render(const Strum& strum)
{
    const auto total = static_cast<std::size_t>((StrumAt + strum.seconds) * Rate);
    std::vector<double> v(total, 0.0);
    for (std::size_t s = 0; s < strum.notes.size(); ++s) {
        const StrungString& string = strum.strings[s];
        if (!string.sounds)
            continue;
        const double f = equalTempered(strum.notes[s]) * std::exp2(string.detune / 1200.0);
        for (int k = 1; k * f < 0.48 * Rate; ++k) {
            const double hz = k * f * std::sqrt(1.0 + Stiffness * k * k);
            const double amplitude = 4000.0 * std::abs(std::sin(Pi * k / 7.0)) / std::pow(k, 1.5);
            const double decay = 1.5 + 0.8 * k;
            const double phase = 0.7 * k + 1.3 * static_cast<double>(s);
            const double onset = StrumAt + string.delay;
            for (auto n = static_cast<std::size_t>(std::ceil(onset * Rate)); n < total; ++n) {
                const double t = static_cast<double>(n) / Rate - onset;
                v[n] += amplitude * std::exp(-decay * t) * std::sin(2.0 * Pi * hz * t + phase);
            }
        }
    }
    const double humLevels[] = {1.0, 0.7, 0.5, 0.35, 0.25, 0.15};
    for (int k = 1; k <= 6 && strum.hum > 0.0; ++k)
        for (std::size_t n = 0; n < total; ++n)
            v[n] += strum.hum * humLevels[k - 1] * std::sin(2.0 * Pi * 50.0 * k * static_cast<double>(n) / Rate + 0.7 * k);
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, strum.noiseRms);
    std::vector<float> out(total);
    for (std::size_t n = 0; n < total; ++n)
        out[n] = static_cast<float>(std::round(v[n] + noise(random)));
    return out;
}

std::vector<double> references(const std::vector<int>& notes)
{
    std::vector<double> r;
    for (int midi : notes)
        r.push_back(equalTempered(midi));
    return r;
}

std::vector<StrumEstimate> readAll(StrumReading& reading, const std::vector<float>& samples, std::size_t chunk)
{
    std::vector<StrumEstimate> out;
    for (std::size_t at = 0; at < samples.size(); at += chunk)
        reading.feed(samples.data() + at, std::min(chunk, samples.size() - at), out);
    return out;
}

// Of every reading of a sounding string: its own first partial, and one
// that lies on a lower string's partial (B3 on E2's, E4 on E2's and A2's,
// D3 on D2's in Dropped D), which the joint fit tells apart only so far.
constexpr double OwnCents = 1.0;
constexpr double SharedCents = 3.0;

struct StrumCase {
    std::string name;
    Strum strum;
    std::vector<std::size_t> onLowerPartial;  // strings whose first partial lies on a lower string's
};

std::ostream& operator<<(std::ostream& os, const StrumCase& c) { return os << c.name; }

class StrumCases : public ::testing::TestWithParam<StrumCase> {};

// Every sounding string reads its own first partial in every hop from the
// first window on (within the case's tolerance), a string left out reads in
// none, and nothing reads before the strum.
TEST_P(StrumCases, EachStringReadsItsOwnFirstPartialAndNoneLeftOut)
{
    const StrumCase& c = GetParam();
    StrumReading reading(Rate, references(c.strum.notes));
    const auto samples = render(c.strum);
    const auto estimates = readAll(reading, samples, 300);
    ASSERT_EQ(estimates.size(), samples.size() / StrumReading::Hop);
    // Every sounding string reads from the first window on: it starts a
    // settling time after the strum's onset (the hop in which it falls).
    const double readFrom
        = StrumAt
          + static_cast<double>(StrumReading::Settle + StrumReading::FirstWindow + StrumReading::Hop) / Rate;
    const double readUntil = StrumAt + 1.0;
    for (std::size_t s = 0; s < c.strum.notes.size(); ++s) {
        const StrungString& string = c.strum.strings[s];
        const double truth = firstPartial(c.strum.notes[s], string.detune);
        int reads = 0;
        int expected = 0;
        for (const auto& e : estimates) {
            ASSERT_EQ(e.strings.size(), c.strum.notes.size());
            const auto& r = e.strings[s];
            if (e.time <= StrumAt) {
                EXPECT_FALSE(r.has_value()) << "before the strum, string " << s << " at " << e.time;
                continue;
            }
            if (!string.sounds) {
                EXPECT_FALSE(r.has_value()) << "string " << s << " left out reads " << r->frequency << " Hz at "
                                            << e.time;
                continue;
            }
            if (r) {
                ++reads;
                const bool shared = std::find(c.onLowerPartial.begin(), c.onLowerPartial.end(), s)
                                    != c.onLowerPartial.end();
                EXPECT_NEAR(cents(r->frequency, truth), 0.0, shared ? SharedCents : OwnCents)
                    << "string " << s << " at " << e.time;
                EXPECT_GT(r->confidence, 0.0);
                EXPECT_LE(r->confidence, 1.0);
            }
            if (e.time >= readFrom && e.time <= readUntil) {
                ++expected;
                EXPECT_TRUE(r.has_value()) << "string " << s << " has no reading at " << e.time;
            }
        }
        if (string.sounds) {
            EXPECT_GE(reads, expected) << "string " << s;
        }
    }
}

const StrungString Out{0.0, 0.0, false};

INSTANTIATE_TEST_SUITE_P(
    Strums, StrumCases,
    ::testing::Values(
        StrumCase{"StandardInTuneAtOnce", {Standard, {{}, {}, {}, {}, {}, {}}}, {4, 5}},
        StrumCase{"StandardDetunedDownward",
                  {Standard,
                   {{12.0, 0.0}, {-20.0, 0.02}, {7.0, 0.04}, {-3.0, 0.06}, {25.0, 0.08}, {-8.0, 0.10}}},
                  {4, 5}},
        StrumCase{"StandardDetunedUpward",
                  {Standard,
                   {{-28.0, 0.125}, {9.0, 0.10}, {-14.0, 0.075}, {21.0, 0.05}, {-6.0, 0.025}, {29.0, 0.0}}},
                  {4, 5}},
        // B3 lies on E2's third partial and E4 on its fourth: left out,
        // what is there is E2's; D3 and G3 have partials of their own.
        StrumCase{"StandardB3AndE4LeftOut",
                  {Standard, {{5.0, 0.0}, {-10.0, 0.02}, {18.0, 0.04}, {-22.0, 0.06}, Out, Out}},
                  {4, 5}},
        StrumCase{"StandardD3LeftOut",
                  {Standard, {{-8.0, 0.0}, {14.0, 0.02}, Out, {3.0, 0.04}, {-17.0, 0.06}, {11.0, 0.08}}},
                  {4, 5}},
        // D3 is D2's second partial: left out, D2's octave is there.
        StrumCase{"DroppedDD3LeftOut",
                  {DroppedD, {{10.0, 0.0}, {-5.0, 0.02}, Out, {24.0, 0.04}, {-12.0, 0.06}, {14.0, 0.08}}},
                  {2, 4, 5}},
        // D3 and G3 left out lie 38 c under and 35 c over the hum's third
        // and fourth harmonics (150 and 200 Hz), which sounded before the
        // strum: the hum is no string. (Read while the strings stand well
        // above the hum: under it, its lobes pull them.)
        StrumCase{"StandardInHumD3AndG3LeftOut",
                  {Standard, {{6.0, 0.0}, {-12.0, 0.02}, Out, Out, {9.0, 0.04}, {-4.0, 0.06}}, 1.5, 3.0, 120.0},
                  {4, 5}},
        // E4 left out where E2's fourth and A2's third partial merge into
        // one peak on it, twice as loud as either.
        StrumCase{"StandardE4LeftOutOnTwoMergedPartials",
                  {Standard, {{0.0, 0.0}, {-2.0, 0.02}, {5.0, 0.04}, {-7.0, 0.06}, {11.0, 0.08}, Out}},
                  {4, 5}},
        StrumCase{"DroppedDAll",
                  {DroppedD,
                   {{-19.0, 0.0}, {6.0, 0.025}, {27.0, 0.05}, {-9.0, 0.075}, {15.0, 0.1}, {-25.0, 0.125}}},
                  {2, 4, 5}}),
    [](const ::testing::TestParamInfo<StrumCase>& param) { return param.param.name; });

// Silence and noise alone hold no strum and read no string.
TEST(StrumReading, SilenceAndNoiseReadNothing)
{
    StrumReading reading(Rate, references(Standard));
    std::vector<float> quiet(8192, 0.0f);
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 400.0);
    std::vector<float> hiss(8192);
    for (auto& v : hiss)
        v = static_cast<float>(noise(random));
    for (const auto* block : {&quiet, &hiss}) {
        reading.reset();
        for (const auto& e : readAll(reading, *block, 128)) {
            for (const auto& r : e.strings)
                EXPECT_FALSE(r.has_value()) << "at " << e.time;
        }
    }
}

// Fed in any amounts, as floats or 16-bit words, the same estimates; the
// time runs from the first sample fed and starts afresh after a reset.
TEST(StrumReading, SameEstimatesInAnyAmountsAndAfterReset)
{
    Strum strum{Standard, {{3.0, 0.0}, {-4.0, 0.01}, {6.0, 0.02}, {-7.0, 0.03}, {8.0, 0.04}, {-9.0, 0.05}}};
    strum.seconds = 1.0;
    const auto samples = render(strum);
    StrumReading reading(Rate, references(Standard));
    const auto whole = readAll(reading, samples, samples.size());
    reading.reset();
    const auto pieces = readAll(reading, samples, 77);
    reading.reset();
    std::vector<std::int16_t> words(samples.begin(), samples.end());
    std::vector<StrumEstimate> fromWords;
    reading.feed(words.data(), words.size(), fromWords);
    ASSERT_EQ(whole.size(), pieces.size());
    ASSERT_EQ(whole.size(), fromWords.size());
    int readings = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_DOUBLE_EQ(whole[i].time, static_cast<double>((i + 1) * StrumReading::Hop) / Rate);
        for (const StrumEstimate* other : std::vector<const StrumEstimate*>{&pieces[i], &fromWords[i]}) {
            EXPECT_EQ(whole[i].time, other->time);
            EXPECT_EQ(whole[i].onset, other->onset);
            EXPECT_EQ(whole[i].windowSeconds, other->windowSeconds);
            for (std::size_t s = 0; s < Standard.size(); ++s) {
                ASSERT_EQ(whole[i].strings[s].has_value(), other->strings[s].has_value());
                if (whole[i].strings[s]) {
                    EXPECT_EQ(whole[i].strings[s]->frequency, other->strings[s]->frequency);
                }
            }
        }
        for (const auto& r : whole[i].strings) {
            if (r)
                ++readings;
        }
    }
    EXPECT_GT(readings, 0);
}

// References outside the band, none or too many strings, a negative least
// level and samples that are not numbers are refused.
TEST(StrumReading, RefusesWhatItCannotRead)
{
    const std::vector<std::vector<double>> bad{{}, {20.0, 110.0}, {110.0, 1900.0}, std::vector<double>(13, 110.0)};
    for (const auto& references : bad)
        EXPECT_THROW(StrumReading(Rate, references), std::invalid_argument);
    StrumReading reading(Rate, {82.41, 110.0});
    EXPECT_THROW(reading.setLeastLevel(-1.0), std::invalid_argument);
    std::vector<StrumEstimate> out;
    const float notANumber[] = {0.0f, std::nanf("")};
    EXPECT_THROW(reading.feed(notANumber, 2, out), std::invalid_argument);
    EXPECT_THROW(reading.feed(static_cast<const float*>(nullptr), 4, out), std::invalid_argument);
}

} // namespace
} // namespace korvelo
