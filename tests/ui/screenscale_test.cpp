// SPDX-License-Identifier: GPL-3.0-or-later
// Whole scale factors for a high-DPI screen: the desktop's per-screen
// setting made whole the way Qt rounds the platform's own factor.

#include "ui/main/screenscale.h"

#include <gtest/gtest.h>

#include <limits>

namespace korvelo {
namespace {

TEST(WholeScaleFactor, RoundsUpFromThreeQuartersNeverBelowOne)
{
    const struct {
        double factor;
        int whole;
    } rows[] = {
        {1.0, 1}, {1.25, 1}, {1.5, 1}, {1.74, 1}, {1.75, 2}, {2.0, 2}, {2.5, 2}, {2.75, 3}, {3.0, 3},
        {0.5, 1}, {0.0, 1}, {-2.0, 1},
        {std::numeric_limits<double>::quiet_NaN(), 1}, {std::numeric_limits<double>::infinity(), 1},
        {1e12, 1000},
    };
    for (const auto& row : rows)
        EXPECT_EQ(wholeScaleFactor(row.factor), row.whole) << row.factor;
}

TEST(WholeScreenScaleFactors, EveryFactorOfEitherFormIsMadeWhole)
{
    const struct {
        const char* given;
        const char* whole;
    } rows[] = {
        {"2", "2"},
        {"1.5", "1"},
        {"1.8;1.25;3", "2;1;3"},
        {"eDP-1=1.5;HDMI-1=2.0;", "eDP-1=1;HDMI-1=2;"},
        {"DP-1= 1.8", "DP-1=2"},
        {"DP-1=big;2.2", "DP-1=big;2"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(wholeScreenScaleFactors(QString::fromLatin1(row.given)).toStdString(), row.whole) << row.given;
}

} // namespace
} // namespace korvelo
