// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A Win32 main window on scripted devices: the test decides when a block
// comes back, and the window gets it as the device's message, through its
// message queue. Message boxes are recorded instead of shown.

#include "win32/mainwindow.h"
#include "win32/winapp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvelo::win32::test {

class ScriptedDevices final : public TunerDevices, public CycleDevice {
public:
    // The script.
    bool probeFails = false;
    bool mute = false;  // the playback mute switch
    // Runs inside capture(), after the block has been asked for.
    std::function<void()> duringCapture;

    // What happened, in order: "wave input", "mixer", "get mute",
    // "set mute 1", "capture 128", "close", "release 0".
    std::vector<std::string> calls;

    HWND window = nullptr;
    bool open = false;
    bool pending = false;
    std::int32_t pendingLength = 0;

    // The pending block is full: these samples (cut or padded with silence
    // to its length) come back with one notification.
    void complete(std::vector<std::int16_t> block);
    int count(const std::string& call) const;

    // TunerDevices
    bool createWaveInput(std::uintptr_t w) override;
    void createMixer() override;
    bool getMute() override;
    void setMute(bool m) override;
    CycleDevice& cycleDevice() override { return *this; }
    void release(bool muteWasOn) override;

    // CycleDevice
    void capture(std::int32_t n) override;
    bool canClose() const override { return open; }
    void close() override;
    std::int32_t bitsPerSample() const override { return 16; }
    const std::int16_t* samples16() const override { return m_samples.data(); }
    const std::uint8_t* samples8() const override { return nullptr; }

private:
    bool m_mixer = false;
    std::vector<std::int16_t> m_samples = std::vector<std::int16_t>(2048);
};

// n samples of a sine of this frequency and amplitude at 4096 Hz.
std::vector<std::int16_t> tone(double hz, double amplitude, int n);

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void createWindow();
    // Every waiting message through the program's own dispatch; false when
    // the window asked the program to end.
    bool pump();
    // Messages until the window asks the program to end, for at most 5 s.
    bool pumpUntilQuit();
    void clickButton(const char* name);
    void chooseMenuItem(const char* itemName);
    std::string panelText(int panel) const;
    std::string text(const char* control) const;
    RECT controlRect(HWND control) const;  // in its parent's client area
    COLORREF pixel(int x, int y) const;    // of the main window's client area
    // The window's cycle's analysis state; start-up has to have made the
    // cycle.
    const FFTUnit& fft() const;

    ScriptedDevices devices;
    std::unique_ptr<TMain> window;
    std::vector<std::string> messages;
    int halts = 0;
};

}  // namespace korvelo::win32::test
