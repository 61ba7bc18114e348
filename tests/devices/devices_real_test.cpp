// The devices on the real sound server (scripts/sound-server.sh): the probe,
// a known tone through the pitch analysis, 8-bit capture, the mute switch as
// the server sees it, and a missing server.

#include "devices/mixer.h"
#include "devices/seams.h"
#include "devices/wavein.h"

#include "devicestate.h"

#include "core/capturecycle.h"
#include "core/fftunit.h"
#include "platform/eventqueue.h"
#include "tests/platform/support/realaudio.h"
#include "tests/platform/support/soundserver.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace korvelo;
using namespace std::chrono_literals;

namespace {

constexpr HWND Window{0x99};

using test::commandOutput;

// A sine of whole hertz played into the test sink while it lives: the
// server's own generator where it has one (PulseAudio), else a pacat stream
// fed one exact second of the sine over and over (PipeWire's pulse server
// has no sine module).
class Tone {
public:
    explicit Tone(int hertz)
    {
        const std::string sink = test::envOr("KORVELO_TEST_PLAY_SINK", "");
        m_module = commandOutput("pactl load-module module-sine sink=" + sink
                                 + " frequency=" + std::to_string(hertz) + " 2>/dev/null");
        if (moduleLoaded())
            return;
        m_module.clear();
        std::signal(SIGPIPE, SIG_IGN);  // a player that dies ends the feed, not the test
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        const std::string device = "--device=" + sink;
        const std::string rate = "--rate=" + std::to_string(PlayerRate);
        const char* argv[] = {"pacat", "--playback", "--raw", "--format=s16le", "--channels=1",
                              rate.c_str(), "--latency-msec=50", device.c_str(), nullptr};
        const int spawned = posix_spawnp(&m_player, "pacat", &actions, nullptr,
                                         const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        if (spawned != 0) {
            m_player = 0;
            close(fds[1]);
            return;
        }
        m_feed = fds[1];
        std::vector<std::int16_t> second(PlayerRate);
        for (int i = 0; i < PlayerRate; ++i)
            second[i] = static_cast<std::int16_t>(
                std::lround(16000.0 * std::sin(2.0 * M_PI * hertz * i / PlayerRate)));
        m_feeder = std::thread([this, second] {
            const auto bytes = static_cast<ssize_t>(second.size() * sizeof second[0]);
            while (!m_stop && write(m_feed, second.data(), static_cast<size_t>(bytes)) == bytes) {
            }
        });
        // The stream reaches the sink a moment after pacat starts: playing
        // once the server lists it.
        m_streaming = test::waitForServerObject("sink-inputs", m_player, 10000ms).has_value();
    }
    ~Tone()
    {
        if (!m_module.empty())
            commandOutput("pactl unload-module " + m_module);
        if (m_player > 0) {
            // The player's end fails the feeder's blocked write.
            m_stop = true;
            kill(m_player, SIGTERM);
            m_feeder.join();
            close(m_feed);
            waitpid(m_player, nullptr, 0);
        }
    }
    bool playing() const { return moduleLoaded() || (m_player > 0 && m_streaming); }

private:
    static constexpr int PlayerRate = 8000;
    bool moduleLoaded() const
    {
        return !m_module.empty() && m_module.find_first_not_of("0123456789") == std::string::npos;
    }

    std::string m_module;
    pid_t m_player = 0;
    bool m_streaming = false;
    int m_feed = -1;
    std::thread m_feeder;
    std::atomic<bool> m_stop{false};
};

class RealDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVELO_NEEDS_REAL_AUDIO();
        ASSERT_EQ(waveSelectBackend({"alsa", "", ""}), MMSYSERR_NOERROR);
        ASSERT_EQ(mixerSelectBackend("alsa", ""), MMSYSERR_NOERROR);
        waveSetNotificationSink(&m_queue);
        setShowMessage([this](const std::string& text) { m_messages.push_back(text); });
        setHalt([] { throw std::runtime_error("Halt"); });
        WaveInp = new TWaveInp;
    }
    void TearDown() override { test::releaseDevices(); }

