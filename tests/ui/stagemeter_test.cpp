// SPDX-License-Identifier: GPL-3.0-or-later
// The stage view's cents bar repaints only the regions a new reading
// changes: what is on the screen after each change must be what a full
// repaint draws, so a region left out (a pointer's old place, the band's
// shade) shows as a difference.

#include "ui/stage/meterwidgets.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace korvelo::test {
namespace {

QImage onScreen(QWidget& w)
{
    return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage fullyDrawn(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

TEST(StageMeter, ARepaintedRegionLeavesTheBarAsAFullRepaintDrawsIt)
{
    struct Step {
        const char* what;
        std::optional<double> cents;
        bool live;
        bool inTune;
    };
    const Step steps[] = {
        {"a first reading", -20.0, true, false},
        {"the pointer far to the other side", 20.0, true, false},
        {"a step of a cent", 21.0, true, false},
        {"in tune: the band's shade", 0.5, true, true},
        {"held, dimmed", 0.5, false, true},
        {"pinned at the end", -80.0, true, false},
        {"no reading", std::nullopt, false, false},
    };
    CentsBar bar;
    // A band wider than the pointer, so its shade shows beside it.
    bar.setInTuneBand(10.0);
    bar.resize(600, 90);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QImage before = fullyDrawn(bar);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        bar.setReading(s.cents, s.live, s.inTune);
        const QImage wanted = fullyDrawn(bar);
        ASSERT_NE(wanted, before) << "the step changes nothing that is drawn";
        EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen(bar) == wanted; }, 3000));
        before = wanted;
    }
}

} // namespace
} // namespace korvelo::test
