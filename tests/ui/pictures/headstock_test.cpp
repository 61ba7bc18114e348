// SPDX-License-Identifier: GPL-3.0-or-later
// The About box's headstock picture, the application icon and the
// transparent-key helper that both pictures rely on.

#include "ui/pictures/pictures.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

constexpr QRgb White = qRgb(255, 255, 255);

bool isTeal(QRgb c)
{
    // Blue and green alike and well above red: teal, whatever its shade.
    return qRed(c) < 40 && qGreen(c) > 90 && std::abs(qGreen(c) - qBlue(c)) < 16;
}

TEST(HeadstockPicture, IsAn8BitPaletteBitmapOfItsSize)
{
    const QImage picture = korvelo::headstockPicture();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(200, 160));
    EXPECT_EQ(picture.format(), QImage::Format_Indexed8);
}

TEST(HeadstockPicture, TealGroundInsideATransparentBorder)
{
    const QImage picture = korvelo::headstockPicture();
    ASSERT_EQ(picture.size(), QSize(200, 160));
    EXPECT_EQ(picture.pixel(0, 159) | 0xff000000u, White) << "bottom-left pixel gives the transparent colour";

    int teal = 0;
    int other = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 200; ++x) {
            const QRgb c = picture.pixel(x, y) | 0xff000000u;
            const bool border = x == 0 || y == 0 || x == 199 || y == 159;
            ASSERT_EQ(c == White, border) << "white is the border's alone, at " << x << "," << y;
            if (border)
                continue;
            // The outer strips left and right are pure ground.
            if (x <= 30 || x >= 170) {
                ASSERT_TRUE(isTeal(c)) << x << "," << y;
            }
            (isTeal(c) ? teal : other) += 1;
        }
    // Mostly ground, with a picture on it.
    EXPECT_GT(teal, other);
    EXPECT_GT(other, 198 * 158 / 10);
}

TEST(HeadstockPicture, ApplicationIconIsASquareWithATransparentSurround)
{
    const QImage icon = korvelo::applicationIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(128, 128));
    EXPECT_TRUE(icon.hasAlphaChannel());
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(127, 127)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(64, 64)), 255);
    EXPECT_TRUE(isTeal(icon.pixel(2, 64))) << "the headstock's ground fills the icon's width";
}

TEST(TransparentKey, ClearsExactlyThePixelsOfTheBottomLeftColour)
{
    QImage picture(4, 3, QImage::Format_Indexed8);
    picture.setColorTable({qRgb(255, 255, 255), qRgb(0, 128, 128), qRgb(254, 255, 255)});
    picture.fill(1);
    picture.setPixel(0, 2, 0);  // the key
    picture.setPixel(3, 0, 0);  // the key elsewhere
    picture.setPixel(1, 1, 2);  // close to the key, but not it

    const QImage keyed = korvelo::withTransparentKey(picture);
    ASSERT_EQ(keyed.size(), picture.size());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool key = (x == 0 && y == 2) || (x == 3 && y == 0);
            EXPECT_EQ(qAlpha(keyed.pixel(x, y)), key ? 0 : 255) << x << "," << y;
            if (!key) {
                EXPECT_EQ(keyed.pixel(x, y), picture.pixel(x, y)) << x << "," << y;
            }
        }
    EXPECT_TRUE(korvelo::withTransparentKey(QImage()).isNull());
}

}  // namespace
