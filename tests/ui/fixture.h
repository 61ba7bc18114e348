// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A main window on the scripted wave input and mixer, with message boxes
// recorded instead of shown.

#include "devices/wavetunerdevices.h"
#include "ui/main/mainwindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QStringList>

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvelo::test {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the window (FormCreate runs) and shows it.
    void createWindow();

    template <typename T = QWidget>
    T* control(const char* name) const
    {
        T* w = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Lets queued calls (notifications, hint changes) run.
    static void settle();

    // The window's cycle's analysis state; start-up has to have made the
    // cycle.
    const FFTUnit& fft() const;

    // The devices the program body hands the window, on the fakes.
    std::unique_ptr<WaveTunerDevices> devices;
    std::unique_ptr<TMain> window;
    QStringList messages;  // "message: TEXT" or "error: TEXT", in order
};

// The pixels of the main window's client area as drawn now.
QImage grabClient(const TMain& window);

}  // namespace korvelo::test
