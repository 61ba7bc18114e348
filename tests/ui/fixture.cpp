// SPDX-License-Identifier: GPL-3.0-or-later
#include "fixture.h"

#include "devices/messageandhalt.h"
#include "platform/mm/mixerapi.h"
#include "platform/mm/waveapi.h"
#include "ui/main/application.h"
#include "ui/main/messages.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace korvelo::test {

// Runs a real main window on the fake wave and mixer backends. SetUp selects the backends and
// installs the handlers, so it has to come before createWindow, which makes the devices and then
// the window on top of them. Message boxes end up as lines in messages, and settle lets queued
// events take effect before a test looks at the result.
const FFTUnit& MainWindowTest::fft() const
{
    const CaptureCycle* cycle = window ? window->form().cycle() : nullptr;
    if (cycle == nullptr)
        throw std::logic_error("the main window has no cycle: start-up has not made one");
    return cycle->fft();
}

void MainWindowTest::SetUp()
{
    ASSERT_EQ(waveSelectBackend({"fake", "", ""}), MMSYSERR_NOERROR);
    ASSERT_EQ(mixerSelectBackend("fake", ""), MMSYSERR_NOERROR);
    setMessagePresenter([this](MessageKind kind, const QString& text) {
        messages << (kind == MessageKind::Error ? QStringLiteral("error: ")
                                                : QStringLiteral("message: ")) +
                        text;
    });
    setShowMessage([](const std::string& text) { showMessageBox(QString::fromStdString(text)); });
    setHalt([] {
        std::fputs("Halt called inside the window tests\n", stderr);
        std::abort();
    });
}

void MainWindowTest::TearDown()
{
    // The window was built on *devices, so it has to go first.
    window.reset();
    devices.reset();
    destroyAboutBoxes();
    // The presenter captures this fixture, so it must not outlive the test.
    setMessagePresenter({});
    settle();
}

void MainWindowTest::createWindow()
{
    // The pointer starts away from where the window opens, as a hint over a
    // control left by an earlier test would otherwise show at once.
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
    settle();
    devices = std::make_unique<WaveTunerDevices>();
    window = std::make_unique<TMain>(*devices);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    settle();
}

void MainWindowTest::settle()
{
    // Handling one event can queue others that a single pass need not reach.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QImage grabClient(const TMain& window)
{
    // One fixed pixel format keeps comparisons independent of the platform's own.
    return window.clientArea()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace korvelo::test
