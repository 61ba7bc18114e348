// SPDX-License-Identifier: GPL-3.0-or-later
// The devices on the real sound server (scripts/sound-server.sh): the probe,
// a known tone through the pitch analysis, 8-bit capture, the mute switch as
// the server sees it, and a missing server.

#include "devices/devicestate.h"
#include "devices/mixer.h"
#include "devices/messageandhalt.h"
#include "devices/wavein.h"

#include "devicetests.h"

#include "core/classic/capturecycle.h"
#include "core/classic/fftunit.h"
#include "platform/mm/eventqueue.h"
#include "tests/support/realparts.h"
#include "tests/support/serverobjects.h"
#include "tests/support/process.h"
#include "tests/support/toneplayer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace korvelo;
using namespace std::chrono_literals;

namespace {

constexpr HWND Window{0x99};

using test::commandOutput;

// A sine of whole hertz played into the test sink while it lives.
class Tone {
public:
    explicit Tone(int hertz) : m_player(m_dir.file("pacat.log"), hertz) { m_playing = m_player.start(16000.0); }
    bool playing() const { return m_playing; }

private:
    // Declared before the player because members are built in this order and the player's log path
    // comes from it; on destruction the player goes first, while the directory is still there.
    test::TempDir m_dir{"korvelo-tone"};
    test::TonePlayer m_player;
    bool m_playing = false;
};

class RealDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVELO_NEEDS_REAL_AUDIO();
        ASSERT_EQ(waveSelectBackend({"alsa", "", ""}), MMSYSERR_NOERROR);
        ASSERT_EQ(mixerSelectBackend("alsa", ""), MMSYSERR_NOERROR);
        // Capture's notifications land in this queue, where block() waits for them.
        waveSetNotificationSink(&m_queue);
        setShowMessage([this](const std::string& text) { m_messages.push_back(text); });
        // Throwing makes a halt fail the test that caused it, and the rest of the run goes on.
        setHalt([] { throw std::runtime_error("Halt"); });
        m_devices = std::make_unique<DeviceState>();
        m_devices->WaveInp = std::make_unique<TWaveInp>(*m_devices);
    }
    // Releases here rather than in the destructor: m_devices is declared first and would be
    // destroyed last, after the queue and the message list were gone.
    void TearDown() override { test::releaseDevices(m_devices); }

    // One block as the capture cycle takes it: capture, wait, close.
    bool block(std::int32_t n)
    {
        m_devices->WaveInp->Capture(n);
        // The result is kept until after Close, so a block that does not arrive within 8 s still
        // leaves the device closed.
        const bool arrived = m_queue.wait(8000ms).has_value();
        m_devices->WaveInp->Close();
        return arrived;
    }

    std::unique_ptr<DeviceState> m_devices;
    EventQueue m_queue;
    std::vector<std::string> m_messages;
};

