// SPDX-License-Identifier: GPL-3.0-or-later
// One contract for every wave-input back end: what the devices rely on from
// waveInOpen ... waveInClose, whichever back end answers. The scripted fake
// and the recording input always run; the ALSA back end runs against a real
// sound server (see tests/support/realparts.h).

#include "platform/mm/eventqueue.h"
#include "platform/fake/fakewave.h"
#include "platform/mm/waveapi.h"

#include "tests/support/realparts.h"
#include "tests/support/wavwrite.h"
#include "tests/support/privateserver.h"
#include "tests/support/processstate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <csignal>
#include <fstream>
#include <future>
#include <numbers>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace korvelo;
using namespace std::chrono_literals;

namespace {

constexpr HWND Window{0x1234};

WAVEFORMATEX pcm(WORD bits)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = WaveRate;
    f.nBlockAlign = static_cast<WORD>(bits / 8);
    f.nAvgBytesPerSec = WaveRate * f.nBlockAlign;
    f.wBitsPerSample = bits;
    return f;
}

// A 220 Hz recording, one file per process: CTest runs the cases as
// parallel processes. The back end reads it whole when selected.
std::string writeRecording()
{
    std::vector<std::int16_t> s(4096);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(
            std::lround(8000 * std::sin(2 * std::numbers::pi * 220.0 * double(i) / 4096)));
    const std::string p =
        ::testing::TempDir() + "korvelo_contract_220_" + std::to_string(getpid()) + ".wav";
    try {
        test::writeSamples16(p, 4096, 1, s);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return {};
    }
    return p;
}

struct Backend {
    const char* name;
    bool real;  // needs the sound server
};

void PrintTo(const Backend& b, std::ostream* os)
{
    *os << b.name;
}

std::string backendName(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param.name;
}

