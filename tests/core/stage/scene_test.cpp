// SPDX-License-Identifier: GPL-3.0-or-later
// The stage view's scene: at every size the two windows are drawn at,
// nothing leaves the client area or lies over another part, every text fits
// its box by the conservative width rule, the pointer stands at the cents'
// place on the bar, the cards tell their states apart by colour and shape,
// and the colours keep a 3:1 contrast in the light and the dark palette.
// The contrast is worked out here by the web's accessibility formula, apart
// from the code.

#include "core/stage/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace korvelo::stage {
namespace {

// ---- what a scene is made from -------------------------------------------

const Tuning& guitarStandard() { return instrumentById("guitar")->tunings.front(); }

// Base state for the tests: guitar strings from low to high, so index 0 is note 40 and index 1 is
// note 45, all unread. The ages run parallel to the strings, one slot each, empty for a string
// without a reading. A test that replaces the strings must resize the ages with them.
SceneState tuningState()
{
    SceneState s;
    s.settings.mode = Mode::Tuning;
    s.settings.tuning = guitarStandard();
    for (int note : s.settings.tuning.notes)
        s.strings.push_back({note, false, 0.0, 0.0});
    s.ages.assign(s.strings.size(), std::nullopt);
    return s;
}

// A live reading of `cents` against the A string (A2, 110 Hz).
SceneState readingA2(double cents, bool live = true)
{
    // Starting from the unread state leaves the other five strings unread, so a test sees just one
    // card with a reading unless it adds more.
    SceneState s = tuningState();
    StageDisplay& d = s.display;
    d.hasReading = true;
    d.live = live;
    d.midi = 45;
    d.cents = cents;
    // A cent is 1/1200 of an octave, so the pitch is 110 times 2 to the power cents/1200: -7.85
    // cents gives about 109.50 Hz.
    d.frequency = 110.0 * std::exp2(cents / 1200.0);
    // The rounded cents decide, as they are what the user reads: with a band of one cent, 1.04
    // rounds to 1.0 and is in tune, while 1.06 rounds to 1.1 and is not.
    d.inTune = std::abs(roundCents(cents)) <= s.settings.inTuneBand;
    d.string = 1;
    d.played = 45;
    d.playedCents = cents;
    // The big reading comes from the display and the cards from the strings, so the same cents are
    // stored in both. Tests that change just one of them can tell which part of the scene depends
    // on which.
    s.strings[1] = {45, true, cents, 1.0};
    s.ages[1] = 0.5;
    return s;
}

SceneInput input(double w, double h, double scale = 1.0, double textSize = 1.0, bool dark = false)
{
    // Fields not set here, such as the level bar, the desktop's colours, the words and the note
    // names, keep their defaults; tests that need them set them on the result.
    SceneInput in;
    in.width = w;
    in.height = h;
    in.scale = scale;
    in.textSize = textSize;
    in.dark = dark;
    return in;
}

// ---- the contrast, by the formula -----------------------------------------

double channel(int v)
{
    // Brings a channel from 0..255 to 0..1 and undoes its gamma, with a straight line for the
    // darkest values and a power curve above. For example 0x77 is 0.467, which becomes about
    // 0.184.
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double contrast(Rgba a, Rgba b)
{
    auto lum = [](Rgba c) { return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b); };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(SceneColours, ContrastRatioIsTheAccessibilityFormula)
{
    // Pairs whose ratios are published with the guidelines' examples.
    const struct {
        // The greys 0x76 and 0x77 lie on either side of 4.5:1 against white, so a small slip in
        // the formula shows. Pure red and pure blue each test one channel's weight: blue on black
        // is (0.0722 + 0.05) / 0.05 = 2.44.
        Rgba a, b;
        double ratio;
    } rows[] = {
        {{0, 0, 0, 255}, {255, 255, 255, 255}, 21.0},
        {{255, 255, 255, 255}, {255, 255, 255, 255}, 1.0},
        {{0x76, 0x76, 0x76, 255}, {255, 255, 255, 255}, 4.54},
        {{0x77, 0x77, 0x77, 255}, {255, 255, 255, 255}, 4.48},
        {{255, 0, 0, 255}, {255, 255, 255, 255}, 4.0},
        {{0, 0, 255, 255}, {0, 0, 0, 255}, 2.44},
    };
    for (const auto& r : rows) {
        // The table's ratios are rounded to two decimals, hence the tolerance. The code and the
        // test's own formula must both meet it, since the later tests judge the scene by the
        // test's formula.
        EXPECT_NEAR(contrastRatio(r.a, r.b), r.ratio, 0.01);
        EXPECT_NEAR(contrastRatio(r.b, r.a), r.ratio, 0.01) << "the order does not matter";
        EXPECT_NEAR(contrast(r.a, r.b), r.ratio, 0.01) << "the test's own formula";
    }
}

TEST(SceneColours, MeaningfulColoursKeepThreeToOneInBothPalettes)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        struct Case {
            const char* what;
            SceneState state;
        };
        // The same cents as the "flat" case but no longer live, so a held reading's colours must
        // keep the contrast as well.
        SceneState held = readingA2(-12.0, false);
        const std::vector<Case> cases = {
            {"flat", readingA2(-12.0)}, {"in tune", readingA2(0.3)}, {"sharp", readingA2(20.0)},
            {"held", held},             {"past the end", readingA2(70.0)},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // A copy, because the cases are const. Strings 0, 2 and 3 become flat, in tune and
            // sharp, string 1 keeps the case's own reading, and 4 and 5 stay unread.
            SceneState st = c.state;
            // Every state on the cards at once.
            st.strings[0] = {40, true, -8.0, 0.0};
            st.strings[2] = {50, true, 0.4, 0.0};
            st.strings[3] = {55, true, 9.0, 0.0};
            const Scene s = buildScene(st, input(1000, 700, 1.0, 1.0, dark));
            const Rgba bg = s.background;
            // Uses EXPECT, so one poor colour does not hide the others; the part's name and the
            // two traces tell which palette and case failed.
            auto check = [&](Rgba colour, Rgba against, const std::string& part) {
                EXPECT_GE(contrast(colour, against), 3.0) << part;
            };
            check(s.note.colour, bg, "note");
            check(s.cents.colour, bg, "cents");
            check(s.hz.colour, bg, "Hz");
            for (const SceneText& l : s.bar.labels)
                check(l.colour, bg, "label " + l.text);
            for (const SceneLine& t : s.bar.ticks)
                check(t.colour, bg, "tick");
            check(s.bar.axis.colour, bg, "axis");
            check(s.bar.band.frame, bg, "band's frame");
            // The fill has to stand out just while it is lit; the band's frame is checked in
            // either state.
            if (s.bar.bandLit)
                check(s.bar.band.fill, bg, "lit band");
            // All five cases have a reading less than a semitone away, so there is a pointer even
            // at 70 cents, where it stands at the end of the scale. The assertion must come first,
            // as the next line dereferences it.
            ASSERT_TRUE(s.bar.pointer);
            check(s.bar.pointer->colour, bg, "pointer");
            if (s.bar.offScale)
                check(s.bar.offScale->colour, bg, "off-scale mark");
            ASSERT_EQ(s.cards.size(), 6u);
            // Text and marks on a card are seen against the card's fill, which can differ from the
            // background. The frame of the current card is the part that must stand out from the
            // background.
            for (const SceneCard& card : s.cards) {
                check(card.note.colour, card.box.fill, "card note");
                check(card.reading.colour, card.box.fill, "card reading");
                if (card.mark)
                    check(card.mark->colour, card.box.fill, "card mark");
                if (card.current)
                    check(card.box.frame, bg, "the current card's frame");
            }
        }
    }
}

