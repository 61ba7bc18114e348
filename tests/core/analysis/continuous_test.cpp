// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/analysis/continuous.h"
#include "core/classic/precisereading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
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
            EXPECT_FALSE(r.hasEstimate);
            continue;
        }
        if (r.hasEstimate && first < 0.0)
            first = sinceOnset;
        if (sinceOnset >= 0.2 && sinceOnset <= 1.5) {
            ASSERT_TRUE(r.hasEstimate);
            EXPECT_NEAR(cents(r.frequency, c.note.hz), 0.0, c.settledCents);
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
        EXPECT_FALSE(r.hasEstimate) << r.time << " s: " << r.frequency << " Hz";
    ContinuousReading wide(Rate, instrumentRange());
    int estimates = 0;
    for (const auto& r : readAll(wide, samples, 128)) {
        if (r.hasEstimate) {
            ++estimates;
            EXPECT_NEAR(cents(r.frequency, 110.0), 0.0, 1.0) << r.time;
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
            EXPECT_FALSE(r.hasEstimate) << r.time;
        }
        if (r.time < 0.2) {
            EXPECT_EQ(r.windowSeconds, 0.0);
        }
        during += r.hasEstimate ? 1 : 0;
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
        EXPECT_EQ(a[i].hasEstimate, b[i].hasEstimate);
        EXPECT_EQ(a[i].frequency, b[i].frequency);
        EXPECT_EQ(a[i].time, b[i].time);
    }
}

TEST(ContinuousReadingArguments, BadInputIsRefused)
{
    ContinuousReading reading(Rate, instrumentRange());
    std::vector<ContinuousEstimate> out;
    EXPECT_THROW(reading.selectRange(0.0, 100.0), std::invalid_argument);
    EXPECT_THROW(reading.selectRange(200.0, 100.0), std::invalid_argument);
    EXPECT_THROW(reading.selectRange(100.0, 2048.0), std::invalid_argument);
    EXPECT_THROW(reading.setLeastLevel(-1.0), std::invalid_argument);
    EXPECT_THROW(reading.feed(nullptr, 10, out), std::invalid_argument);
    const float bad[2] = {1.0f, std::nanf("")};
    EXPECT_THROW(reading.feed(bad, 2, out), std::invalid_argument);
}

} // namespace
} // namespace korvelo