class WaveContract : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        if (GetParam().real)
            KORVELO_NEEDS_REAL_AUDIO();
        WaveBackendOptions options{GetParam().name, "", ""};
        if (options.backend == "recording") {
            options.inputFile = writeRecording();
            ASSERT_FALSE(options.inputFile.empty());
        }
        const MMRESULT selected = waveSelectBackend(options);
        if (!options.inputFile.empty())
            std::remove(options.inputFile.c_str());
        ASSERT_EQ(selected, MMSYSERR_NOERROR) << waveBackendError();
        waveSetNotificationSink(&m_queue);
        m_fake = waveFakeBackend();
    }

    void TearDown() override
    {
        waveSetNotificationSink(nullptr);
        waveSelectBackend({"fake", "", ""});
    }

    bool isFake() const { return m_fake != nullptr; }

    // Makes n samples of sound arrive: fed at once to the fake, a matter of
    // waiting for the others.
    void arrive(std::size_t n)
    {
        if (m_fake)
            m_fake->feedSamples16(std::vector<std::int16_t>(n, 100));
    }
    void arrive8(std::size_t n)
    {
        if (m_fake)
            m_fake->feedSamples8(std::vector<std::uint8_t>(n, 200));
    }

    // Generous: a sound server's first stream on an idle sink can take
    // seconds to deliver its first samples.
    std::optional<WaveNotification> next(std::chrono::milliseconds timeout = 5000ms)
    {
        if (m_fake)
            m_fake->deliverNotifications();
        return m_queue.wait(timeout);
    }

    HWAVEIN openWindow(WORD bits = 16)
    {
        HWAVEIN h{};
        const WAVEFORMATEX f = pcm(bits);
        EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, static_cast<DWORD_PTR>(Window), 0, CALLBACK_WINDOW),
                  MMSYSERR_NOERROR);
        EXPECT_NE(h, HWAVEIN{});
        return h;
    }

    struct Block {
        std::vector<std::int16_t> memory;
        WAVEHDR header{};
        explicit Block(std::size_t bytes) : memory((bytes + 1) / 2)
        {
            header.lpData = reinterpret_cast<char*>(memory.data());
            header.dwBufferLength = static_cast<DWORD>(bytes);
        }
    };

    // One 128-sample block through a device opened for it, then closed; the
    // next notification must be this block's. After an earlier device was
    // closed, that also says nothing more came for it, as one more would
    // have arrived first.
    void oneBlock(const char* why = "the notification is another buffer's")
    {
        const HWAVEIN h = openWindow();
        Block b(256);
        ASSERT_EQ(waveInPrepareHeader(h, &b.header, WaveHdrSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(h, &b.header, WaveHdrSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
        arrive(128);
        const auto n = next();
        ASSERT_TRUE(n.has_value()) << "no notification for a full block";
        EXPECT_EQ(n->header, &b.header) << why;
        ASSERT_EQ(waveInUnprepareHeader(h, &b.header, WaveHdrSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInClose(h), MMSYSERR_NOERROR);
    }

    EventQueue m_queue;
    FakeWaveBackend* m_fake = nullptr;
};

TEST_P(WaveContract, QueryAcceptsBothWidthsAndOpensNothing)
{
    for (WORD bits : {WORD{16}, WORD{8}}) {
        SCOPED_TRACE(bits);
        const WAVEFORMATEX f = pcm(bits);
        HWAVEIN h{};
        EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
        EXPECT_EQ(h, HWAVEIN{}) << "a query writes no handle";
    }
    // Nothing was left open: a real open still succeeds and closes.
    const HWAVEIN h = openWindow();
    EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
}

TEST_P(WaveContract, FormatsOutsideMono4096PcmAreRefusedOrChecked)
{
    struct Row {
        const char* what;
        void (*change)(WAVEFORMATEX&);
        MMRESULT expected;
    };
    const Row rows[] = {
        {"not PCM", [](WAVEFORMATEX& f) { f.wFormatTag = 3; }, WAVERR_BADFORMAT},
        {"24 bits", [](WAVEFORMATEX& f) { f.wBitsPerSample = 24; f.nBlockAlign = 3; f.nAvgBytesPerSec = 3 * 4096; }, WAVERR_BADFORMAT},
        {"block align wrong", [](WAVEFORMATEX& f) { f.nBlockAlign = 1; }, WAVERR_BADFORMAT},
        {"bytes per second wrong", [](WAVEFORMATEX& f) { f.nAvgBytesPerSec = 44100; }, WAVERR_BADFORMAT},
        {"no channels", [](WAVEFORMATEX& f) { f.nChannels = 0; }, WAVERR_BADFORMAT},
        {"rate zero", [](WAVEFORMATEX& f) { f.nSamplesPerSec = 0; f.nAvgBytesPerSec = 0; }, WAVERR_BADFORMAT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        WAVEFORMATEX f = pcm(16);
        row.change(f);
        HWAVEIN h{};
        EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY), row.expected);
        EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, static_cast<DWORD_PTR>(Window), 0, CALLBACK_WINDOW),
                  row.expected);
        EXPECT_EQ(h, HWAVEIN{});
    }
}

