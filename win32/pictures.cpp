// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/pictures.h"

#include "win32/resources.h"

namespace korvelo::win32 {

namespace {

// Loads the bitmap resources, each on first use, and draws one with its background left out.
// bitmapSize turns a missing bitmap into 0 x 0, on which drawTransparent draws nothing, so a null
// handle may be passed on unchecked.
HBITMAP load(int id)
{
    return static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0,
                                           0, LR_CREATEDIBSECTION));
}

}  // namespace

HBITMAP dialBitmap()
{
    // The static keeps the null of a failed load too, so a failure is not tried again.
    static const HBITMAP bitmap = load(KORVELO_IDB_DIAL);
    return bitmap;
}

HBITMAP headstockBitmap()
{
    static const HBITMAP bitmap = load(KORVELO_IDB_HEADSTOCK);
    return bitmap;
}

SIZE bitmapSize(HBITMAP bitmap)
{
    BITMAP info{};
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info))
        return {0, 0};
    return {info.bmWidth, info.bmHeight};
}

void drawTransparent(HDC target, int x, int y, int width, int height, HBITMAP picture)
{
    const SIZE size = bitmapSize(picture);
    if (size.cx <= 0 || size.cy <= 0)
        return;
    HDC source = CreateCompatibleDC(target);
    HGDIOBJ old = SelectObject(source, picture);
    // GDI counts rows from the top here, so row cy - 1 is the bottom one: 198 in a picture 199
    // high.
    const COLORREF key = GetPixel(source, 0, size.cy - 1);
    // Stretching by deleting lines keeps the key colour exact, so the
    // border never shows as a blend.
    const int oldMode = SetStretchBltMode(target, COLORONCOLOR);
    GdiTransparentBlt(target, x, y, width, height, source, 0, 0, size.cx, size.cy, key);
    SetStretchBltMode(target, oldMode);
    SelectObject(source, old);
    DeleteDC(source);
}

}  // namespace korvelo::win32
