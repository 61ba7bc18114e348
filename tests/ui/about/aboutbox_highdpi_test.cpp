// SPDX-License-Identifier: GPL-3.0-or-later
// The About box's picture on a high-DPI screen: made for the screen's
// device pixels, not for the layout's and then magnified. CTest runs this
// once more with QT_SCALE_FACTOR=2 (aboutbox.PictureAtScale2).

#include "ui/about/aboutbox.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

TEST(AboutBoxPictureForTheScreen, HasTheScreensDevicePixels)
{
    const qreal ratio = qApp->devicePixelRatio();
    korvelo::TAboutBox box;
    const QLabel* icon = box.findChild<QLabel*>(QStringLiteral("ProgramIcon"));
    ASSERT_NE(icon, nullptr);
    const QPixmap picture = icon->pixmap();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.devicePixelRatio(), ratio);
    EXPECT_EQ(picture.size(), icon->size() * ratio) << "at " << ratio << " device pixels per pixel";
    EXPECT_EQ(picture.deviceIndependentSize().toSize(), icon->size());
}

}  // namespace
