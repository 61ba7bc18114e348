// SPDX-License-Identifier: GPL-3.0-or-later
// The stage view's strum policy: which readings the strings' cards show in
// tuning, strum and chromatic mode, from estimates made by hand and from a
// strum rendered as stiff strings. The expected cents are worked out here
// (1200 log2(f / (A4 2^((n-69)/12)))), not by the model.

#include "core/stage/strummodel.h"
#include "core/stage/stagenotes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace korvelo::stage {
namespace {

constexpr double Rate = 4096.0;
constexpr double Hop = 128.0 / Rate;
const std::vector<int> Standard{40, 45, 50, 55, 59, 64};   // E2 A2 D3 G3 B3 E4

double equalTempered(int midi, double a4 = 440.0) { return a4 * std::exp2((midi - 69) / 12.0); }

StageSettings settingsFor(Mode mode, int tenths = ReferenceDefaultTenths)
{
    return {mode, {"Normal", Standard}, std::nullopt, tenths, DefaultInTuneBand};
}

// One hop's estimate: the strings (by index) read at those cents off their
// notes at 440 Hz.
struct Read {
    std::size_t string;
    double cents;
};
StrumEstimate hop(int number, bool onset, std::vector<Read> reads, bool sounding = true)
{
    StrumEstimate e;
    e.time = number * Hop;
    e.onset = onset;
    e.sounding = sounding;
    e.strings.assign(Standard.size(), std::nullopt);
    for (const Read& r : reads)
        e.strings[r.string] = StrumString{equalTempered(Standard[r.string]) * std::exp2(r.cents / 1200.0), 0.5};
    return e;
}

std::vector<StringState> unread()
{
    std::vector<StringState> s;
    for (int note : Standard)
        s.push_back({note, false, 0.0, 0.0});
    return s;
}

struct PolicyCase {
    std::string name;
    Mode mode;
    std::vector<StrumEstimate> hops;
    std::vector<std::optional<double>> cents;  // what each card shows; nothing: no strum reading
    bool strumming;
};

// Which strings fill their cards from the strum reading, and with what.
TEST(StrumModel, WhichStringsTheCardsShow)
{
    const std::vector<PolicyCase> cases = {
        {"three strings at once are a strum", Mode::Tuning,
         {hop(0, true, {}), hop(1, false, {{0, 4.0}, {1, -7.0}, {2, 12.0}})},
         {4.0, -7.0, 12.0, std::nullopt, std::nullopt, std::nullopt}, true},
        {"held back until the third string reads", Mode::Tuning,
         {hop(0, true, {}), hop(1, false, {{0, 4.0}, {1, -7.0}}), hop(2, false, {{0, 5.0}, {1, -6.0}, {3, 2.0}})},
         {5.0, -6.0, std::nullopt, 2.0, std::nullopt, std::nullopt}, true},
        {"two strings are no strum", Mode::Tuning,
         {hop(0, true, {}), hop(1, false, {{0, 4.0}, {5, -3.0}}), hop(2, false, {{0, 4.0}, {5, -3.0}})},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, false},
        // Two hops are 62.5 ms: the third string starts too late.
        {"strings starting more than 60 ms apart", Mode::Tuning,
         {hop(0, true, {}), hop(1, false, {{0, 1.0}}), hop(2, false, {{0, 1.0}, {1, 2.0}}),
          hop(3, false, {{0, 1.0}, {1, 2.0}, {2, 3.0}}), hop(4, false, {{0, 1.0}, {1, 2.0}, {2, 3.0}})},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, false},
        {"within 60 ms", Mode::Tuning,
         {hop(0, true, {}), hop(1, false, {{0, 1.0}}), hop(2, false, {{0, 1.0}, {1, 2.0}, {2, 3.0}})},
         {1.0, 2.0, 3.0, std::nullopt, std::nullopt, std::nullopt}, true},
        // A new onset starts the count afresh: one string before it and two
        // after it are no strum.
        {"an onset between them", Mode::Tuning,
         {hop(0, true, {}), hop(1, false, {{0, 1.0}}), hop(2, true, {{1, 2.0}, {2, 3.0}})},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, false},
        {"a strum's cards stay after the next onset", Mode::Tuning,
         {hop(0, true, {}), hop(1, false, {{0, 4.0}, {1, -7.0}, {2, 12.0}}), hop(9, true, {}),
          hop(10, false, {{4, 20.0}})},
         {4.0, -7.0, 12.0, std::nullopt, std::nullopt, std::nullopt}, false},
        {"nothing from a hop without a strum", Mode::Tuning,
         {hop(0, true, {}), hop(1, false, {{0, 4.0}, {1, -7.0}, {2, 12.0}}, false)},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, false},
        {"strum mode: a single string", Mode::Strum,
         {hop(0, true, {}), hop(1, false, {{3, -15.0}})},
         {std::nullopt, std::nullopt, std::nullopt, -15.0, std::nullopt, std::nullopt}, false},
        {"chromatic mode reads no strum", Mode::Chromatic,
         {hop(0, true, {}), hop(1, false, {{0, 4.0}, {1, -7.0}, {2, 12.0}})},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, false},
    };
    for (const PolicyCase& c : cases) {
        SCOPED_TRACE(c.name);
        StrumModel model;
        model.configure(settingsFor(c.mode));
        EXPECT_EQ(model.active(), c.mode != Mode::Chromatic);
        for (const StrumEstimate& e : c.hops)
            model.apply(e);
        EXPECT_EQ(model.strumming(), c.strumming);
        const auto cards = model.cards(unread());
        ASSERT_EQ(cards.size(), Standard.size());
        for (std::size_t s = 0; s < cards.size(); ++s) {
            SCOPED_TRACE("string " + std::to_string(s + 1));
            EXPECT_EQ(cards[s].note, Standard[s]);
            ASSERT_EQ(cards[s].read, c.cents[s].has_value());
            if (c.cents[s]) {
                EXPECT_NEAR(cards[s].cents, *c.cents[s], 1e-9);
            }
        }
    }
}

// Tuning mode: the single-note model's reading of a string shows where no
// strum holds the card; what it read while a strum rang (one note of the
// chord) does not; after the strum a newer reading of either shows.
TEST(StrumModel, SingleNoteReadingsBesideTheStrum)
{
    StrumModel model;
    model.configure(settingsFor(Mode::Tuning));
    std::vector<StringState> single = unread();
    single[4] = {Standard[4], true, -30.0, 0.5 * Hop};   // B3 plucked alone before
    model.apply(hop(2, true, {}));
    model.apply(hop(3, false, {{0, 4.0}, {1, -7.0}, {2, 12.0}}));
    single[0] = {Standard[0], true, 40.0, 3 * Hop};      // the chord's E2, as one note
    single[5] = {Standard[5], true, 9.0, 4 * Hop};       // ... or a partial of it
    auto cards = model.cards(single);
    EXPECT_NEAR(cards[0].cents, 4.0, 1e-9);
    EXPECT_TRUE(cards[4].read);
    EXPECT_EQ(cards[4].cents, -30.0);
    EXPECT_FALSE(cards[5].read);

    // A string plucked alone after it: the single reading, newer, shows.
    model.apply(hop(40, true, {}));
    single[1] = {Standard[1], true, -2.0, 41 * Hop};
    cards = model.cards(single);
    EXPECT_EQ(cards[1].cents, -2.0);
    EXPECT_NEAR(cards[0].cents, 4.0, 1e-9);
    EXPECT_FALSE(cards[5].read);

    // Strum mode shows the strum reading's alone.
    StrumModel strumOnly;
    strumOnly.configure(settingsFor(Mode::Strum));
    for (const StringState& s : strumOnly.cards(single))
        EXPECT_FALSE(s.read);
    // Chromatic mode shows the single-note model's as they are.
    StrumModel chromatic;
    chromatic.configure(settingsFor(Mode::Chromatic));
    const auto same = chromatic.cards(single);
    for (std::size_t s = 0; s < single.size(); ++s)
        EXPECT_EQ(same[s].read, single[s].read);
}

// Stiff strings (B = 1e-4) plucked a seventh of the way along, decaying,
// struck 15 ms apart from low to high, with a little noise; a string with
// a null detuning is left out.
std::vector<std::int16_t> renderStrum(const std::vector<std::optional<double>>& detunes, double a4, double seconds)
{
    const double lead = 0.3;
    const auto total = static_cast<std::size_t>((lead + seconds) * Rate);
    std::vector<double> v(total, 0.0);
    for (std::size_t s = 0; s < Standard.size(); ++s) {
        if (!detunes[s])
            continue;
        const double f = equalTempered(Standard[s], a4) * std::exp2(*detunes[s] / 1200.0);
        const double onset = lead + 0.015 * static_cast<double>(s);
        for (int k = 1; k * f < 0.48 * Rate; ++k) {
            const double hz = k * f * std::sqrt(1.0 + 1e-4 * k * k);
            const double amplitude = 3000.0 * std::abs(std::sin(std::numbers::pi * k / 7.0)) / std::pow(k, 1.5);
            for (auto n = static_cast<std::size_t>(std::ceil(onset * Rate)); n < total; ++n) {
                const double t = static_cast<double>(n) / Rate - onset;
                v[n] += amplitude * std::exp(-(1.5 + 0.8 * k) * t) * std::sin(2.0 * std::numbers::pi * hz * t + 0.7 * k);
            }
        }
    }
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 3.0);
    std::vector<std::int16_t> out(total);
    for (std::size_t n = 0; n < total; ++n)
        out[n] = static_cast<std::int16_t>(std::lround(v[n] + noise(random)));
    return out;
}