    // One block as the capture cycle takes it: capture, wait, close.
    bool block(std::int32_t n)
    {
        WaveInp->Capture(n);
        const bool arrived = m_queue.wait(8000ms).has_value();
        WaveInp->Close();
        return arrived;
    }

    EventQueue m_queue;
    std::vector<std::string> m_messages;
};

TEST_F(RealDevices, ProbePicksSixteenBits)
{
    WaveInp->ProbeFormat(Window);
    EXPECT_EQ(WaveInp->LastResult, 0);
    EXPECT_EQ(BitsPerSample, 16);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(RealDevices, KnownToneMeasuresWithinOneCent)
{
    WaveInp->ProbeFormat(Window);
    ASSERT_EQ(BitsPerSample, 16);
    const Tone tone(110);
    ASSERT_TRUE(tone.playing()) << "no sine reached the test sink (pactl module or pacat stream)";
    // Let the tone reach the monitor, then record as the tuner does.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(block(ListenBlock));
    ASSERT_TRUE(block(RecordBlock));
    EXPECT_TRUE(m_messages.empty());
    const auto f = test::measureLastBlock(110.0f);
    ASSERT_TRUE(f.has_value());
    EXPECT_LT(std::abs(test::cents(*f, 110.0)), 1.0) << "measured " << static_cast<double>(*f) << " Hz";
}

TEST_F(RealDevices, EightBitCaptureWorks)
{
    // Set up the 8-bit format the probe falls back to.
    WaveInp->ProbeFormat(Window);
    BitsPerSample = 8;
    WaveInp->Format.nAvgBytesPerSec = 4096;
    WaveInp->Format.nBlockAlign = 1;
    WaveInp->Format.wBitsPerSample = 8;
    const Tone tone(220);
    ASSERT_TRUE(tone.playing());
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(block(ListenBlock));
    ASSERT_TRUE(block(RecordBlock));
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(Wav->Header.dwBytesRecorded, 2048u);
    int low = 255, high = 0;
    for (int i = 0; i < RecordBlock; ++i) {
        low = std::min<int>(low, Wav->Samples8[i]);
        high = std::max<int>(high, Wav->Samples8[i]);
    }
    EXPECT_LT(low, 128);
    EXPECT_GT(high, 128) << "unsigned samples around 128";
    const auto f = test::measureLastBlock(220.0f);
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
    Mixer = new Tmixer;
    for (bool set : {false, true}) {
        SCOPED_TRACE(set ? "set on the server: on" : "set on the server: off");
        commandOutput("pactl set-sink-mute " + sink + (set ? " 1" : " 0"));
        ASSERT_EQ(commandOutput(query), set ? "Mute: yes" : "Mute: no");
        EXPECT_EQ(Mixer->GetMute(), set);
        for (bool written : {!set, set}) {
            Mixer->SetMute(written);
            EXPECT_EQ(commandOutput(query), written ? "Mute: yes" : "Mute: no");
            EXPECT_EQ(Mixer->GetMute(), written);
        }
    }
    commandOutput("pactl set-sink-mute " + sink + " 0");
}

TEST_F(RealDevices, WithoutTheServerTheProbeAsksForASoundCard)
{
    const std::string saved = test::envOr("PULSE_SERVER", "");
    const std::string nowhere = "unix:" + ::testing::TempDir() + "korvelo-no-server";
    setenv("PULSE_SERVER", nowhere.c_str(), 1);
    ASSERT_EQ(waveSelectBackend({"alsa", "", ""}), MMSYSERR_NOERROR);
    WaveInp->ProbeFormat(Window);
    setenv("PULSE_SERVER", saved.c_str(), 1);
    EXPECT_EQ(WaveInp->LastResult, 2);
    EXPECT_EQ(BitsPerSample, 0);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "           This progam requires a sound card! \r"
                             " No sound card found or the sound card is properly\r"
                             "set up. Check you system propeties in Control Panel.");
    Mixer = new Tmixer;
    mixerSelectBackend("alsa", "");
    setenv("PULSE_SERVER", nowhere.c_str(), 1);
    EXPECT_EQ(mixerGetNumDevs(), 0u) << "no mixer without the server";
    EXPECT_FALSE(Mixer->GetMute());
    setenv("PULSE_SERVER", saved.c_str(), 1);
}

} // namespace
