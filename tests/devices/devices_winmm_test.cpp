// SPDX-License-Identifier: GPL-3.0-or-later
// The devices on the system's own multimedia API, as Wine gives it: capture
// through its PulseAudio driver from the private sound server, while
// scripts/with-tone.sh plays a tone into the monitored sink; the probe
// without a server; and the mixer calls with the records and sizes the mute
// needs, whatever Wine answers to them.

#include "core/classic/capturecycle.h"
#include "core/classic/fftunit.h"
#include "devices/cycledevice.h"
#include "devices/devicestate.h"
#include "devices/mixer.h"
#include "devices/messageandhalt.h"
#include "devices/wavein.h"
#include "platform/win32/messagewindow.h"
#include "tests/devices/devicetests.h"
#include "tests/support/realparts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace korvelo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The tone scripts/with-tone.sh plays for the test, in hertz, or 0.
int toneHertz()
{
    const char* v = std::getenv("KORVELO_TEST_TONE_HZ");
    return v ? std::atoi(v) : 0;
}

class WinmmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setShowMessage([this](const std::string& text) { m_messages.push_back(text); });
        setHalt([] { throw std::runtime_error("Halt"); });
        m_devices = std::make_unique<DeviceState>();
        m_devices->WaveInp = std::make_unique<TWaveInp>(*m_devices);
    }
    void TearDown() override
    {
        if (m_open)
            m_devices->WaveInp->Close();
        test::releaseDeviceObjects(m_devices);
    }

    void capture(std::int32_t n)
    {
        m_devices->WaveInp->Capture(n);
        m_open = true;
    }
    void close()
    {
        m_open = false;
        m_devices->WaveInp->Close();
    }

    // One block as the capture cycle takes it: capture, wait, close. Answers
    // the time from the request to the notification.
    std::optional<Clock::duration> block(std::int32_t n)
    {
        const auto asked = Clock::now();
        capture(n);
        const auto data = m_window.wait(3000ms);
        const auto arrived = Clock::now();
        close();
        if (!data)
            return std::nullopt;
        EXPECT_EQ(data->header, &m_devices->Wav->Header) << "the notification names our header";
        EXPECT_EQ(data->device, m_devices->WaveInp->Handle);
        return arrived - asked;
    }

    std::unique_ptr<DeviceState> m_devices;
    MessageWindow m_window;
    std::vector<std::string> m_messages;
    bool m_open = false;
};

// With the server and a tone playing (ctest runs these under with-tone.sh).
class WinmmCapture : public WinmmTest {
protected:
    void SetUp() override
    {
        KORVELO_NEEDS_REAL_AUDIO();
        ASSERT_GT(toneHertz(), 0) << "run under scripts/with-tone.sh HERTZ";
        WinmmTest::SetUp();
    }
};

TEST_F(WinmmCapture, ProbePicksSixteenBitsAndLeavesNothingOpen)
{
    m_devices->WaveInp->ProbeFormat(m_window.handle());
    EXPECT_EQ(m_devices->WaveInp->LastResult, 0);
    EXPECT_EQ(m_devices->WaveResult, 0);
    EXPECT_EQ(m_devices->BitsPerSample, 16);
    EXPECT_EQ(m_devices->WaveInp->Format.nAvgBytesPerSec, 8192u);
    EXPECT_EQ(m_devices->WaveInp->Format.nBlockAlign, 2u);
    EXPECT_TRUE(m_messages.empty());
    m_window.pump();
    EXPECT_EQ(m_window.opens(), 0) << "a query opens nothing";
}

TEST_F(WinmmCapture, ListeningAndRecordingBlocksDeliverTheTone)
{
    m_devices->WaveInp->ProbeFormat(m_window.handle());
    ASSERT_EQ(m_devices->BitsPerSample, 16);
    // Listening blocks first, as the tuner takes them, while the tone
    // reaches the monitor.
    std::vector<double> delays;
    for (int i = 0; i < 8; ++i) {
        const auto delay = block(ListenBlock);
        ASSERT_TRUE(delay) << "no notification for listening block " << i;
        EXPECT_EQ(m_devices->Wav->Header.dwBytesRecorded, 256u);
        delays.push_back(std::chrono::duration<double, std::milli>(*delay).count());
    }
    ASSERT_TRUE(block(RecordBlock)) << "no notification for the recording block";
    EXPECT_EQ(m_devices->Wav->Header.dwBufferLength, 4096u);
    EXPECT_EQ(m_devices->Wav->Header.dwBytesRecorded, 4096u);
    EXPECT_EQ(m_devices->Wav->LastResult, 0) << "the full block's unprepare";
    EXPECT_TRUE(m_messages.empty());
    const auto f = test::measureLastBlock(*m_devices, static_cast<float>(toneHertz()));
    ASSERT_TRUE(f.has_value());
    EXPECT_LT(std::abs(test::cents(*f, toneHertz())), 1.0) << "measured " << static_cast<double>(*f) << " Hz";
    std::string shown;
    for (const double d : delays)
        shown += std::to_string(static_cast<int>(d)) + " ";
    RecordProperty("ListenBlockDelaysMs", shown);
    std::printf("listening blocks arrived after (ms): %s\n", shown.c_str());
}