TEST(SceneColours, TheDesktopsColoursWhereTheyKeepTheContrast)
{
    const struct {
        const char* what;
        // In order: the window's colour, the text's and the base colour. The checks below expect
        // them as the scene's background, its ink and the strobe band's fill.
        SceneColours desktop;
        // Grey on grey has a ratio of about 1.3:1 and the blue pair about 3.2:1, so both texts
        // must be moved to reach 4.5:1.
        bool textKept;   // the desktop's text already keeps 4.5:1
    } rows[] = {
        {"light", {{240, 240, 240, 255}, {10, 10, 10, 255}, {255, 255, 255, 255}}, true},
        {"dark", {{30, 30, 34, 255}, {235, 235, 235, 255}, {20, 20, 22, 255}}, true},
        {"grey on grey", {{128, 128, 128, 255}, {150, 150, 150, 255}, {140, 140, 140, 255}}, false},
        {"blue", {{0, 40, 110, 255}, {90, 120, 200, 255}, {0, 30, 90, 255}}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        SceneInput in = input(1000, 700);
        in.desktop = r.desktop;
        SceneState st = readingA2(-12.0);
        // With string 1 flat from the reading, string 0 in tune and string 3 sharp, each coloured
        // card state is tried on the desktop's colours.
        st.strings[0] = {40, true, 0.2, 0.0};
        st.strings[3] = {55, true, 9.0, 0.0};
        const Scene s = buildScene(st, in);
        EXPECT_EQ(s.background, r.desktop.window);
        EXPECT_EQ(s.strobe.band.fill, r.desktop.base);
        // Checks both ways: a text colour that is good enough must come through unchanged, and one
        // that is not must have been changed.
        EXPECT_EQ(s.ink == r.desktop.text, r.textKept);
        EXPECT_GE(contrast(s.ink, s.background), 4.5);
        EXPECT_GE(contrast(s.note.colour, s.background), 3.0);
        EXPECT_GE(contrast(s.bar.pointer->colour, s.background), 3.0);
        EXPECT_GE(contrast(s.bar.band.frame, s.background), 3.0);
        for (const SceneCard& c : s.cards) {
            EXPECT_GE(contrast(c.reading.colour, c.box.fill), 3.0) << "card " << c.string;
            if (c.mark) {
                EXPECT_GE(contrast(c.mark->colour, c.box.fill), 3.0) << "card " << c.string;
            }
        }
    }
    // Moved no further than needed: a colour that keeps the ratio stays.
    EXPECT_EQ(withContrast({0, 0, 0, 255}, {255, 255, 255, 255}, 3.0), (Rgba{0, 0, 0, 255}));
    // Grey 200 on white is only about 1.7:1, so it has to move. The upper limit of 4.5 catches
    // code that jumps straight to black, which would give 21:1.
    const Rgba moved = withContrast({200, 200, 200, 255}, {255, 255, 255, 255}, 3.0);
    EXPECT_GE(contrast(moved, {255, 255, 255, 255}), 3.0);
    EXPECT_LT(contrast(moved, {255, 255, 255, 255}), 4.5);
}

// ---- layout at every size ---------------------------------------------------

void expectFits(const SceneText& t, const RectF& within, const std::string& what)
{
    // Hidden or empty texts draw nothing, so their box and size may hold anything.
    if (!t.visible || t.text.empty())
        return;
    // Width is judged by the same estimate the layout uses, not by a real font, so the test needs
    // no font or screen. The small allowance takes up floating-point rounding.
    EXPECT_LE(textWidth(t.text, t.pixelSize), t.box.width + 1e-6) << what << " '" << t.text << "' is wider than its box";
    EXPECT_LE(t.pixelSize * LineHeightEm, t.box.height + 1e-6) << what << " '" << t.text << "' is taller than its box";
    EXPECT_GT(t.pixelSize, 0.0) << what;
    // The box must also lie inside the area it belongs to: the client for the big texts, the bar
    // for its labels, the card for a card's texts.
    EXPECT_TRUE(within.contains(t.box)) << what << " '" << t.text << "' leaves " << within.x << "," << within.y << " "
                                        << within.width << "x" << within.height;
}

// A rectangle with a name, so that a failed overlap check can say which two parts met.
struct Part {
    std::string name;
    RectF rect;
};

// The parts that must not lie over one another.
std::vector<Part> parts(const Scene& s)
{
    // The note, cents, Hz, bar and strobe are listed for every scene. Cards and the level are
    // added when the scene has them, so an absent level's rectangle is not tested. Card names
    // count from 1, while the string index counts from 0.
    std::vector<Part> p = {{"note", s.note.box}, {"cents", s.cents.box}, {"hz", s.hz.box},
                           {"bar", s.bar.rect},  {"strobe", s.strobe.band.rect}};
    for (const SceneCard& c : s.cards)
        p.push_back({"card " + std::to_string(c.string + 1), c.rect});
    if (s.level.visible)
        p.push_back({"level", s.level.track.rect});
    return p;
}

// A client area's width and height, before the scale is applied as a separate input.
struct Size {
    double w, h;
};

TEST(SceneLayout, NothingOverlapsLeavesTheClientOrOverflowsItsBox)
{
    // Besides ordinary windows there is a tall narrow one and a very wide low one, where a layout
    // that shares out only the width or only the height would break. With the scales, text sizes,
    // level bar and readings below this makes 576 scenes.
    const std::vector<Size> sizes = {{400, 300}, {775, 500}, {1000, 700}, {1900, 1000}, {300, 900}, {2560, 400}};
    const std::vector<double> scales = {1.0, 1.5, 2.0};
    const std::vector<double> textSizes = {1.0, LargeTextFactor};
    struct Reading {
        const char* what;
        SceneState state;
    };
    // The display says five semitones below, 45 - 5 = 40, which puts a long sentence where the
    // cents usually stand. The two cards get readings of four digits or more, the widest they have
    // to hold here.
    SceneState apart = readingA2(0.0);
    apart.display.semitonesApart = -5;
    apart.display.played = 40;
    apart.strings[1].cents = -499.9;  // the A string read five half notes low
    apart.strings[4].cents = 2400.0;  // the B string fixed, a note two octaves up
    apart.strings[4].read = true;
    SceneState chromatic = readingA2(-3.0);
    chromatic.settings.mode = Mode::Chromatic;
    // Twelve cards crowd the layout. Strings and ages are both rebuilt from the new tuning so that
    // their counts stay equal, and 3599 s is one second short of an hour.
    SceneState twelve = readingA2(4.0);
    twelve.settings.tuning = *parseUserTuning("Twelve", "E2 E3 A2 A3 D3 D4 G3 G4 B3 B3 E4 E4", nullptr);
    twelve.strings.clear();
    for (int n : twelve.settings.tuning.notes)
        twelve.strings.push_back({n, true, -33.3, 0.0});
    twelve.ages.assign(twelve.strings.size(), 3599.0);
    const std::vector<Reading> readings = {
        {"nothing read", tuningState()}, {"-49.9 c", readingA2(-49.9)},     {"in tune", readingA2(0.0)},
        {"+50 c", readingA2(50.0)},      {"past +50", readingA2(88.8)},     {"5 semitones below", apart},
        {"chromatic", chromatic},        {"twelve strings", twelve},
    };
    for (const Size& size : sizes)
        for (double scale : scales)
            for (double textSize : textSizes)
                for (const bool level : {false, true})
                    for (const Reading& r : readings) {
                        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " scale "
                                     + std::to_string(scale) + " text " + std::to_string(textSize) + " level "
                                     + std::to_string(level) + ": " + r.what);
                        SceneInput in = input(size.w, size.h, scale, textSize);
                        in.levelBar = level;
                        const Scene s = buildScene(r.state, in);
                        const std::vector<Part> all = parts(s);
                        // The inner loop starts after the outer one, so each pair is compared once
                        // and no part is compared with itself.
                        for (std::size_t i = 0; i < all.size(); ++i) {
                            EXPECT_TRUE(s.client.contains(all[i].rect)) << all[i].name << " leaves the client";
                            for (std::size_t j = i + 1; j < all.size(); ++j)
                                EXPECT_FALSE(all[i].rect.intersects(all[j].rect))
                                    << all[i].name << " lies over " << all[j].name;
                        }
                        expectFits(s.note, s.client, "note");
                        expectFits(s.cents, s.client, "cents");
                        expectFits(s.hz, s.client, "hz");
                        // One label every 10 cents from -50 to +50 makes eleven with both ends.
                        // The assertion also guards front() and back() below.
                        ASSERT_EQ(s.bar.labels.size(), 11u);
                        EXPECT_EQ(s.bar.labels.front().text, "-50");
                        EXPECT_EQ(s.bar.labels.back().text, "+50");
                        for (std::size_t i = 0; i < s.bar.labels.size(); ++i) {
                            expectFits(s.bar.labels[i], s.bar.rect, "label");
                            // The first label has no left neighbour. Comparing each with the one
                            // before it is enough while the labels run in order along the bar.
                            if (i > 0) {
                                EXPECT_FALSE(s.bar.labels[i].box.intersects(s.bar.labels[i - 1].box))
                                    << s.bar.labels[i].text << " lies over its neighbour";
                            }
                        }
                        for (const SceneLine& t : s.bar.ticks) {
                            EXPECT_TRUE(s.bar.rect.contains(t.from) && s.bar.rect.contains(t.to)) << "a tick";
                            // y grows downwards, so a smaller y means the tick starts above the
                            // axis or on it.
                            EXPECT_LE(t.from.y, s.bar.axisY) << "ticks stand on the axis";
                        }
                        // There is no pointer when nothing was read or the note is semitones away,
                        // and the off-scale mark is there just past the ends, so both are checked
                        // only if present.
                        if (s.bar.pointer) {
                            EXPECT_TRUE(s.bar.rect.contains(s.bar.pointer->bounds())) << "the pointer";
                        }
                        if (s.bar.offScale) {
                            EXPECT_TRUE(s.bar.rect.contains(s.bar.offScale->bounds())) << "the off-scale mark";
                        }
                        for (const RectF& stripe : s.strobe.stripes)
                            EXPECT_TRUE(s.strobe.band.rect.contains(stripe)) << "a stripe";
                        for (const SceneCard& c : s.cards) {
                            const std::string name = "card " + std::to_string(c.string + 1);
                            expectFits(c.note, c.rect, name + " note");
                            expectFits(c.reading, c.rect, name + " reading");
                            expectFits(c.age, c.rect, name + " age");
                            EXPECT_FALSE(c.note.box.intersects(c.reading.box)) << name;
                            // Low cards have no line for the age, and an unread string has none to
                            // show, so its box counts only when visible.
                            if (c.age.visible) {
                                EXPECT_FALSE(c.reading.box.intersects(c.age.box)) << name;
                            }
                            if (c.mark) {
                                EXPECT_TRUE(c.rect.contains(c.mark->bounds())) << name << " mark";
                                EXPECT_FALSE(c.mark->bounds().intersects(c.reading.box)) << name << " mark";
                            }
                            // Read across a room: no smaller than a third of the big
                            // cents, for a reading within ±99.9 c.
                            if (std::abs(c.cents) < 99.95 || c.state == CardState::Unread) {
                                // From 99.95 on, a reading rounds to 100.0 and gains a digit, so
                                // such cards may use smaller text. An unread card shows "--" and
                                // must meet the limit whatever its cents say. The 1e-9 allows for
                                // rounding when the size is exactly a third.
                                EXPECT_GE(c.reading.pixelSize * 3.0, s.cents.pixelSize - 1e-9) << name;
                            }
                        }
                    }
}

