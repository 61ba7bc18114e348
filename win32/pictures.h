// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The generated pictures, built into the executable as bitmap resources,
// and drawing them as a transparent picture control does.

#include <windows.h>

namespace korvelo::win32 {

// The meter's dial, 206 x 199, and the About box's headstock, 200 x 160;
// null when the executable carries no such resource. Loaded once.
HBITMAP dialBitmap();
HBITMAP headstockBitmap();

SIZE bitmapSize(HBITMAP bitmap);

// The picture at (x, y), stretched to width x height, with every pixel of
// the colour of its bottom-left pixel left as the destination was.
void drawTransparent(HDC target, int x, int y, int width, int height, HBITMAP picture);

}  // namespace korvelo::win32