// The cycle's controls and output, keeping what they are shown.
class RecordingView final : public CycleControls, public CycleOutput {
public:
    void setTuneEnabled(bool enabled) override { tuneEnabled = enabled; }
    void setStopEnabled(bool enabled) override { stop = enabled; }
    bool stopEnabled() const override { return stop; }
    void focusStringSelector() override {}
    void focusTune() override {}
    void setStatusText(const std::string& text) override { statuses.push_back(text); }
    void setLevelPosition(std::int32_t position) override { levels.push_back(position); }
    std::int32_t trackBarPosition() const override { return 200; }
    std::int32_t selectedStringIndex() const override { return 1; }
    void drawNeedle(Extended ratio) override { needles.push_back(ratio); }

    bool tuneEnabled = true;
    bool stop = false;
    std::vector<std::string> statuses;
    std::vector<std::int32_t> levels;
    std::vector<Extended> needles;
};

TEST_F(WinmmCapture, StopDuringARecordingBlockGivesALateNotificationTheCycleIgnores)
{
    m_devices->WaveInp->ProbeFormat(m_window.handle());
    ASSERT_EQ(m_devices->BitsPerSample, 16);
    RecordingView view;
    WaveCycleDevice device(*m_devices);
    const std::int32_t tuningIndex = 1;  // Normal
    CaptureCycle cycle(view, view, device, tuningIndex);
    cycle.TrackBar1Change();  // threshold 200: the tone starts a recording at once
    cycle.TuneClick();
    // Listen until the cycle asks for the recording block.
    for (int i = 0; i < 20 && cycle.fft().BlockLength != RecordBlock; ++i) {
        ASSERT_TRUE(m_window.wait(3000ms)) << "no listening block";
        cycle.MMWimData();
    }
    ASSERT_EQ(cycle.fft().BlockLength, RecordBlock) << "the tone never reached the threshold";
    ASSERT_TRUE(device.isOpen());
    // A tenth of the half-second block, then Stop.
    EXPECT_FALSE(m_window.wait(100ms)) << "the recording block cannot be full yet";
    cycle.StopClick();
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(m_devices->Wav->LastResult, static_cast<std::int32_t>(WAVERR_STILLPLAYING))
        << "the buffer was still queued at the unprepare";
    EXPECT_EQ(m_devices->WaveInp->LastResult, 0) << "the close after the reset";
    const auto late = m_window.wait(3000ms);
    ASSERT_TRUE(late) << "the unfinished buffer comes back after the close";
    EXPECT_LT(m_devices->Wav->Header.dwBytesRecorded, 4096u);
    const std::size_t statuses = view.statuses.size();
    const std::size_t levels = view.levels.size();
    cycle.MMWimData();
    EXPECT_EQ(view.statuses.size(), statuses) << "the late notification is ignored";
    EXPECT_EQ(view.levels.size(), levels);
    EXPECT_FALSE(device.isOpen());
    EXPECT_TRUE(view.needles.empty());
    EXPECT_TRUE(m_messages.empty());
}

// Wine answers the mixer calls without implementing the software-side
// controls: the mute is not seen to change here. What is held: the calls
// the mute makes reach the read or write with their records and sizes, and
// the operations survive whatever the answers are. (Wine's close answers 0
// for a closed mixer too; the closing is held on the scripted fake.)
class WinmmMixer : public WinmmTest {
protected:
    void SetUp() override
    {
        KORVELO_NEEDS_REAL_AUDIO();
        WinmmTest::SetUp();
    }
};