TEST_P(WaveContract, ArgumentsAreChecked)
{
    const WAVEFORMATEX f = pcm(16);
    HWAVEIN h{};
    EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, nullptr, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveInOpen(&h, 3, &f, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, 0x8), MMSYSERR_INVALFLAG);
    EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 1, 0, 0x30000), MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &f, static_cast<DWORD_PTR>(Window), 0, CALLBACK_WINDOW),
              MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, CALLBACK_WINDOW), MMSYSERR_INVALPARAM)
        << "a window callback needs a window";
    EXPECT_EQ(h, HWAVEIN{});

    h = openWindow();
    Block b(256);
    EXPECT_EQ(waveInPrepareHeader(h, &b.header, 32), MMSYSERR_INVALPARAM) << "wrong record size";
    EXPECT_EQ(waveInPrepareHeader(h, nullptr, WaveHdrSize), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveInPrepareHeader(HWAVEIN{}, &b.header, WaveHdrSize), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(b.header.dwFlags, 0u) << "a refused prepare leaves the header alone";
    WAVEHDR empty{};
    EXPECT_EQ(waveInPrepareHeader(h, &empty, WaveHdrSize), MMSYSERR_INVALPARAM) << "no memory";
    EXPECT_EQ(waveInAddBuffer(h, &empty, WaveHdrSize), MMSYSERR_INVALPARAM) << "no memory";
    EXPECT_EQ(waveInAddBuffer(h, &b.header, WaveHdrSize), WAVERR_UNPREPARED);
    EXPECT_EQ(waveInAddBuffer(h, &b.header, WaveHdrSize - 1), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveInUnprepareHeader(h, &b.header, 0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveInStart(HWAVEIN{}), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInReset(HWAVEIN{}), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInClose(HWAVEIN{}), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
    // A closed handle is no longer valid.
    EXPECT_EQ(waveInStart(h), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInClose(h), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInPrepareHeader(h, &b.header, WaveHdrSize), MMSYSERR_INVALHANDLE);
}

TEST_P(WaveContract, SecondOpenWhileOpenIsBusy)
{
    const HWAVEIN h = openWindow();
    HWAVEIN other{};
    const WAVEFORMATEX f = pcm(16);
    EXPECT_EQ(waveInOpen(&other, WAVE_MAPPER, &f, static_cast<DWORD_PTR>(Window), 0, CALLBACK_WINDOW),
              MMSYSERR_ALLOCATED);
    EXPECT_EQ(other, HWAVEIN{});
    EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
    const HWAVEIN again = openWindow();
    EXPECT_NE(again, h) << "a new open gets a new handle";
    EXPECT_EQ(waveInClose(again), MMSYSERR_NOERROR);
}

// Opens from several threads at once: exactly one gets the device, every
// other one is told it is busy, and nothing aborts. Closes and queries race
// with them as well.
TEST_P(WaveContract, OpensFromSeveralThreadsAtOnceGiveTheDeviceToOne)
{
    constexpr int Threads = 6;
    const int rounds = GetParam().real ? 5 : 40;
    const WAVEFORMATEX f = pcm(16);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        std::atomic<int> waiting{Threads};
        std::vector<std::future<std::pair<MMRESULT, HWAVEIN>>> opens;
        for (int t = 0; t < Threads; ++t) {
            opens.push_back(std::async(std::launch::async, [&, t] {
                waiting.fetch_sub(1);
                while (waiting.load() > 0)
                    std::this_thread::yield();
                HWAVEIN h{};
                if (t == 0) {
                    // A query among the opens answers as ever.
                    HWAVEIN none{};
                    EXPECT_EQ(waveInOpen(&none, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY),
                              MMSYSERR_NOERROR);
                }
                const MMRESULT r = waveInOpen(&h, WAVE_MAPPER, &f,
                                              static_cast<DWORD_PTR>(Window), 0, CALLBACK_WINDOW);
                return std::make_pair(r, h);
            }));
        }
        int opened = 0;
        HWAVEIN winner{};
        for (auto& o : opens) {
            ASSERT_EQ(o.wait_for(10s), std::future_status::ready) << "an open never returned";
            const auto [r, h] = o.get();
            if (r == MMSYSERR_NOERROR) {
                ++opened;
                winner = h;
            } else {
                EXPECT_EQ(r, MMSYSERR_ALLOCATED);
                EXPECT_EQ(h, HWAVEIN{});
            }
        }
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(waveInClose(winner), MMSYSERR_NOERROR);
    }
    ASSERT_NO_FATAL_FAILURE(oneBlock()) << "the device still works afterwards";
}

TEST_P(WaveContract, FullBlockIsGivenBackWithOneNotification)
{
    for (WORD bits : {WORD{16}, WORD{8}}) {
        SCOPED_TRACE(bits);
        const HWAVEIN h = openWindow(bits);
        Block b(128 * bits / 8);
        ASSERT_EQ(waveInPrepareHeader(h, &b.header, WaveHdrSize), MMSYSERR_NOERROR);
        EXPECT_EQ(b.header.dwFlags, WHDR_PREPARED) << "exactly prepared, nothing else";
        ASSERT_EQ(waveInAddBuffer(h, &b.header, WaveHdrSize), MMSYSERR_NOERROR);
        EXPECT_TRUE(b.header.dwFlags & WHDR_INQUEUE);
        EXPECT_EQ(waveInUnprepareHeader(h, &b.header, WaveHdrSize), WAVERR_STILLPLAYING);
        EXPECT_EQ(waveInClose(h), WAVERR_STILLPLAYING) << "no close with a buffer queued";
        ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
        EXPECT_EQ(m_queue.size(), 0u) << "nothing is given back before the samples are in";
        if (bits == 16)
            arrive(128);
        else
            arrive8(128);

        const auto n = next();
        ASSERT_TRUE(n.has_value()) << "no MM_WIM_DATA for a full block";
        EXPECT_EQ(n->message, MM_WIM_DATA);
        EXPECT_EQ(n->target, Window);
        EXPECT_EQ(n->device, h);
        EXPECT_EQ(n->header, &b.header);
        EXPECT_EQ(b.header.dwBytesRecorded, b.header.dwBufferLength);
        EXPECT_EQ(b.header.dwFlags, WHDR_PREPARED | WHDR_DONE);

        EXPECT_EQ(waveInUnprepareHeader(h, &b.header, WaveHdrSize), MMSYSERR_NOERROR);
        EXPECT_EQ(b.header.dwFlags & WHDR_PREPARED, 0u);
        EXPECT_EQ(waveInReset(h), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
        oneBlock("exactly one notification per buffer");
    }
}

TEST_P(WaveContract, ResetGivesTheUnfinishedBufferBackWithALateNotification)
{
    const HWAVEIN h = openWindow();
    // On a real device, a short block ahead of it: once that one is done,
    // sound flows into the long one.
    Block lead(128);
    if (!isFake()) {
        ASSERT_EQ(waveInPrepareHeader(h, &lead.header, WaveHdrSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(h, &lead.header, WaveHdrSize), MMSYSERR_NOERROR);
    }
    Block b(4096);  // half a second: still being filled when the reset comes
    ASSERT_EQ(waveInPrepareHeader(h, &b.header, WaveHdrSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(h, &b.header, WaveHdrSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
    arrive(300);
    if (!isFake()) {
        const auto led = next();
        ASSERT_TRUE(led.has_value()) << "no sound came into the short block ahead";
        ASSERT_EQ(led->header, &lead.header);
        EXPECT_EQ(waveInUnprepareHeader(h, &lead.header, WaveHdrSize), MMSYSERR_NOERROR);
    }

    // The order the devices use: unprepare (fails, still queued), reset, close.
    EXPECT_EQ(waveInUnprepareHeader(h, &b.header, WaveHdrSize), WAVERR_STILLPLAYING);
    EXPECT_TRUE(b.header.dwFlags & WHDR_PREPARED);
    EXPECT_EQ(waveInReset(h), MMSYSERR_NOERROR);
    EXPECT_EQ(b.header.dwFlags & WHDR_INQUEUE, 0u);
    EXPECT_TRUE(b.header.dwFlags & WHDR_DONE);
    EXPECT_LT(b.header.dwBytesRecorded, b.header.dwBufferLength);
    if (isFake()) {
        EXPECT_EQ(b.header.dwBytesRecorded, 600u);
    }
    EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);

    const auto n = next();
    ASSERT_TRUE(n.has_value()) << "the reset buffer is announced too";
    EXPECT_EQ(n->header, &b.header);
    EXPECT_EQ(n->message, MM_WIM_DATA);
    oneBlock("one notification for the reset buffer, no more");
}

TEST_P(WaveContract, BuffersFillInQueueOrder)
{
    const HWAVEIN h = openWindow();
    Block first(256), second(256);
    for (Block* b : {&first, &second}) {
        ASSERT_EQ(waveInPrepareHeader(h, &b->header, WaveHdrSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(h, &b->header, WaveHdrSize), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
    arrive(256);
    const auto a = next();
    const auto b = next();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->header, &first.header);
    EXPECT_EQ(b->header, &second.header);
    EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
}

// Back ends with a clock (the fake's samples come when the test feeds them).
class TimedWaveContract : public WaveContract {};

TEST_P(TimedWaveContract, BlockTakesAsLongAsItsSamples)
{
    const HWAVEIN h = openWindow();
    // First a block through, so the stream is known to deliver (a server's
    // first stream can take seconds to start).
    Block first(256);
    ASSERT_EQ(waveInPrepareHeader(h, &first.header, WaveHdrSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(h, &first.header, WaveHdrSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
    const auto delivered = next();
    ASSERT_TRUE(delivered && delivered->header == &first.header) << "no first block";
    ASSERT_EQ(waveInReset(h), MMSYSERR_NOERROR);
    // Then the stream runs with the device stopped and nothing queued for a
    // fifth of a second (the case itself, not a wait for something): what
    // arrives meanwhile is dropped.
    std::this_thread::sleep_for(200ms);
    Block b(2 * 1024);  // 1024 samples, 250 ms
    ASSERT_EQ(waveInPrepareHeader(h, &b.header, WaveHdrSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(h, &b.header, WaveHdrSize), MMSYSERR_NOERROR);
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
    const auto n = next();
    const auto took = std::chrono::steady_clock::now() - begin;
    ASSERT_TRUE(n.has_value());
    // Samples from before the request would make it complete early.
    EXPECT_GE(took, 200ms);
    EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
}

// Back ends that close their stream when nobody has opened the device for a
// while must open a new one on the next open.
class IdleWaveContract : public WaveContract {
protected:
    // Record streams the sound server has open, by pactl.
    static int recordingStreams()
    {
        const test::CommandResult listed
            = test::run({"pactl", "list", "short", "source-outputs"}, {}, std::chrono::seconds(10));
        if (!listed.ok())
            return -1;
        return static_cast<int>(std::count(listed.output.begin(), listed.output.end(), '\n'));
    }
};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(IdleWaveContract);

TEST_P(IdleWaveContract, BlocksStillCompleteAfterTheStreamWentIdle)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(oneBlock());
        if (round == 0) {
            std::this_thread::sleep_for(11s);  // longer than the idle timeout
            EXPECT_EQ(recordingStreams(), 0) << "the idle stream is still open on the server";
        }
    }
}

// A sound server that stops answering (suspended, hung) must not hold up
// the end of the capture stream: the program has to be able to quit.
class StalledServerWaveContract : public WaveContract {
protected:
    static pid_t serverPid()
    {
        const std::string state = test::envOr("KORVELO_SOUND_SERVER_STATE", "");
        if (state.empty())
            return 0;
        std::ifstream in(state + "/sound-server.pid");
        long pid = 0;
        in >> pid;
        return static_cast<pid_t>(pid);
    }
};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StalledServerWaveContract);

TEST_P(StalledServerWaveContract, StreamEndsWhileTheServerIsStopped)
{
    const pid_t server = serverPid();
    ASSERT_GT(server, 0) << "no server pid under KORVELO_SOUND_SERVER_STATE";

    // One block through and the device closed: the stream stays open
    // underneath for the next block.
    ASSERT_NO_FATAL_FAILURE(oneBlock());

    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    // Stopped, not just signalled: from here every read waits on it.
    const bool stopped = test::waitUntilStopped(server, 5000ms);
    auto replaced = std::async(std::launch::async, [] { return waveSelectBackend({"fake", "", ""}); });
    const bool returned = replaced.wait_for(3s) == std::future_status::ready;
    ::kill(server, SIGCONT);
    EXPECT_TRUE(stopped) << "the server did not stop";
    EXPECT_TRUE(returned) << "ending the stream waited on a stopped server";
    EXPECT_EQ(replaced.get(), MMSYSERR_NOERROR);
}

// The sound server goes away while a block is being filled (killed, or
// ended in order): the block comes back with what it holds, the device
// closes as after any block, and the next open answers at once that there
// is no device. On a server of the test's own, so the others keep theirs.
class LostServerWaveContract : public WaveContract {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LostServerWaveContract);

TEST_P(LostServerWaveContract, BlockUnderWayComesBackAndTheNextOpenFindsNoDevice)
{
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(::strsignal(signal));
        test::PrivateSoundServer server;
        ASSERT_TRUE(server.start()) << server.error();
        server.useInThisProcess();
        // A new source, so its stream is opened on this server.
        ASSERT_EQ(waveSelectBackend({"alsa", "", ""}), MMSYSERR_NOERROR) << waveBackendError();
        ASSERT_NO_FATAL_FAILURE(oneBlock());

        const HWAVEIN h = openWindow();
        // A short block ahead of it: once that one is done, the long one is
        // being filled.
        Block lead(128);
        Block b(4096);  // half a second
        for (Block* queued : {&lead, &b}) {
            ASSERT_EQ(waveInPrepareHeader(h, &queued->header, WaveHdrSize), MMSYSERR_NOERROR);
            ASSERT_EQ(waveInAddBuffer(h, &queued->header, WaveHdrSize), MMSYSERR_NOERROR);
        }
        ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
        const auto led = next(5000ms);
        ASSERT_TRUE(led.has_value()) << "no sound came into the short block ahead";
        ASSERT_EQ(led->header, &lead.header);
        EXPECT_EQ(waveInUnprepareHeader(h, &lead.header, WaveHdrSize), MMSYSERR_NOERROR);
        ASSERT_EQ(::kill(server.pid(), signal), 0);

        const auto n = next(5000ms);
        ASSERT_TRUE(n.has_value()) << "the block under way never came back";
        EXPECT_EQ(n->header, &b.header);
        EXPECT_EQ(b.header.dwFlags, WHDR_PREPARED | WHDR_DONE);
        EXPECT_LT(b.header.dwBytesRecorded, b.header.dwBufferLength);
        EXPECT_EQ(waveInUnprepareHeader(h, &b.header, WaveHdrSize), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInReset(h), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);

        const auto begin = std::chrono::steady_clock::now();
        HWAVEIN again{};
        const WAVEFORMATEX f = pcm(16);
        EXPECT_EQ(waveInOpen(&again, WAVE_MAPPER, &f, static_cast<DWORD_PTR>(Window), 0, CALLBACK_WINDOW),
                  MMSYSERR_BADDEVICEID);
        EXPECT_EQ(again, HWAVEIN{});
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s) << "the failed open took too long";
        ASSERT_EQ(waveSelectBackend({"fake", "", ""}), MMSYSERR_NOERROR);
    }
}

#ifdef KORVELO_CONTRACT_REAL
#define KORVELO_CONTRACT_BACKENDS ::testing::Values(Backend{"alsa", true})
#define KORVELO_TIMED_BACKENDS ::testing::Values(Backend{"alsa", true})
#else
#define KORVELO_CONTRACT_BACKENDS ::testing::Values(Backend{"fake", false}, Backend{"recording", false})
#define KORVELO_TIMED_BACKENDS ::testing::Values(Backend{"recording", false})
#endif
INSTANTIATE_TEST_SUITE_P(Backends, WaveContract, KORVELO_CONTRACT_BACKENDS, backendName);
INSTANTIATE_TEST_SUITE_P(Backends, TimedWaveContract, KORVELO_TIMED_BACKENDS, backendName);
#ifdef KORVELO_CONTRACT_REAL
INSTANTIATE_TEST_SUITE_P(Backends, IdleWaveContract, ::testing::Values(Backend{"alsa", true}), backendName);
INSTANTIATE_TEST_SUITE_P(Backends, StalledServerWaveContract, ::testing::Values(Backend{"alsa", true}),
                         backendName);
INSTANTIATE_TEST_SUITE_P(Backends, LostServerWaveContract, ::testing::Values(Backend{"alsa", true}),
                         backendName);
#endif
#undef KORVELO_CONTRACT_BACKENDS
#undef KORVELO_TIMED_BACKENDS

} // namespace
