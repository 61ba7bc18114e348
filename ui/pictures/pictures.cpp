// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures.h"

namespace korvelo {

namespace {

// Loaded once; QImage shares its data, so callers get cheap copies.
QImage loadPicture(const char* resource)
{
    QImage image(QString::fromLatin1(resource));
    // Checked in debug builds only; otherwise a null image goes back to the caller.
    Q_ASSERT_X(!image.isNull(), "korvelo::loadPicture", resource);
    return image;
}

}  // namespace

QImage dialPicture()
{
    static const QImage image = loadPicture(":/pictures/dial.bmp");
    return image;
}

QImage headstockPicture()
{
    static const QImage image = loadPicture(":/pictures/headstock.bmp");
    return image;
}

QImage applicationIcon()
{
    static const QImage image = loadPicture(":/pictures/korvelo.png");
    return image;
}


QImage withTransparentKey(const QImage& picture)
{
    // Without this, a null picture would have no bottom-left pixel to read.
    if (picture.isNull())
        return {};
    // pixel() looks the index up in the palette, so the comparison is by colour and not by palette
    // index.
    const QRgb key = picture.pixel(0, picture.height() - 1);
    QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        // 32-bit pixels let a line be read as QRgb. scanLine() detaches the data, so the caller's
        // picture stays unchanged even if the conversion only shared it.
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (line[x] == key)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return argb;
}

}  // namespace korvelo
