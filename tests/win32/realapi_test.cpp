// SPDX-License-Identifier: GPL-3.0-or-later
// The window on the system's wave input, under Wine with the private sound
// server: the device's MM_WIM_DATA reaches the window procedure through
// CALLBACK_WINDOW and drives the cycle, one block after another; Stop's
// late notification is ignored. Block timing under Wine (42-62 ms for a
// listening block) is not relied on: only counts, with generous bounds.

#include "devices/wavetunerdevices.h"
#include "tests/support/realparts.h"
#include "win32/mainwindow.h"
#include "win32/winapp.h"

#include <commctrl.h>

#include <chrono>
#include <string>
#include <vector>

namespace korvelo::win32::test {
namespace {

// The real devices, with the cycle's calls counted on the way through.
class CountedDevices final : public TunerDevices, public CycleDevice {
public:
    bool createWaveInput(std::uintptr_t w) override { return m_real.createWaveInput(w); }
    void createMixer() override { m_real.createMixer(); }
    bool getMute() override { return m_real.getMute(); }
    void setMute(bool mute) override { m_real.setMute(mute); }
    CycleDevice& cycleDevice() override { return *this; }
    void release(bool muteWasOn) override { m_real.release(muteWasOn); }

    void capture(std::int32_t n) override
    {
        ++captures;
        m_real.cycleDevice().capture(n);
    }
    bool canClose() const override { return m_real.cycleDevice().canClose(); }
    void close() override
    {
        ++closes;
        m_real.cycleDevice().close();
    }
    std::int32_t bitsPerSample() const override { return m_real.cycleDevice().bitsPerSample(); }
    const std::int16_t* samples16() const override { return m_real.cycleDevice().samples16(); }
    const std::uint8_t* samples8() const override { return m_real.cycleDevice().samples8(); }

    int captures = 0;
    int closes = 0;

private:
    mutable WaveTunerDevices m_real;  // the cycle asks const questions of the real device
};

// Messages for a while, or until done() says so.
template <typename Done>
bool pumpUntil(std::chrono::milliseconds timeout, Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        processMessages();
    }
    return true;
}

std::string panel0(const TMain& window)
{
    wchar_t text[128] = {};
    SendMessageW(window.control("StatusBar1"), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
    return narrow(text);
}

TEST(RealWaveInputTest, BlocksComeBackThroughTheWindowsQueueUntilStop)
{
    KORVELO_NEEDS_REAL_AUDIO();
    std::vector<std::string> messages;
    setMessagePresenter([&messages](MessageKind, const std::string& text) { messages.push_back(text); });
    {
        CountedDevices devices;
        int halts = 0;
        TMain window(devices, [&halts] { ++halts; });
        ASSERT_EQ(halts, 0) << "the probe failed: " << (messages.empty() ? "" : messages.front());
        window.show();
        SendMessageW(window.control("Tune"), BM_CLICK, 0, 0);
        EXPECT_EQ(panel0(window), "Listening...");

        // Each block's notification closes the device and asks for the next. Under
        // Wine on a loaded machine blocks can come far slower than the cadence,
        // so the bound is generous; the wait ends with the eighth block.
        EXPECT_TRUE(pumpUntil(std::chrono::seconds(60), [&] { return devices.captures >= 8; }))
            << devices.captures << " blocks in 60 s";
        EXPECT_GE(devices.closes, devices.captures - 1);
        EXPECT_EQ(panel0(window), "Listening...") << "silence keeps the cycle listening";

        SendMessageW(window.control("Stop"), BM_CLICK, 0, 0);
        const int captures = devices.captures;
        // The given-back buffer's notification comes and changes nothing.
        pumpUntil(std::chrono::milliseconds(500), [] { return false; });
        EXPECT_EQ(devices.captures, captures) << "a block was asked for after Stop";
        EXPECT_EQ(panel0(window), "Press start to begin.");
        EXPECT_TRUE(messages.empty()) << messages.front();
    }
    setMessagePresenter({});
}

}  // namespace
}  // namespace korvelo::win32::test