TEST_F(RealDevices, ProbePicksSixteenBits)
{
    m_devices->WaveInp->ProbeFormat(Window);
    EXPECT_EQ(m_devices->WaveInp->LastResult, 0);
    EXPECT_EQ(m_devices->BitsPerSample, 16);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(RealDevices, KnownToneMeasuresWithinOneCent)
{
    m_devices->WaveInp->ProbeFormat(Window);
    ASSERT_EQ(m_devices->BitsPerSample, 16);
    const Tone tone(110);
    ASSERT_TRUE(tone.playing()) << "no sine reached the test sink";
    // Let the tone reach the monitor, then record as the tuner does.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(block(ListenBlock));
    ASSERT_TRUE(block(RecordBlock));
    EXPECT_TRUE(m_messages.empty());
    const auto f = test::measureLastBlock(*m_devices, 110.0f);
    ASSERT_TRUE(f.has_value());
    // One cent at 110 Hz is 110 x (2^(1/1200) - 1), about 0.064 Hz.
    EXPECT_LT(std::abs(test::cents(*f, 110.0)), 1.0) << "measured " << static_cast<double>(*f) << " Hz";
}

TEST_F(RealDevices, EightBitCaptureWorks)
{
    // Set up the 8-bit format the probe falls back to.
    m_devices->WaveInp->ProbeFormat(Window);
    // Set after the probe, which chooses the sample size itself. The fields must agree: one byte a
    // sample makes nBlockAlign 1, and 4096 samples a second of 1 byte make 4096 bytes a second.
    m_devices->BitsPerSample = 8;
    m_devices->WaveInp->Format.nAvgBytesPerSec = 4096;
    m_devices->WaveInp->Format.nBlockAlign = 1;
    m_devices->WaveInp->Format.wBitsPerSample = 8;
    const Tone tone(220);
    ASSERT_TRUE(tone.playing());
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(block(ListenBlock));
    ASSERT_TRUE(block(RecordBlock));
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(m_devices->Wav->Header.dwBytesRecorded, 2048u);
    // Starting at the opposite ends lets the first sample set both. Silence would leave both at
    // 128 and fail the two checks below.
    int low = 255, high = 0;
    for (int i = 0; i < RecordBlock; ++i) {
        low = std::min<int>(low, m_devices->Wav->Samples8[i]);
        high = std::max<int>(high, m_devices->Wav->Samples8[i]);
    }
    EXPECT_LT(low, 128);
    EXPECT_GT(high, 128) << "unsigned samples around 128";
    const auto f = test::measureLastBlock(*m_devices, 220.0f);
    ASSERT_TRUE(f.has_value());
    EXPECT_LT(std::abs(test::cents(*f, 220.0)), 1.0) << "measured " << static_cast<double>(*f) << " Hz";
}

// The switch as the server holds it, read and written through the mixer.
// (Start-up and shut-down around it: the window suite's real-server tests.)
TEST_F(RealDevices, MuteSwitchReadsAndWritesTheServersSwitch)
{
    const std::string sink = test::envOr("KORVELO_TEST_MUTED_SINK", "");
    ASSERT_FALSE(sink.empty());
    const std::string query = "pactl get-sink-mute " + sink;
    m_devices->Mixer = std::make_unique<Tmixer>();
    // Each round starts from a state set by pactl, then writes the opposite value before the
    // starting one: from off, on then off; from on, off then on. Both writes therefore change the
    // switch, and one that did nothing would show in pactl's answer.
    for (bool set : {false, true}) {
        SCOPED_TRACE(set ? "set on the server: on" : "set on the server: off");
        commandOutput("pactl set-sink-mute " + sink + (set ? " 1" : " 0"));
        ASSERT_EQ(commandOutput(query), set ? "Mute: yes" : "Mute: no");
        EXPECT_EQ(m_devices->Mixer->GetMute(), set);
        for (bool written : {!set, set}) {
            m_devices->Mixer->SetMute(written);
            EXPECT_EQ(commandOutput(query), written ? "Mute: yes" : "Mute: no");
            EXPECT_EQ(m_devices->Mixer->GetMute(), written);
        }
    }
    // The last round ends with the sink muted.
    commandOutput("pactl set-sink-mute " + sink + " 0");
}

TEST_F(RealDevices, WithoutTheServerTheProbeAsksForASoundCard)
{
    const std::string saved = test::envOr("PULSE_SERVER", "");
    const std::string nowhere = "unix:" + ::testing::TempDir() + "korvelo-no-server";
    // Changed before the backend is selected again, so that both the selection and the probe run
    // with an address where no server listens.
    setenv("PULSE_SERVER", nowhere.c_str(), 1);
    ASSERT_EQ(waveSelectBackend({"alsa", "", ""}), MMSYSERR_NOERROR);
    m_devices->WaveInp->ProbeFormat(Window);
    // Put back before the results are checked: a failed ASSERT leaves the test at once, and the
    // environment is shared by the whole process.
    setenv("PULSE_SERVER", saved.c_str(), 1);
    EXPECT_EQ(m_devices->WaveInp->LastResult, 2);
    EXPECT_EQ(m_devices->BitsPerSample, 0);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "           This progam requires a sound card! \r"
                             " No sound card found or the sound card is properly\r"
                             "set up. Check you system propeties in Control Panel.");
    // The mixer is made and its backend selected with the saved address in place; only then is the
    // server taken away, so the device count and GetMute are asked after the loss.
    m_devices->Mixer = std::make_unique<Tmixer>();
    mixerSelectBackend("alsa", "");
    setenv("PULSE_SERVER", nowhere.c_str(), 1);
    EXPECT_EQ(mixerGetNumDevs(), 0u) << "no mixer without the server";
    EXPECT_FALSE(m_devices->Mixer->GetMute());
    setenv("PULSE_SERVER", saved.c_str(), 1);
}

} // namespace