TEST(SceneLayout, TheNoteCentsAndBarKeepTheirRoomAndCardsShowWhereTheyFit)
{
    const Tuning twelve = *parseUserTuning("Twelve", "E2 E3 A2 A3 D3 D4 G3 G4 B3 B3 E4 E4", nullptr);
    const struct {
        // Each row pairs a window with a tuning, as whether cards fit depends on both: 1200 by 300
        // holds six cards but not twelve.
        Size size;
        const Tuning* tuning;
        bool cards;
        bool ages;   // three lines a card: room for the age
    } rows[] = {
        // A low meter keeps its room for the note, cents and bar: cards of
        // one line, and six of them 400 pixels wide cannot hold "-50.0 c"
        // at a third of the cents' size.
        {{400, 300}, &guitarStandard(), false, false}, {{1200, 300}, &guitarStandard(), true, false},
        {{775, 500}, &guitarStandard(), true, true},
        {{1900, 1000}, &guitarStandard(), true, true}, {{1900, 1000}, &twelve, true, true},
        {{400, 600}, &twelve, true, true},  // in two rows
        // One row of twelve one-line cards in 1200 pixels holds "-50.0 c"
        // at under a third of the cents: none.
        {{1200, 300}, &twelve, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.size.w) + "x" + std::to_string(r.size.h) + " "
                     + std::to_string(r.tuning->notes.size()) + " strings");
        SceneState st = readingA2(3.0);
        st.settings.tuning = *r.tuning;
        // The strings are replaced to match the row's tuning, all of them read and all with an
        // age. A hidden age can then only mean that the card lacked room for it.
        st.strings.clear();
        for (int n : r.tuning->notes)
            st.strings.push_back({n, true, 1.5, 0.0});
        st.ages.assign(st.strings.size(), 5.0);
        const Scene s = buildScene(st, input(r.size.w, r.size.h));
        // Cards are shown for the whole tuning or not at all; a scene with some of the strings
        // would fail the count below.
        EXPECT_EQ(!s.cards.empty(), r.cards);
        if (r.cards) {
            EXPECT_EQ(s.cards.size(), r.tuning->notes.size());
            EXPECT_EQ(s.cards.front().age.visible, r.ages);
        }
        // The note is the biggest text, and the bar spans most of the width.
        EXPECT_GT(s.note.pixelSize, s.cents.pixelSize);
        EXPECT_GT(s.bar.axis.to.x - s.bar.axis.from.x, r.size.w * 0.8);
        // Without cards the note, cents and bar get their room back.
        if (!r.cards) {
            // Chromatic mode has no cards in any case, so its bar is the measure: an equal
            // rectangle shows that no empty strip was kept for the cards that did not fit.
            SceneState chromatic = st;
            chromatic.settings.mode = Mode::Chromatic;
            EXPECT_EQ(buildScene(chromatic, input(r.size.w, r.size.h)).bar.rect, s.bar.rect);
        }
    }
    // Chromatic mode has no cards; strum mode is all cards.
    SceneState chromatic = readingA2(3.0);
    chromatic.settings.mode = Mode::Chromatic;
    EXPECT_TRUE(buildScene(chromatic, input(1000, 700)).cards.empty());
    // Six cards, one per guitar string, although only the A string has a reading.
    SceneState strum = readingA2(3.0);
    strum.settings.mode = Mode::Strum;
    EXPECT_EQ(buildScene(strum, input(1000, 700)).cards.size(), 6u);
}