// From the input: every sounding string's card reads its detuning against
// the tuning at the reference (within a cent where its first partial is
// its own, three where it lies on a lower string's partial: B3 and E4),
// a string left out reads nothing, and a string struck alone is no strum.
TEST(StrumModel, CardsFromAStrumOfTheInput)
{
    struct Row {
        std::string name;
        int tenths;
        std::vector<std::optional<double>> detunes;
    };
    const std::vector<Row> rows = {
        {"all six at 440", 4400, {12.0, -20.0, 7.0, -3.0, 25.0, -8.0}},
        {"D3 left out at 442", 4420, {-8.0, 14.0, std::nullopt, 3.0, -17.0, 11.0}},
    };
    const double stiff = 1200.0 * std::log2(std::sqrt(1.0 + 1e-4));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        StrumModel model;
        model.configure(settingsFor(Mode::Tuning, r.tenths));
        const auto samples = renderStrum(r.detunes, r.tenths / 10.0, 1.2);
        for (std::size_t at = 0; at < samples.size(); at += 256)
            model.feed(samples.data() + at, std::min<std::size_t>(256, samples.size() - at));
        EXPECT_TRUE(model.strumming());
        const auto cards = model.cards(unread());
        for (std::size_t s = 0; s < Standard.size(); ++s) {
            SCOPED_TRACE("string " + std::to_string(s + 1));
            ASSERT_EQ(cards[s].read, r.detunes[s].has_value());
            if (r.detunes[s]) {
                EXPECT_NEAR(cards[s].cents, *r.detunes[s] + stiff, s >= 4 ? 3.0 : 1.0);
            }
        }
    }

    StrumModel alone;
    alone.configure(settingsFor(Mode::Tuning));
    const auto a2 = renderStrum({std::nullopt, 5.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                                440.0, 1.2);
    alone.feed(a2.data(), a2.size());
    EXPECT_FALSE(alone.strumming());
    for (const StringState& s : alone.cards(unread()))
        EXPECT_FALSE(s.read);
}

