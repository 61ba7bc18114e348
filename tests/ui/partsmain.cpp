// SPDX-License-Identifier: GPL-3.0-or-later
// The tests of the window's parts need a QApplication; they run on the
// offscreen platform (also when CTest lists them at build time), at the
// screen's own scale.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