TEST(SceneLayout, LargeTextKeepsTheMetersProportions)
{
    // Two scenes that differ only in the text size must have the same rectangles, so turning large
    // text on moves nothing on the screen.
    for (const Size& size : {Size{400, 300}, Size{775, 500}, Size{1900, 1000}}) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        const Scene normal = buildScene(readingA2(-7.9), input(size.w, size.h, 1.0, 1.0));
        const Scene large = buildScene(readingA2(-7.9), input(size.w, size.h, 1.0, LargeTextFactor));
        EXPECT_EQ(normal.bar.rect, large.bar.rect);
        EXPECT_EQ(normal.note.box, large.note.box);
        EXPECT_EQ(normal.cents.box, large.cents.box);
        EXPECT_EQ(normal.strobe.band.rect, large.strobe.band.rect);
        ASSERT_EQ(normal.cards.size(), large.cards.size());
        for (std::size_t i = 0; i < normal.cards.size(); ++i)
            EXPECT_EQ(normal.cards[i].rect, large.cards[i].rect);
        // Equal sizes pass too, since a label may already fill the room it has; large text must
        // just not come out smaller.
        EXPECT_GE(large.bar.labels.front().pixelSize, normal.bar.labels.front().pixelSize);
    }
}

// ---- the bar ------------------------------------------------------------------

