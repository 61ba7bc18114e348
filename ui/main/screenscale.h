// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a high-DPI screen scales the window: by whole factors only, so the
// layout's pixels, the pictures and the needle map onto whole device pixels.

#include <QString>

namespace korvelo {

// A scale factor rounded as Qt rounds the desktop's for this window: up
// from three quarters, else down (1.5 -> 1, 1.75 -> 2), never below 1.
int wholeScaleFactor(double factor);

// QT_SCREEN_SCALE_FACTORS ("2;1.5" or "DP-1=1.5;HDMI-1=2") with every factor
// made whole; an entry that is no number stays as it is.
QString wholeScreenScaleFactors(const QString& factors);

// Before the application object exists: Qt's rounding of the platform's
// factor (the desktop's setting) and QT_SCREEN_SCALE_FACTORS (a desktop
// session's per-screen setting) both made whole. QT_SCALE_FACTOR, a
// developer's override, is left as given.
void useWholeScaleFactors();

}  // namespace korvelo