// A new configuration (another tuning) keeps the clock: a card's time is
// on the input's clock from the first sample the model was fed.
TEST(StrumModel, TheClockGoesOnAcrossSettings)
{
    StrumModel model;
    const std::vector<std::int16_t> silence(4096, 0);
    model.feed(silence.data(), silence.size());
    model.configure(settingsFor(Mode::Strum));
    model.apply(hop(0, true, {}));
    model.apply(hop(1, false, {{2, 1.0}}));
    const auto cards = model.cards(unread());
    ASSERT_TRUE(cards[2].read);
    EXPECT_DOUBLE_EQ(cards[2].time, 1.0 + Hop);
}

// Strings the strum reading's band cannot hold are left to the single-note
// reading; the others still read.
TEST(StrumModel, StringsOutsideTheBandAreNotRead)
{
    StrumModel model;
    model.configure({Mode::Strum, {"Wide", {12, 40, 100}}, std::nullopt, ReferenceDefaultTenths, DefaultInTuneBand});
    ASSERT_TRUE(model.active());
    EXPECT_EQ(model.readStrings(), std::vector<int>{1});
    model.configure({Mode::Strum, {"Low", {12}}, std::nullopt, ReferenceDefaultTenths, DefaultInTuneBand});
    EXPECT_FALSE(model.active());
}

// The scene's state carries the strum's cards with their ages on the
// stage model's clock, and in strum mode the scene draws the cards.
TEST(StrumModel, TheSceneShowsTheStrumsCards)
{
    StageModel stage;
    stage.configure(settingsFor(Mode::Strum));
    StrumModel strum;
    strum.configure(settingsFor(Mode::Strum));
    strum.apply(hop(0, true, {}));
    strum.apply(hop(3, false, {{1, -6.0}, {4, 8.0}}));
    ContinuousEstimate later;
    later.time = 20 * Hop;
    later.sounding = false;
    stage.apply(later);
    const SceneState state = strumSceneState(stage, strum, 0.0);
    ASSERT_EQ(state.strings.size(), Standard.size());
    ASSERT_EQ(state.ages.size(), Standard.size());
    for (std::size_t s = 0; s < Standard.size(); ++s) {
        SCOPED_TRACE("string " + std::to_string(s + 1));
        const bool read = s == 1 || s == 4;
        EXPECT_EQ(state.strings[s].read, read);
        ASSERT_EQ(state.ages[s].has_value(), read);
        if (read) {
            EXPECT_NEAR(*state.ages[s], 17 * Hop, 1e-12);
        }
    }
    EXPECT_NEAR(state.strings[1].cents, -6.0, 1e-9);
    SceneInput in;
    in.width = 1000;
    in.height = 700;
    EXPECT_EQ(buildScene(state, in).cards.size(), Standard.size());
}

} // namespace
} // namespace korvelo::stage