TEST(SceneBar, PointerStandsAtTheCentsAndTheMarkShowsOnlyPastTheEnds)
{
    // Rows at the ends fix the limit: 50.0 is still on the scale, while 50.2 leaves the pointer at
    // 50 and adds the mark on the sharp side.
    const struct {
        double cents;
        double shownAt;   // where the pointer stands on the scale
        int offScale;     // -1 past the flat end, +1 past the sharp end
    } rows[] = {
        {-50.0, -50.0, 0}, {-12.3, -12.3, 0}, {0.0, 0.0, 0}, {7.9, 7.9, 0}, {49.9, 49.9, 0},
        {50.0, 50.0, 0},   {50.2, 50.0, 1},   {-73.0, -50.0, -1},            {99.0, 50.0, 1},
    };
    for (const double scale : {1.0, 1.5, 2.0})
        for (const auto& r : rows) {
            SCOPED_TRACE(std::to_string(r.cents) + " c at scale " + std::to_string(scale));
            const Scene s = buildScene(readingA2(r.cents), input(775, 500, scale));
            ASSERT_TRUE(s.bar.pointer);
            // The pointer's tip is its lowest point, on the axis.
            const std::vector<PointF>& pts = s.bar.pointer->points;
            // y grows downwards, so the point with the largest y is the lowest one.
            const PointF tip = *std::max_element(pts.begin(), pts.end(),
                                                 [](PointF a, PointF b) { return a.y < b.y; });
            EXPECT_NEAR(tip.y, s.bar.axisY, 1e-9);
            // Its place between the axis' ends is the cents' place between -50 and +50.
            const double left = s.bar.axis.from.x, right = s.bar.axis.to.x;
            // For example -12.3 cents belongs at (-12.3 + 50) / 100 = 0.377 of the axis. The
            // tolerance is an eighth of a device pixel, divided by the scale and by the axis'
            // length to make it a fraction of the axis like the rest.
            EXPECT_NEAR((tip.x - left) / (right - left), (r.shownAt + 50.0) / 100.0, 0.125 / scale / (right - left));
            // The labels name the ticks they stand under.
            EXPECT_NEAR(s.bar.labels.front().box.x + s.bar.labels.front().box.width / 2, left, 1e-9);
            // A label is centred under its tick, so the middle of the last box must meet the axis'
            // right end.
            EXPECT_NEAR(s.bar.labels.back().box.x + s.bar.labels.back().box.width / 2, right, 1e-9);
            EXPECT_EQ(s.bar.offScaleSide, r.offScale);
            EXPECT_EQ(s.bar.offScale.has_value(), r.offScale != 0);
            if (s.bar.offScale) {
                // The mark's whole box must lie outside the axis, so that it cannot be read as a
                // place on the scale.
                const RectF b = s.bar.offScale->bounds();
                if (r.offScale > 0) {
                    EXPECT_GE(b.x, right) << "beyond the sharp end";
                }
                else
                    EXPECT_LE(b.right(), left) << "beyond the flat end";
            }
        }
}

