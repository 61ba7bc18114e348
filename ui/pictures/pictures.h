// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bitmaps the build generates and embeds into the program.

#include <QImage>

namespace korvelo {

// The meter's dial, 206 x 199, 8 bits per pixel with a palette; its
// bottom-left pixel gives the transparent colour.
QImage dialPicture();

// The About box's guitar headstock, 200 x 160, 8 bits per pixel; its
// bottom-left pixel gives the transparent colour.
QImage headstockPicture();

// The 128 x 128 application icon.
QImage applicationIcon();

// The picture as ARGB with every pixel of its bottom-left pixel's colour
// made fully transparent, as a transparent picture control shows it.
QImage withTransparentKey(const QImage& picture);

}  // namespace korvelo
