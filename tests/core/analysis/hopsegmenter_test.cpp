// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/analysis/hopsegmenter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvelo {
namespace {

constexpr std::size_t Hop = HopSegmenter::Hop;

// One hop alternating between centre - a and centre + a: its RMS about its
// mean is a whatever the centre.
std::vector<float> square(double centre, double a)
{
    std::vector<float> hop(Hop);
    for (std::size_t i = 0; i < Hop; ++i)
        hop[i] = static_cast<float>(centre + (i % 2 == 0 ? a : -a));
    return hop;
}

std::vector<HopLevels> feedHops(HopSegmenter& hops, const std::vector<std::vector<float>>& each)
{
    std::vector<HopLevels> out;
    for (const auto& hop : each)
        hops.feed(hop.data(), hop.size(), [&] { out.push_back(hops.levels()); });
    return out;
}

TEST(HopSegmenter, LevelIsTheRmsAboutTheHopsMean)
{
    HopSegmenter hops(4 * Hop, "SomeReading");
    const auto out = feedHops(hops, {square(32768.0, 100.0), square(-5.0, 7.5), square(0.0, 0.0)});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_DOUBLE_EQ(out[0].level, 100.0);
    EXPECT_DOUBLE_EQ(out[0].mean, 32768.0);
    EXPECT_DOUBLE_EQ(out[1].level, 7.5);
    EXPECT_DOUBLE_EQ(out[1].mean, -5.0);
    EXPECT_DOUBLE_EQ(out[1].previousMean, 32768.0);
    EXPECT_DOUBLE_EQ(out[2].level, 0.0);
}

// The onset rule over the two hops before: levels fed in turn, whether the
// last is an onset.
struct OnsetCase {
    const char* name;
    std::vector<double> levels;
    double leastLevel;
    bool onset;
};

class HopOnset : public testing::TestWithParam<OnsetCase> {};

TEST_P(HopOnset, LastHop)
{
    const OnsetCase& c = GetParam();
    HopSegmenter hops(2 * Hop, "SomeReading");
    hops.setLeastLevel(c.leastLevel);
    std::vector<std::vector<float>> each;
    for (double a : c.levels)
        each.push_back(square(1000.0, a));
    const auto out = feedHops(hops, each);
    ASSERT_EQ(out.size(), c.levels.size());
    EXPECT_EQ(out.back().onset, c.onset);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HopOnset,
    testing::Values(OnsetCase{"FromSilence", {0.0, 0.0, 50.0}, 30.0, true},
                    OnsetCase{"UnderTheLeastLevel", {0.0, 0.0, 29.0}, 30.0, false},
                    OnsetCase{"ThreeTimesIsNotEnough", {0.0, 100.0, 300.0}, 30.0, false},
                    OnsetCase{"JustOverThreeTimes", {0.0, 100.0, 301.0}, 30.0, true},
                    // the hop two before counts as well as the one before
                    OnsetCase{"TwoHopsBackIsLouder", {400.0, 10.0, 300.0}, 30.0, false},
                    OnsetCase{"ThreeHopsBackIsForgotten", {400.0, 10.0, 10.0, 300.0}, 30.0, true},
                    OnsetCase{"NoLeastLevel", {0.0, 0.0, 1.0}, 0.0, true},
                    OnsetCase{"TheVeryFirstHop", {50.0}, 30.0, true}),
    [](const testing::TestParamInfo<OnsetCase>& p) { return std::string(p.param.name); });

TEST(HopSegmenter, HistoryHoldsTheLastSamplesOldestFirstInWholeHops)
{
    HopSegmenter hops(2 * Hop, "SomeReading");
    std::vector<std::int16_t> samples(3 * Hop + 5);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(i);
    int completed = 0;
    // In odd pieces: a hop completes wherever its last sample falls.
    for (std::size_t at = 0; at < samples.size(); at += 7)
        hops.feed(samples.data() + at, std::min<std::size_t>(7, samples.size() - at), [&] { ++completed; });
    EXPECT_EQ(completed, 3);
    EXPECT_EQ(hops.fed(), 3 * Hop);
    ASSERT_EQ(hops.history().size(), 2 * Hop);
    for (std::size_t i = 0; i < 2 * Hop; ++i)
        ASSERT_EQ(hops.history()[i], static_cast<float>(Hop + i)) << i;

    hops.reset();
    EXPECT_EQ(hops.fed(), 0u);
    for (float v : hops.history())
        ASSERT_EQ(v, 0.0f);
    // The five samples left over before the reset are gone too.
    const auto out = feedHops(hops, {square(0.0, 50.0)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_DOUBLE_EQ(out[0].level, 50.0);
    EXPECT_TRUE(out[0].onset);  // the levels before the reset are forgotten
}

TEST(HopSegmenter, RefusesBadInputNamingTheReader)
{
    for (std::size_t history : {std::size_t{0}, Hop - 1, Hop + 1, 3 * Hop / 2})
        EXPECT_THROW((HopSegmenter{history, "SomeReading"}), std::invalid_argument) << history;

    HopSegmenter hops(Hop, "SomeReading");
    int completed = 0;
    const auto count = [&] { ++completed; };
    try {
        hops.feed(static_cast<const float*>(nullptr), 3, count);
        ADD_FAILURE() << "no samples taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "SomeReading: no samples");
    }
    // A hop, then a sample that is not a number: the hop stays fed.
    std::vector<float> samples = square(0.0, 10.0);
    samples.push_back(std::numeric_limits<float>::quiet_NaN());
    try {
        hops.feed(samples.data(), samples.size(), count);
        ADD_FAILURE() << "a NaN taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "SomeReading: a sample that is not a number");
    }
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(hops.fed(), Hop);
    try {
        hops.setLeastLevel(-1.0);
        ADD_FAILURE() << "a negative least level taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "SomeReading: the least level must not be negative");
    }
    // Nothing at all is no fault.
    hops.feed(static_cast<const std::int16_t*>(nullptr), 0, count);
    EXPECT_EQ(completed, 1);
}

} // namespace
} // namespace korvelo