TEST(SceneBar, NoPointerWithoutAReadingAndTheMarkForANoteSemitonesAway)
{
    // Without a reading all three big texts show dashes, so no stale or zero value can pass for a
    // measurement.
    const Scene none = buildScene(tuningState(), input(775, 500));
    EXPECT_FALSE(none.bar.pointer);
    EXPECT_FALSE(none.bar.offScale);
    EXPECT_EQ(none.note.text, "--");
    EXPECT_EQ(none.cents.text, "--");
    EXPECT_EQ(none.hz.text, "--");

    // The cents stay at 0, which alone would put the pointer in the middle. It is the distance in
    // semitones that must hide it and pick the side of the mark.
    SceneState below = readingA2(0.0);
    below.display.semitonesApart = -5;
    below.display.played = 40;
    const Scene s = buildScene(below, input(775, 500));
    EXPECT_EQ(s.note.text, "E2") << "the note that sounds";
    EXPECT_EQ(s.cents.text, "5 semitones below A2");
    EXPECT_FALSE(s.bar.pointer) << "the cents to the string are off the scale";
    EXPECT_EQ(s.bar.offScaleSide, -1);
}

TEST(SceneBar, TheBandLightsWhileInTuneAndLive)
{
    // The limit itself counts as in tune, as -1.0 shows. The last row is in tune but held: the
    // light stands for what sounds now, so it stays off.
    const struct {
        double cents;
        bool live;
        bool lit;
    } rows[] = {{0.0, true, true}, {0.94, true, true}, {-1.0, true, true}, {1.06, true, false}, {0.0, false, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.cents);
        const Scene s = buildScene(readingA2(r.cents, r.live), input(775, 500));
        EXPECT_EQ(s.bar.bandLit, r.lit);
        // One cent either way of 0.
        EXPECT_NEAR(s.bar.band.rect.width, 2 * s.bar.perCent, 1e-9);
        // With the width above, this puts the band's edges at -1 and +1 cent on the bar's own
        // scale.
        EXPECT_NEAR(s.bar.band.rect.x + s.bar.band.rect.width / 2, s.bar.centreX, 1e-9);
    }
}

// ---- cards ----------------------------------------------------------------------

TEST(SceneCards, StateColourAndShapePerReading)
{
    // The rounded cents decide the state, so colour and text agree: 1.04 reads "+1.0 c" and is in
    // tune, 1.06 reads "+1.1 c" and is sharp. Zero carries no sign.
    const struct {
        bool read;
        double cents;
        CardState state;
        const char* text;
    } rows[] = {
        {false, 0.0, CardState::Unread, "--"}, {true, -3.4, CardState::Flat, "-3.4 c"},
        {true, -1.0, CardState::InTune, "-1.0 c"}, {true, 0.0, CardState::InTune, "0.0 c"},
        {true, 1.04, CardState::InTune, "+1.0 c"}, {true, 1.06, CardState::Sharp, "+1.1 c"},
        {true, 42.0, CardState::Sharp, "+42.0 c"},
    };
    // Filled in as the loop meets each state, and compared after it, because one scene here has
    // just one card with a reading.
    std::optional<Rgba> flatColour, sharpColour, inTuneColour;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.cents);
        SceneState st = tuningState();
        st.strings[4] = {59, r.read, r.cents, 0.0};
        const Scene s = buildScene(st, input(1000, 700));
        ASSERT_EQ(s.cards.size(), 6u);
        const SceneCard& c = s.cards[4];
        EXPECT_EQ(c.state, r.state);
        EXPECT_EQ(c.reading.text, r.text);
        EXPECT_EQ(c.note.text, "B3");
        ASSERT_EQ(c.mark.has_value(), r.state != CardState::Unread);
        if (!c.mark)
            continue;
        // The shape is told from its points alone: their number separates a triangle from a disc,
        // and their spread about the middle of the box gives the direction.
        const RectF b = c.mark->bounds();
        const double centreY = b.y + b.height / 2;
        // A triangle's apex is the vertex alone on its side of the middle.
        auto below = [&](PointF p) { return p.y > centreY; };
        const auto& pts = c.mark->points;
        // A triangle pointing down has its flat side on top and one point below the middle;
        // pointing up it has two below.
        const auto under = std::count_if(pts.begin(), pts.end(), below);
        switch (r.state) {
        case CardState::Flat:
            EXPECT_EQ(pts.size(), 3u);
            EXPECT_EQ(under, 1) << "pointing down";
            flatColour = c.mark->colour;
            break;
        case CardState::Sharp:
            EXPECT_EQ(pts.size(), 3u);
            EXPECT_EQ(under, 2) << "pointing up";
            sharpColour = c.mark->colour;
            break;
        case CardState::InTune:
            // A disc is drawn as a polygon, so it is known by having many more corners than a
            // triangle.
            EXPECT_GT(pts.size(), 8u) << "a disc";
            inTuneColour = c.mark->colour;
            break;
        case CardState::Unread:
            break;
        }
        // The number repeats the mark's colour, so the two cannot tell different things.
        EXPECT_EQ(c.reading.colour, c.mark->colour);
    }
    // Fails if a row was dropped and a state not met, before the empty optionals would be
    // dereferenced.
    ASSERT_TRUE(flatColour && sharpColour && inTuneColour);
    EXPECT_NE(*flatColour, *sharpColour);
    EXPECT_NE(*flatColour, *inTuneColour);
    EXPECT_NE(*sharpColour, *inTuneColour);
}

