// SPDX-License-Identifier: GPL-3.0-or-later
// The stage view's meter paints the core's scene: the pointer's colour lies
// where the scene puts the pointer and nowhere else on the bar, the texts
// are drawn in their boxes, and a repaint of only the regions a new
// reading changes leaves on the screen what a full repaint draws (a region
// left out, such as a pointer's old place or the band's shade, shows as a
// difference).

#include "ui/stage/meterwidgets.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace korvelo::test {
namespace {

using namespace stage;

QImage onScreen(QWidget& w)
{
    return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage fullyDrawn(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The guitar in standard tuning; a reading against its A string.
SceneState reading(std::optional<double> cents, bool live, bool inTune, double band = 1.0)
{
    SceneState s;
    s.settings.mode = Mode::Tuning;
    s.settings.tuning = instrumentById("guitar")->tunings.front();
    s.settings.inTuneBand = band;
    for (int note : s.settings.tuning.notes)
        s.strings.push_back({note, false, 0.0, 0.0});
    s.ages.assign(s.strings.size(), std::nullopt);
    if (cents) {
        StageDisplay& d = s.display;
        d.hasReading = true;
        d.live = live;
        d.inTune = inTune;
        d.midi = d.played = 45;
        d.cents = *cents;
        d.frequency = 110.0 * std::exp2(*cents / 1200.0);
        d.string = 1;
        s.strings[1] = {45, true, *cents, 0.0};
        s.ages[1] = 1.0;
    }
    return s;
}

bool near(QColor a, Rgba b, int tolerance)
{
    return std::abs(a.red() - b.r) + std::abs(a.green() - b.g) + std::abs(a.blue() - b.b) <= tolerance;
}

// Pixels of the image (in the widget's own pixels) near a colour, inside
// or outside a rectangle.
int pixelsNear(const QImage& image, double ratio, Rgba colour, const RectF& r, bool inside)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const PointF p{(x + 0.5) / ratio, (y + 0.5) / ratio};
            if (r.contains(p) == inside && near(image.pixelColor(x, y), colour, 12))
                ++n;
        }
    return n;
}

QImage crop(const QImage& image, double ratio, const RectF& r)
{
    return image.copy(QRectF(r.x * ratio, r.y * ratio, r.width * ratio, r.height * ratio).toAlignedRect());
}

TEST(StageMeter, PaintsTheScene)
{
    StageMeter meter;
    meter.resize(775, 500);
    meter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
    for (const double cents : {-30.0, 0.0, 20.0}) {
        SCOPED_TRACE(cents);
        meter.setState(reading(cents, true, false));
        const Scene& s = meter.scene();
        EXPECT_EQ(s.client, (RectF{0, 0, 775, 500})) << "the scene is the widget's size";
        ASSERT_TRUE(s.bar.pointer);
        const QImage image = fullyDrawn(meter);
        const double ratio = image.devicePixelRatio();
        // Only the bar: the cards have the pointer's blue for the string being tuned.
        const QImage bar = crop(image, ratio, s.bar.rect);
        RectF pointer = s.bar.pointer->bounds();
        pointer.x -= s.bar.rect.x;
        pointer.y -= s.bar.rect.y;
        const Rgba ink = s.bar.pointer->colour;
        EXPECT_GT(pixelsNear(bar, ratio, ink, pointer, true), pointer.width * pointer.height * ratio * ratio / 4)
            << "the pointer is painted where the scene puts it";
        EXPECT_EQ(pixelsNear(bar, ratio, ink, pointer.adjusted(-2, -2, 2, 2), false), 0)
            << "and nowhere else on the bar";
        // The note, the cents and each card's note are drawn in their boxes.
        for (const SceneText* t : {&s.note, &s.cents, &s.cards[0].note, &s.cards[1].reading}) {
            const QImage box = crop(image, ratio, t->box);
            const RectF all{0, 0, t->box.width, t->box.height};
            EXPECT_GT(pixelsNear(box, ratio, t->colour, all, true), 20) << t->text;
            EXPECT_LT(pixelsNear(box, ratio, s.background, all, true), box.width() * box.height()) << t->text;
        }
        // The background is the scene's.
        EXPECT_TRUE(near(image.pixelColor(1, 1), s.background, 0));
    }
}

TEST(StageMeter, ACardClickNamesItsString)
{
    StageMeter meter;
    meter.resize(775, 500);
    meter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
    meter.setState(reading(std::nullopt, false, false));
    ASSERT_EQ(meter.scene().cards.size(), 6u);
    std::optional<int> clicked;
    QObject::connect(&meter, &StageMeter::cardClicked, [&](int string) { clicked = string; });
    for (const SceneCard& c : meter.scene().cards) {
        clicked.reset();
        const QPoint at(static_cast<int>(c.rect.x + c.rect.width / 2), static_cast<int>(c.rect.y + c.rect.height / 2));
        QTest::mouseClick(&meter, Qt::LeftButton, {}, at);
        EXPECT_EQ(clicked, c.string);
    }
    clicked.reset();
    QTest::mouseClick(&meter, Qt::LeftButton, {}, QPoint(static_cast<int>(meter.scene().note.box.x + 2), 2));
    EXPECT_FALSE(clicked) << "no card there";
}

TEST(StageMeter, ARepaintedRegionLeavesTheMeterAsAFullRepaintDrawsIt)
{
    struct Step {
        const char* what;
        std::optional<double> cents;
        bool live;
        bool inTune;
        std::optional<double> strobe;  // a strobe frame alone
    };
    const Step steps[] = {
        {"a first reading", -20.0, true, false, std::nullopt},
        {"the pointer far to the other side", 20.0, true, false, std::nullopt},
        {"a step of a cent", 21.0, true, false, std::nullopt},
        {"a strobe frame", 21.0, true, false, 0.3},
        {"in tune: the band's shade", 0.5, true, true, std::nullopt},
        {"held, dimmed", 0.5, false, true, std::nullopt},
        {"pinned at the end", -80.0, true, false, std::nullopt},
        {"no reading", std::nullopt, false, false, std::nullopt},
    };
    StageMeter meter;
    meter.resize(600, 400);
    meter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
    QImage before = fullyDrawn(meter);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.strobe) {
            meter.setStrobePhase(*s.strobe);
        } else {
            // A band wider than the pointer, so its shade shows beside it.
            SceneState state = reading(s.cents, s.live, s.inTune, 10.0);
            state.strobePhase = meter.state().strobePhase;
            meter.setState(state);
        }
        const QImage wanted = fullyDrawn(meter);
        ASSERT_NE(wanted, before) << "the step changes nothing that is drawn";
        EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen(meter) == wanted; }, 3000));
        before = wanted;
    }
}

} // namespace
} // namespace korvelo::test