TEST_F(WinmmMixer, MuteCallsCarryTheirRecordsAndSurviveWinesAnswers)
{
    ASSERT_GE(static_cast<std::int32_t>(mixerGetNumDevs()), 1) << "Wine has a mixer for the sink";
    m_devices->Mixer = std::make_unique<Tmixer>();
    const bool before = m_devices->Mixer->GetMute();
    const std::int32_t readResult = m_devices->Mixer->LastResult;
    EXPECT_EQ(m_devices->Mixer->Line.cbStruct, sizeof(MIXERLINEA));
    EXPECT_EQ(m_devices->Mixer->LineControls.cbStruct, sizeof(MIXERLINECONTROLSA));
    EXPECT_EQ(m_devices->Mixer->LineControls.cbmxctrl, sizeof(MIXERCONTROLA));
    EXPECT_EQ(m_devices->Mixer->LineControls.pamxctrl, &m_devices->Mixer->Control);
    EXPECT_EQ(m_devices->Mixer->LineControls.dwControlType, static_cast<DWORD>(MIXERCONTROL_CONTROLTYPE_MUTE));
    EXPECT_EQ(m_devices->Mixer->LineControls.dwLineID, m_devices->Mixer->Line.dwLineID);
    EXPECT_EQ(m_devices->Mixer->LineControls.cControls, 0u);
    EXPECT_EQ(m_devices->Mixer->Details.cbStruct, sizeof(MIXERCONTROLDETAILS));
    EXPECT_EQ(m_devices->Mixer->Details.dwControlID, m_devices->Mixer->Control.dwControlID);
    EXPECT_EQ(m_devices->Mixer->Details.cChannels, 1u);
    EXPECT_EQ(m_devices->Mixer->Details.cMultipleItems, 0u);
    EXPECT_EQ(m_devices->Mixer->Details.cbDetails, 4u);
    EXPECT_EQ(m_devices->Mixer->Details.paDetails, &m_devices->Mixer->Value);
    EXPECT_EQ(m_devices->Mixer->Line.dwComponentType, static_cast<DWORD>(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT))
        << "Wine found the wave-output line";
    EXPECT_EQ(m_devices->Mixer->Control.dwControlType, static_cast<DWORD>(MIXERCONTROL_CONTROLTYPE_MUTE))
        << "Wine found its mute control";

    m_devices->Mixer->SetMute(true);
    EXPECT_EQ(m_devices->Mixer->Value, 1u);
    const std::int32_t writeResult = m_devices->Mixer->LastResult;
    EXPECT_EQ(m_devices->Mixer->Details.paDetails, &m_devices->Mixer->Value);
    const bool during = m_devices->Mixer->GetMute();
    m_devices->Mixer->SetMute(before);
    EXPECT_EQ(m_devices->Mixer->Value, before ? 1u : 0u);
    RecordProperty("ReadResult", readResult);
    RecordProperty("WriteResult", writeResult);
    std::printf("Wine: mute read %d (answered %d), write answered %d, read after writing 1: %d\n",
                before ? 1 : 0, readResult, writeResult, during ? 1 : 0);
}

// Without the sound server (ctest points PULSE_SERVER nowhere for these).
class WinmmNoServer : public WinmmTest {};

TEST_F(WinmmNoServer, ProbeAsksForASoundCardAndTheMixerReadsFalse)
{
    m_devices->WaveInp->ProbeFormat(m_window.handle());
    EXPECT_EQ(m_devices->WaveInp->LastResult, 2);
    EXPECT_EQ(m_devices->WaveResult, 2);
    EXPECT_EQ(m_devices->BitsPerSample, 0);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], SoundCardMessage);
    m_devices->Mixer = std::make_unique<Tmixer>();
    EXPECT_FALSE(m_devices->Mixer->GetMute());
    m_devices->Mixer->SetMute(true);
    EXPECT_FALSE(m_devices->Mixer->GetMute() && mixerGetNumDevs() == 0) << "no mixer, no mute";
}

// The hidden window the tools and tests wait on: what is posted to it is
// taken in order, the open and close notifications are counted apart, and a
// wait for nothing ends at its bound.
TEST(MessageWindowTest, TakesBlockNotificationsInOrderAndWaitsNoLongerThanAsked)
{
    MessageWindow window;
    ASSERT_NE(window.handle(), nullptr);
    WAVEHDR first{};
    WAVEHDR second{};
    const auto device = reinterpret_cast<HWAVEIN>(std::uintptr_t{0x55});
    ASSERT_TRUE(PostMessageW(window.handle(), MM_WIM_OPEN, reinterpret_cast<WPARAM>(device), 0));
    ASSERT_TRUE(PostMessageW(window.handle(), MM_WIM_DATA, reinterpret_cast<WPARAM>(device),
                             reinterpret_cast<LPARAM>(&first)));
    // From another thread, as a driver posts.
    std::thread poster([&] {
        PostMessageW(window.handle(), MM_WIM_DATA, reinterpret_cast<WPARAM>(device),
                     reinterpret_cast<LPARAM>(&second));
        PostMessageW(window.handle(), MM_WIM_CLOSE, reinterpret_cast<WPARAM>(device), 0);
    });
    poster.join();

    const auto a = window.wait(2000ms);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->header, &first);
    EXPECT_EQ(a->device, device);
    const auto b = window.wait(2000ms);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->header, &second);
    window.pump();
    EXPECT_EQ(window.opens(), 1);
    EXPECT_EQ(window.closes(), 1);
    EXPECT_EQ(window.pending(), 0u);

    const auto before = Clock::now();
    EXPECT_FALSE(window.wait(150ms));
    const auto waited = Clock::now() - before;
    EXPECT_GE(waited, 140ms);
    EXPECT_LT(waited, 2000ms) << "a wait for nothing ends near its bound";
}

} // namespace
} // namespace korvelo
