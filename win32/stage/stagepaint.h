// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stage view's reading painted with GDI+ (antialiased shapes and
// text): the note, the cents and the frequency, the cents bar with its
// ticks, in-tune band, pointer and off-scale mark, the strobe band, one
// card per string and the level.

#include "core/stage/stagemodel.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace korvelo::win32 {

struct StageColours {
    COLORREF background;
    COLORREF text;
    COLORREF dim;      // held readings, the bar's ticks
    COLORREF inTune;   // the band and a pointer within it
    COLORREF pointer;  // a pointer out of tune
    COLORREF track;    // the bar's and the level's ground
};
StageColours stageColours(bool dark);

struct StagePicture {
    stage::StageDisplay display;  // as last due to be shown
    bool live = false;
    int level = 0;                // levelBarValue's
    double strobePhase = 0.0;
    std::string status;
    bool dark = false;
    double scale = 1.0;
    bool largeText = false;
    int readingTop = 0;           // where the controls end
    stage::Tuning tuning;
    std::vector<stage::StringState> strings;
    std::optional<int> fixed;
    double now = 0.0;
};

// Paints the whole client area (width x height) onto dc.
void paintStage(HDC dc, int width, int height, const StagePicture& picture);

// The rectangles the reading's parts take in a client area.
struct StageRects {
    RECT status, note, cents, hz, bar, strobe, cards, level;
};
StageRects stageRects(int width, int height, int readingTop, double scale);

// The string whose card lies under a point; nothing elsewhere.
std::optional<int> stageCardAt(int width, int height, int readingTop, double scale, int strings, POINT at);

} // namespace korvelo::win32