TEST(SceneCards, TheStringBeingTunedIsMarked)
{
    // Strings are counted from 0 here. A fixed string wins over the one read against: with 3 fixed
    // and a reading on string 1, card 3 is the current one.
    const struct {
        std::optional<int> fixed;
        bool reading;
        std::optional<int> current;
    } rows[] = {
        {std::nullopt, false, std::nullopt},  // nothing read, none chosen
        {std::nullopt, true, 1},              // the string read against
        {3, true, 3},                         // the fixed one, whatever was read
        {5, false, 5},
    };
    for (const auto& r : rows) {
        SceneState st = r.reading ? readingA2(2.0) : tuningState();
        st.settings.fixedString = r.fixed;
        const Scene s = buildScene(st, input(1000, 700));
        ASSERT_EQ(s.cards.size(), 6u);
        for (const SceneCard& c : s.cards) {
            // An empty choice must mark no card at all, so it is tested before the index is
            // compared.
            const bool current = r.current && *r.current == c.string;
            EXPECT_EQ(c.current, current) << "card " << c.string;
            EXPECT_EQ(c.fixed, r.fixed && *r.fixed == c.string) << "card " << c.string;
            // The next card, wrapping from 5 to 0. At most one card is current, so the neighbour
            // of the current card is an ordinary one to compare with.
            const SceneCard& other = s.cards[static_cast<std::size_t>((c.string + 1) % 6)];
            if (current) {
                EXPECT_GT(c.box.frameWidth, other.box.frameWidth) << "framed thicker";
                EXPECT_NE(c.box.fill, other.box.fill) << "filled";
            }
        }
    }
}

TEST(SceneCards, AgesAndClicks)
{
    SceneState st = tuningState();
    // Ages are cut off, not rounded: 12.7 s shows as 12 s, and 185 s, three minutes and five
    // seconds, as 3 min.
    st.strings[0] = {40, true, -2.0, 0.0};
    st.ages[0] = 12.7;
    st.strings[5] = {64, true, 2.0, 0.0};
    st.ages[5] = 185.0;
    // A large window, so that the cards have room for their ages and a hidden one means there is
    // none to show.
    const Scene s = buildScene(st, input(1900, 1000));
    ASSERT_EQ(s.cards.size(), 6u);
    EXPECT_EQ(s.cards[0].age.text, "12 s ago");
    EXPECT_EQ(s.cards[5].age.text, "3 min ago");
    EXPECT_FALSE(s.cards[2].age.visible) << "never read: no age";
    // The middle of a card must lead back to that card's string index, which is what a click on it
    // has to give.
    for (const SceneCard& c : s.cards) {
        const PointF middle{c.rect.x + c.rect.width / 2, c.rect.y + c.rect.height / 2};
        EXPECT_EQ(cardAt(s, middle), c.string);
    }
    // A point just inside the note's box is on no card, so the answer is empty and not some
    // nearest string.
    EXPECT_FALSE(cardAt(s, {s.note.box.x + 1, s.note.box.y + 1}));
}

// ---- words ------------------------------------------------------------------------

TEST(SceneWords, SeparatorAndNoteNames)
{
    // German calls A# "B" and B "H", so "B" names different notes in the two systems. The octave
    // number does not change, and other notes keep their names, as C#4 shows.
    const struct {
        int midi;
        const char* english;
        const char* german;
    } names[] = {{70, "A#4", "B4"}, {71, "B4", "H4"}, {69, "A4", "A4"}, {40, "E2", "E2"},
                 {61, "C#4", "C#4"}, {23, "B0", "H0"}, {58, "A#3", "B3"}, {35, "B1", "H1"}, {22, "A#0", "B0"}};
    for (const auto& n : names) {
        EXPECT_EQ(sceneNoteName(n.midi, NoteNames::English), n.english);
        EXPECT_EQ(sceneNoteName(n.midi, NoteNames::German), n.german);
    }

    SceneInput german = input(1900, 1000);
    german.decimalSeparator = ',';
    german.noteNames = NoteNames::German;
    // Only two texts are translated; for all others the English one is returned, so a missing
    // translation still gives readable words.
    german.words = translatedWords([](const char* english) -> std::string {
        const std::string e = english;
        if (e == "%1 s ago")
            return "vor %1 s";
        if (e == "%1 semitones below %2")
            return "%1 Halbtöne unter %2";
        return e;
    });
    SceneState st = readingA2(1.04);
    // The tuning, the display and the string are all moved to 47 so that they agree. The string
    // gets other cents than the display, which shows that the card and the big reading each take
    // their own. The frequency is not touched and stays near 110.07 Hz.
    st.settings.tuning.notes[1] = 47;  // the A string tuned to B2: H2 in German
    st.display.midi = 47;
    st.strings[1] = {47, true, -12.34, 0.0};
    st.ages[1] = 4.0;
    Scene s = buildScene(st, german);
    EXPECT_EQ(s.note.text, "H2");
    EXPECT_EQ(s.cents.text, "+1,0 c");
    EXPECT_EQ(s.hz.text, "110,07 Hz");
    EXPECT_EQ(s.cards[1].reading.text, "-12,3 c");
    EXPECT_EQ(s.cards[1].note.text, "H2");
    EXPECT_EQ(s.cards[1].age.text, "vor 4 s");

    // Three semitones below 47 is 44, G#2. The big note names what sounds, while the sentence
    // names the string it is measured against.
    st.display.semitonesApart = -3;
    st.display.played = 44;
    s = buildScene(st, german);
    EXPECT_EQ(s.note.text, "G#2");
    EXPECT_EQ(s.cents.text, "3 Halbtöne unter H2");
    // One semitone is a text of its own, not the plural with a 1 in it. The translation above does
    // not have it, so it comes out in English, with the German note name put in.
    st.display.semitonesApart = 1;
    st.display.played = 48;
    EXPECT_EQ(buildScene(st, german).cents.text, "1 semitone above H2");
    // This is still the scene with three semitones, as the last one was not stored. Its "ö" takes
    // two bytes in UTF-8, so counting bytes would make the text look wider than it is.
    EXPECT_TRUE(s.client.contains(s.cents.box));
    EXPECT_LE(textWidth(s.cents.text, s.cents.pixelSize), s.cents.box.width) << "counted in characters, not bytes";

    // The English texts as the view showed them before.
    const Scene e = buildScene(readingA2(-7.85), input(1000, 700));
    // -7.85 lies halfway between two tenths and is rounded away from zero.
    EXPECT_EQ(e.cents.text, "-7.9 c");
    EXPECT_EQ(e.hz.text, "109.50 Hz");
    EXPECT_EQ(e.note.text, "A2");
}

// ---- repainting ---------------------------------------------------------------------

TEST(SceneRepaint, OnlyWhatChangedIsRepainted)
{
    // The same input is used for each scene but the resized one, so any difference comes from the
    // state alone.
    const SceneInput in = input(775, 500);
    const Scene a = buildScene(readingA2(-10.0), in);
    EXPECT_TRUE(changedRects(a, a).empty());

    // A pointer moving by less than an eighth of a device pixel gives the same scene.
    EXPECT_EQ(buildScene(readingA2(-10.0001), in).bar.pointer, a.bar.pointer);

    // The big reading moves: its cents text and the pointer, nothing else.
    SceneState moved = readingA2(-10.0);
    // Only the display's cents change. The frequency and the A string's own reading stay as they
    // were, so the Hz text and the cards must not be repainted.
    moved.display.cents = 10.0;
    const Scene b = buildScene(moved, in);
    const std::vector<RectF> dirty = changedRects(a, b);
    // The count is asserted before the two are indexed; the cents' rectangle comes first, the
    // pointer's second.
    ASSERT_EQ(dirty.size(), 2u);
    EXPECT_TRUE(dirty[0].contains(a.cents.box));
    EXPECT_FALSE(dirty[0].intersects(a.bar.rect));
    // One rectangle has to cover the pointer's old place as well as its new one, or the old
    // pointer would be left standing. From -10 to +10 cents is a fifth of the axis, well under
    // half the bar.
    EXPECT_TRUE(dirty[1].contains(a.bar.pointer->bounds()));
    EXPECT_TRUE(dirty[1].contains(b.bar.pointer->bounds()));
    EXPECT_LT(dirty[1].width, a.bar.rect.width / 2) << "a narrow strip, not the whole bar";

    // A new size repaints everything.
    const std::vector<RectF> resized = changedRects(a, buildScene(readingA2(-10.0), input(776, 500)));
    // One pixel more in width can move every part, so a single rectangle over the new client area
    // is expected instead of a list of parts.
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_EQ(resized.front(), (RectF{0, 0, 776, 500}));

    // The strobe alone: its band.
    SceneState turned = readingA2(-10.0);
    // The strobe's phase is the part of the state that can change while the reading stands still,
    // so its repaint must stay clear of the bar.
    turned.strobePhase = 0.25;
    const std::vector<RectF> strobe = changedRects(a, buildScene(turned, in));
    ASSERT_EQ(strobe.size(), 1u);
    EXPECT_TRUE(strobe.front().contains(a.strobe.band.rect));
    EXPECT_FALSE(strobe.front().intersects(a.bar.rect));
}

} // namespace
} // namespace korvelo::stage
