// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of the layer beside the contract: back-end selection, the
// scripted fake's own controls, the recording input's samples, the ALSA
// error table and the event queue.

#include "platform/alsa/alsaerrors.h"
#include "platform/mm/boundedcall.h"
#include "platform/mm/eventqueue.h"
#include "platform/fake/fakewave.h"
#include "platform/mm/wavebackend.h"
#include "platform/mm/waveapi.h"

#include "tests/support/wavwrite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace korvelo;
using namespace std::chrono_literals;

namespace {

// Exercises the wave input layer and its helpers, mostly through the global waveIn calls. A
// block's path is the same in most tests: a header is prepared and queued, the stream is started,
// samples fill the block, and a notification reaches an EventQueue, after which the test reads the
// header's flags and byte count. The selected back end and the notification sink are shared by all
// these calls, so a test that points the sink at its own queue has to clear it before that queue
// goes. The error table, the bounded calls, the queue and one recording test are driven directly.
constexpr HWND Window{7};

// One channel of 16 bits makes 2 bytes per sample frame, hence a block align of 2 and 2 * WaveRate
// bytes per second.
WAVEFORMATEX pcm16()
{
    return {WAVE_FORMAT_PCM, 1, WaveRate, 2 * WaveRate, 2, 16, 0};
}

// The fake is selected first so there is a known back end to keep. The refused name must appear in
// the error text and must not disturb that choice.
TEST(BackendSelection, UnknownNameKeepsTheCurrentBackEnd)
{
    ASSERT_EQ(waveSelectBackend({"fake", "", ""}), MMSYSERR_NOERROR);
    EXPECT_EQ(waveSelectBackend({"nonesuch", "", ""}), MMSYSERR_NODRIVER);
    EXPECT_NE(waveBackendError().find("nonesuch"), std::string::npos);
    EXPECT_EQ(waveBackendName(), "fake");
    EXPECT_NE(waveFakeBackend(), nullptr);
}

// A recording that cannot be read is refused on selection, while an unknown ALSA device is
// accepted there and refused on open, as the next test shows.
TEST(BackendSelection, UnreadableRecordingIsRefusedWithItsName)
{
    ASSERT_EQ(waveSelectBackend({"fake", "", ""}), MMSYSERR_NOERROR);
    const std::string missing = ::testing::TempDir() + "korvelo-no-such-file.wav";
    EXPECT_EQ(waveSelectBackend({"recording", "", missing}), MMSYSERR_ERROR);
    EXPECT_NE(waveBackendError().find("korvelo-no-such-file.wav"), std::string::npos) << waveBackendError();
    EXPECT_EQ(waveBackendName(), "fake");
}

TEST(BackendSelection, MissingAlsaDeviceIsNoSoundCard)
{
    // No server needed: a PCM name ALSA does not know.
    ASSERT_EQ(waveSelectBackend({"alsa", "korvelo_no_such_pcm", ""}), MMSYSERR_NOERROR);
    const WAVEFORMATEX f = pcm16();
    HWAVEIN h{};
    // A format query and a real open must give the same answer, so a caller that only asks learns
    // that the device is missing.
    EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, static_cast<DWORD_PTR>(Window), 0, CALLBACK_WINDOW),
              MMSYSERR_BADDEVICEID);
    EXPECT_EQ(h, HWAVEIN{});
    waveSelectBackend({"fake", "", ""});
}

// A capture whose read never returns (ALSA's file plug-in reading from a
// pipe nobody writes to, as a sound server's plug-in can wait for good on a
// dead connection): the stream is taken as lost and the block under way
// comes back with what it holds, instead of the cycle waiting for good.
TEST(StuckCapture, AReadThatNeverReturnsGivesTheBlockBack)
{
    using namespace std::chrono_literals;
    // Setting ALSA_CONFIG_PATH replaces ALSA's default configuration, so the system's own
    // alsa.conf has to be found and listed ahead of the test's file.
    std::string alsaConf;
    for (const char* f : {"/usr/share/alsa/alsa.conf", "/usr/local/share/alsa/alsa.conf", "/etc/alsa/alsa.conf"})
        if (::access(f, R_OK) == 0) {
            alsaConf = f;
            break;
        }
    ASSERT_FALSE(alsaConf.empty()) << "ALSA's alsa.conf not found";
    // The process ID keeps test runs that share a temporary directory apart. mkdir fails if the
    // directory already exists.
    const std::string dir = ::testing::TempDir() + "korvelo-stuck-" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    const std::string fifo = dir + "/samples";
    const std::string conf = dir + "/stuck.conf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        // The inner scope closes the stream, so the configuration is fully written before ALSA
        // reads it.
        std::ofstream out(conf);
        out << "pcm.korvelo_stuck {\n type file\n slave.pcm \"null\"\n file \"/dev/null\"\n"
            << " infile \"" << fifo << "\"\n format \"raw\"\n}\n";
    }
    // Held open for writing, so the plug-in's open does not wait for a
    // writer; what is written is all that ever comes.
    const int writer = ::open(fifo.c_str(), O_RDWR);
    // On Linux, opening a FIFO for both reading and writing does not wait for a peer, so this one
    // descriptor serves as the lasting writer.
    ASSERT_GE(writer, 0);
    // 256 bytes are 128 samples, far short of the 4096-byte block below, so the block cannot be
    // filled from the pipe.
    const std::vector<char> some(256, 0);
    ASSERT_EQ(::write(writer, some.data(), some.size()), static_cast<ssize_t>(some.size()));
    const char* oldPath = std::getenv("ALSA_CONFIG_PATH");
    // Copied, because the pointer from getenv may stop being valid once setenv changes the
    // variable.
    const std::string saved = oldPath ? oldPath : "";
    ::setenv("ALSA_CONFIG_PATH", (alsaConf + ":" + conf).c_str(), 1);

    EventQueue queue;
    waveSetNotificationSink(&queue);
    ASSERT_EQ(waveSelectBackend({"alsa", "korvelo_stuck", ""}), MMSYSERR_NOERROR);
    const WAVEFORMATEX f = pcm16();
    HWAVEIN h{};
    ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, static_cast<DWORD_PTR>(Window), 0, CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    // 2048 samples of 2 bytes match the 4096 given as the buffer length.
    std::vector<std::int16_t> memory(2048);
    WAVEHDR header{};
    header.lpData = reinterpret_cast<char*>(memory.data());
    header.dwBufferLength = 4096;
    ASSERT_EQ(waveInPrepareHeader(h, &header, WaveHdrSize), 0u);
    ASSERT_EQ(waveInAddBuffer(h, &header, WaveHdrSize), 0u);
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(waveInStart(h), 0u);

    // Waits longer than the 5 seconds checked below, so a block that comes back late is reported
    // as late and not as missing.
    const auto n = queue.wait(8000ms);
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_TRUE(n.has_value()) << "the block never came back from the stuck stream";
    EXPECT_LT(took, 5s);
    // Only these two flags may remain: the block is done and no longer marked as queued, so it
    // belongs to the caller again.
    EXPECT_EQ(header.dwFlags, WHDR_PREPARED | WHDR_DONE);
    EXPECT_LT(header.dwBytesRecorded, header.dwBufferLength);
    EXPECT_EQ(waveInUnprepareHeader(h, &header, WaveHdrSize), 0u);
    EXPECT_EQ(waveInClose(h), 0u);

    // Ending the back end leaves the stuck thread behind, bounded.
    const auto ending = std::chrono::steady_clock::now();
    // Switching away must not wait for the read that is still blocked on the pipe. The writer is
    // closed only further down, so the read is still stuck while this is timed.
    EXPECT_EQ(waveSelectBackend({"fake", "", ""}), MMSYSERR_NOERROR);
    EXPECT_LT(std::chrono::steady_clock::now() - ending, 1s);
    waveSetNotificationSink(nullptr);
    // The stuck read ends once the pipe has no writer.
    ::close(writer);
    // An unset variable and an empty one are different states, so a variable that was not set
    // before is removed again and not set to an empty string.
    if (oldPath)
        ::setenv("ALSA_CONFIG_PATH", saved.c_str(), 1);
    else
        ::unsetenv("ALSA_CONFIG_PATH");
    std::remove(conf.c_str());
    std::remove(fifo.c_str());
    ::rmdir(dir.c_str());
}

// The same error can mean different things at different steps: -EINVAL while setting the format is
// WAVERR_BADFORMAT, but during open it is a plain MMSYSERR_ERROR.
TEST(AlsaErrors, MappingTable)
{
    struct Row {
        int err;
        AlsaStep step;
        MMRESULT expected;
    };
    // Errors of a device or server that is gone or silent map to MMSYSERR_BADDEVICEID, and a
    // device in use maps to MMSYSERR_ALLOCATED.
    const Row rows[] = {
        {0, AlsaStep::Open, MMSYSERR_NOERROR},
        {-ENOENT, AlsaStep::Open, MMSYSERR_BADDEVICEID},
        {-ENODEV, AlsaStep::Open, MMSYSERR_BADDEVICEID},
        {-EIO, AlsaStep::Other, MMSYSERR_BADDEVICEID},
        {-ECONNREFUSED, AlsaStep::Open, MMSYSERR_BADDEVICEID},
        {-ENXIO, AlsaStep::Open, MMSYSERR_BADDEVICEID},
        {-ECONNRESET, AlsaStep::Other, MMSYSERR_BADDEVICEID},
        {-ETIMEDOUT, AlsaStep::Open, MMSYSERR_BADDEVICEID},  // a server that does not answer in time
        {-EBUSY, AlsaStep::Open, MMSYSERR_ALLOCATED},
        {-EAGAIN, AlsaStep::Open, MMSYSERR_ALLOCATED},
        {-EINVAL, AlsaStep::Format, WAVERR_BADFORMAT},
        {-EINVAL, AlsaStep::Open, MMSYSERR_ERROR},
        {-ENOMEM, AlsaStep::Format, MMSYSERR_NOMEM},
        {-EPERM, AlsaStep::Open, MMSYSERR_ERROR},
        {-EPIPE, AlsaStep::Other, MMSYSERR_ERROR},
    };
    for (const Row& row : rows)
        EXPECT_EQ(mapAlsaError(row.err, row.step), row.expected) << "error " << row.err;
}

// Calls into a server that may hang: an answer in time comes back; one that
// is late is given up at the limit; while it still hangs, later calls are
// not even started, and once it has finished they go through again.
TEST(BoundedCalls, LateCallIsGivenUpAndHoldsBackTheNextUntilItEnds)
{
    using namespace std::chrono_literals;
    BoundedCalls calls(100ms);
    EXPECT_EQ(calls.call([] { return 7; }), std::optional<int>(7));

    std::promise<void> release;
    // A shared future can be copied into the late call, which then holds its own reference and
    // does not depend on this variable.
    std::shared_future<void> released = release.get_future().share();
    // Owned by the late call too: it may finish after the test.
    auto lateFinished = std::make_shared<std::atomic<bool>>(false);
    const auto begin = std::chrono::steady_clock::now();
    // The call blocks until release is set further down, so it cannot finish within the 100 ms
    // limit and the result comes back empty.
    const auto late = calls.call([released, lateFinished] {
        released.wait();
        *lateFinished = true;
        return 1;
    });
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_FALSE(late.has_value());
    // The lower bound shows that the call was given its full time; the upper one shows that the
    // caller was let go while the call still hung.
    EXPECT_GE(took, 100ms);
    EXPECT_LT(took, 2s);

    std::atomic<int> started{0};
    const auto refused = calls.call([&started] { return ++started; });
    EXPECT_FALSE(refused.has_value()) << "a call went through while an earlier one hangs";
    EXPECT_EQ(started.load(), 0) << "it was not even started";

    release.set_value();
    std::optional<int> again;
    // The late call ends on its own time after the release, so the next one is tried up to 200
    // times with 10 ms between tries.
    for (int i = 0; i < 200 && !again; ++i) {
        again = calls.call([&started] { return ++started; });
        if (!again)
            std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(lateFinished->load());
    // The counter reaches exactly 1, which also proves that none of the calls refused in the loop
    // had been started.
    EXPECT_EQ(again, std::optional<int>(1)) << "calls did not go through once the late one ended";
}

// Gives each test the fake as the selected back end, with its notifications going to m_queue. The
// fake has its own script and feed calls, reached through m_fake, while the code under test is
// reached through the waveIn functions.
class FakeWave : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(waveSelectBackend({"fake", "", ""}), MMSYSERR_NOERROR);
        m_fake = waveFakeBackend();
        ASSERT_NE(m_fake, nullptr);
        waveSetNotificationSink(&m_queue);
    }
    // Runs before the fixture's members are destroyed, so no notification can be posted to a queue
    // that is gone.
    void TearDown() override { waveSetNotificationSink(nullptr); }

    // Uses EXPECT because GoogleTest's fatal assertions need a function that returns void. On
    // failure the caller gets whatever handle the call left, null if it stored none.
    HWAVEIN open()
    {
        HWAVEIN h{};
        const WAVEFORMATEX f = pcm16();
        EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, static_cast<DWORD_PTR>(Window), 0, CALLBACK_WINDOW), 0u);
        return h;
    }

    // Borrowed from the layer and not deleted here. It is looked up again for each test, after the
    // selection.
    FakeWaveBackend* m_fake = nullptr;
    EventQueue m_queue;
};

// Two queued results, 5 and 6, are used up in order, and the third start then reaches the device
// and gives 0. A default result is not used up, so both resets give 9.
TEST_F(FakeWave, ScriptedResultsComeQueuedFirstThenDefaultThenOwn)
{
    m_fake->queueResult("waveInStart", 5);
    m_fake->queueResult("waveInStart", 6);
    m_fake->setDefaultResult("waveInReset", 9);
    const HWAVEIN h = open();
    EXPECT_EQ(waveInStart(h), 5u);
    EXPECT_EQ(waveInStart(h), 6u);
    EXPECT_EQ(waveInStart(h), 0u);
    EXPECT_EQ(waveInReset(h), 9u);
    EXPECT_EQ(waveInReset(h), 9u);
    EXPECT_EQ(waveInClose(h), 0u);
    // No result is scripted for this call any more, so the closed handle is noticed.
    EXPECT_EQ(waveInStart(h), MMSYSERR_INVALHANDLE) << "without a script the device answers";
}

// A scripted error stands in for the call: no handle is stored, the device stays closed, and a
// failed prepare leaves the header's flags at 0.
TEST_F(FakeWave, ScriptedFailureDoesNothing)
{
    m_fake->queueResult("waveInOpen", MMSYSERR_ALLOCATED);
    HWAVEIN h{};
    const WAVEFORMATEX f = pcm16();
    EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, static_cast<DWORD_PTR>(Window), 0, CALLBACK_WINDOW),
              MMSYSERR_ALLOCATED);
    EXPECT_EQ(h, HWAVEIN{});
    EXPECT_FALSE(m_fake->isOpen());

    // The queued error was spent on the first attempt, so this open goes through.
    h = open();
    std::vector<std::int16_t> memory(128);
    WAVEHDR header{};
    header.lpData = reinterpret_cast<char*>(memory.data());
    header.dwBufferLength = 256;
    m_fake->queueResult("waveInPrepareHeader", 3);
    EXPECT_EQ(waveInPrepareHeader(h, &header, WaveHdrSize), 3u);
    EXPECT_EQ(header.dwFlags, 0u);
    EXPECT_EQ(waveInClose(h), 0u);
}

// Walks one block through its whole life and compares the log with it. A format query is logged
// under a name of its own, which tells it from a real open.
TEST_F(FakeWave, LogsEveryCallWithItsArguments)
{
    const WAVEFORMATEX f = pcm16();
    HWAVEIN q{};
    waveInOpen(&q, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY);
    const HWAVEIN h = open();
    std::vector<std::int16_t> memory(128);
    WAVEHDR header{};
    header.lpData = reinterpret_cast<char*>(memory.data());
    header.dwBufferLength = 256;
    waveInPrepareHeader(h, &header, WaveHdrSize);
    waveInAddBuffer(h, &header, WaveHdrSize);
    waveInStart(h);
    waveInReset(h);
    waveInUnprepareHeader(h, &header, WaveHdrSize);
    waveInClose(h);

    const auto calls = m_fake->calls();
    ASSERT_EQ(m_fake->callNames(),
              (std::vector<std::string>{"waveInOpen(query)", "waveInOpen", "waveInPrepareHeader",
                                        "waveInAddBuffer", "waveInStart", "waveInReset",
                                        "waveInUnprepareHeader", "waveInClose"}));
    EXPECT_EQ(calls[0].deviceId, WAVE_MAPPER);
    EXPECT_EQ(calls[0].flags, WAVE_FORMAT_QUERY);
    EXPECT_EQ(calls[0].format.wBitsPerSample, 16);
    EXPECT_EQ(calls[1].callback, static_cast<DWORD_PTR>(Window));
    EXPECT_EQ(calls[1].flags, CALLBACK_WINDOW);
    EXPECT_EQ(calls[1].handle, h);
    EXPECT_EQ(calls[2].header, &header);
    EXPECT_EQ(calls[2].bufferLength, 256u);
    EXPECT_EQ(calls[2].flagsBefore, 0u);
    // The log holds the flags as they were when the call came in: prepared when the block is
    // queued, and prepared and done when it is unprepared after the reset.
    EXPECT_EQ(calls[3].flagsBefore, WHDR_PREPARED);
    EXPECT_EQ(calls[6].flagsBefore, WHDR_PREPARED | WHDR_DONE);
    // Starts at 1 because entry 0 is the query, which opens no device and has no handle to
    // compare.
    for (std::size_t i = 1; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].handle, h) << calls[i].function;
}

TEST_F(FakeWave, PrepareFlagsCanBeScripted)
{
    const HWAVEIN h = open();
    std::vector<std::int16_t> memory(128);
    WAVEHDR header{};
    header.lpData = reinterpret_cast<char*>(memory.data());
    header.dwBufferLength = 256;
    // Makes the next prepare succeed with a flag it would not normally set, so callers can be
    // tested against a header that looks finished before it was queued.
    m_fake->queuePrepareFlags(WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(waveInPrepareHeader(h, &header, WaveHdrSize), 0u);
    EXPECT_EQ(header.dwFlags, WHDR_PREPARED | WHDR_DONE);
    // Cleared so the second prepare starts from a fresh header and its flags come from that call
    // alone.
    header.dwFlags = 0;
    EXPECT_EQ(waveInPrepareHeader(h, &header, WaveHdrSize), 0u);
    EXPECT_EQ(header.dwFlags, WHDR_PREPARED) << "one scripted prepare only";
    EXPECT_EQ(waveInClose(h), 0u);
}

TEST_F(FakeWave, RefusedWidthAnswersBadFormat)
{
    m_fake->refuseBits(16);
    const WAVEFORMATEX f16 = pcm16();
    // 8-bit mono has 1 byte per frame, so the bytes per second equal the sample rate.
    const WAVEFORMATEX f8{WAVE_FORMAT_PCM, 1, WaveRate, WaveRate, 1, 8, 0};
    HWAVEIN h{};
    EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f16, 0, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
    EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f16, static_cast<DWORD_PTR>(Window), 0, CALLBACK_WINDOW),
              WAVERR_BADFORMAT);
    // The refusal is tied to the width: with 16 bits refused, 8 bits are still accepted.
    EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f8, 0, 0, WAVE_FORMAT_QUERY), 0u);
}

TEST_F(FakeWave, NotificationsWaitForTheTestAndSamplesBeforeTheRequestAreDropped)
{
    const HWAVEIN h = open();
    m_fake->feedSamples16({1, 2, 3});  // nothing queued yet: lost, as between blocks
    // Filled with -1, a value that is never fed, so a sample that was not written would show up in
    // the comparison.
    std::vector<std::int16_t> memory(4, -1);
    WAVEHDR header{};
    header.lpData = reinterpret_cast<char*>(memory.data());
    header.dwBufferLength = 8;
    waveInPrepareHeader(h, &header, WaveHdrSize);
    waveInAddBuffer(h, &header, WaveHdrSize);
    m_fake->feedSamples16({4, 5});  // queued but not started: lost as well
    waveInStart(h);
    m_fake->feedSamples16({10, -20, 30});
    // Three samples of 2 bytes are counted as they arrive, before the block is full.
    EXPECT_EQ(header.dwBytesRecorded, 6u);
    // The block has room for one more sample: -40 fills it to 8 bytes and 50 is dropped, as no
    // other block is queued.
    m_fake->feedSamples16({-40, 50});
    EXPECT_EQ(memory, (std::vector<std::int16_t>{10, -20, 30, -40}));
    EXPECT_EQ(m_fake->pendingNotifications(), 1u);
    EXPECT_EQ(m_queue.size(), 0u) << "held until the test lets it go";
    EXPECT_EQ(m_fake->deliverNotifications(), 1u);
    EXPECT_EQ(m_queue.size(), 1u);

    m_fake->setDeliverImmediately(true);
    header.dwFlags = 0;
    waveInPrepareHeader(h, &header, WaveHdrSize);
    waveInAddBuffer(h, &header, WaveHdrSize);
    // A reset gives the empty block back too, and with immediate delivery its notification joins
    // the earlier one, which was not taken out, making two.
    waveInReset(h);
    EXPECT_EQ(m_queue.size(), 2u);
    waveInClose(h);
}

// A stream that breaks (the sound server went away) gives the queued
// buffers back with what they hold, as a reset would, and every buffer
// queued on that open afterwards comes straight back: the cycle never waits
// on a dead stream. The next open starts the stream afresh.
TEST_F(FakeWave, LostStreamGivesEveryBufferBackWithWhatItHolds)
{
    // With immediate delivery the queue's size shows at once whether a buffer has come back.
    m_fake->setDeliverImmediately(true);
    const HWAVEIN h = open();
    std::vector<std::int16_t> first(128, -1), second(128, -1);
    WAVEHDR a{}, b{};
    a.lpData = reinterpret_cast<char*>(first.data());
    a.dwBufferLength = 256;
    b.lpData = reinterpret_cast<char*>(second.data());
    b.dwBufferLength = 256;
    ASSERT_EQ(waveInPrepareHeader(h, &a, WaveHdrSize), 0u);
    ASSERT_EQ(waveInAddBuffer(h, &a, WaveHdrSize), 0u);
    ASSERT_EQ(waveInStart(h), 0u);
    // 3 samples make 6 of the block's 256 bytes, so the block is still queued when the stream is
    // lost.
    m_fake->feedSamples16({7, 8, 9});

    m_fake->loseStream();
    ASSERT_EQ(m_queue.size(), 1u) << "the queued buffer is given back";
    // Taking the notification also empties the queue, so the next size check counts buffer b
    // alone.
    EXPECT_EQ(m_queue.tryTake()->header, &a);
    EXPECT_EQ(a.dwBytesRecorded, 6u);
    EXPECT_EQ(a.dwFlags, WHDR_PREPARED | WHDR_DONE);
    m_fake->feedSamples16({1, 2});
    EXPECT_EQ(a.dwBytesRecorded, 6u) << "nothing arrives after the loss";

    ASSERT_EQ(waveInPrepareHeader(h, &b, WaveHdrSize), 0u);
    ASSERT_EQ(waveInAddBuffer(h, &b, WaveHdrSize), 0u);
    ASSERT_EQ(m_queue.size(), 1u) << "a buffer queued on the lost stream comes back at once";
    EXPECT_EQ(m_queue.tryTake()->header, &b);
    EXPECT_EQ(b.dwBytesRecorded, 0u);
    EXPECT_EQ(b.dwFlags, WHDR_PREPARED | WHDR_DONE);
    // Buffers returned by a lost stream are handled like others: unprepare, reset and close all
    // still succeed on this handle.
    EXPECT_EQ(waveInUnprepareHeader(h, &a, WaveHdrSize), 0u);
    EXPECT_EQ(waveInUnprepareHeader(h, &b, WaveHdrSize), 0u);
    EXPECT_EQ(waveInReset(h), 0u);
    EXPECT_EQ(waveInClose(h), 0u);

    // A new open has a stream again.
    const HWAVEIN again = open();
    a.dwFlags = 0;
    ASSERT_EQ(waveInPrepareHeader(again, &a, WaveHdrSize), 0u);
    ASSERT_EQ(waveInAddBuffer(again, &a, WaveHdrSize), 0u);
    ASSERT_EQ(waveInStart(again), 0u);
    // 128 samples of 2 bytes fill the 256-byte block exactly, so it comes back full and not cut
    // short.
    m_fake->feedSamples16(std::vector<std::int16_t>(128, 5));
    ASSERT_EQ(m_queue.size(), 1u);
    EXPECT_EQ(a.dwBytesRecorded, 256u);
    EXPECT_EQ(waveInClose(again), 0u);

    // A stream that breaks while the open is still starting it: the device
    // made of it is lost from the first buffer on.
    ASSERT_TRUE(m_queue.tryTake().has_value());
    // Has to be set before the open, since it concerns the stream that the open creates.
    m_fake->loseStreamAsItStarts();
    const HWAVEIN third = open();
    a.dwFlags = 0;
    ASSERT_EQ(waveInPrepareHeader(third, &a, WaveHdrSize), 0u);
    ASSERT_EQ(waveInAddBuffer(third, &a, WaveHdrSize), 0u);
    // No start was called on this handle. The buffer comes back from being queued alone.
    EXPECT_EQ(m_queue.size(), 1u) << "the buffer waits on a stream that has already broken";
    EXPECT_EQ(a.dwFlags, WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(waveInClose(third), 0u);
}

TEST(RecordingInput, DeliversTheRecordingLoopingInBothWidths)
{
    // The values run from -12800 to 12544 in steps of 256. Each occurs once, so a sample tells its
    // position, and each is a multiple of 256, so the 8-bit form loses nothing: -12800 becomes 78,
    // and (78 - 128) * 256 is -12800 again.
    std::vector<std::int16_t> ramp(100);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<std::int16_t>(i * 256 - 12800);
    const std::string path = ::testing::TempDir() + "korvelo-ramp-" + std::to_string(getpid()) + ".wav";
    ASSERT_NO_THROW(test::writeSamples16(path, 4096, 1, ramp));
    const MMRESULT selected = waveSelectBackend({"recording", "", path});
    // Removed before the result is checked, so a failed selection leaves no file behind. The
    // recording must go on playing after its name is gone.
    std::remove(path.c_str());
    ASSERT_EQ(selected, MMSYSERR_NOERROR) << waveBackendError();
    EventQueue queue;
    waveSetNotificationSink(&queue);
    // Also when an assertion ends the test early: the recording keeps
    // posting, and the queue is about to go.
    struct Restore {
        // Declared after the queue and so destroyed before it. The sink is cleared first, then the
        // recording back end is replaced.
        ~Restore()
        {
            waveSetNotificationSink(nullptr);
            waveSelectBackend({"fake", "", ""});
        }
    } restore;

    for (WORD bits : {WORD{16}, WORD{8}}) {
        SCOPED_TRACE(bits);
        const WORD align = bits / 8;
        const WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, WaveRate, WaveRate * align, align, bits, 0};
        HWAVEIN h{};
        ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, static_cast<DWORD_PTR>(Window), 0, CALLBACK_WINDOW), 0u);
        // 250 samples are two and a half times the ramp of 100, so the block passes the loop point
        // at least twice wherever it begins.
        std::vector<std::byte> memory(250 * align);
        WAVEHDR header{};
        header.lpData = reinterpret_cast<char*>(memory.data());
        header.dwBufferLength = static_cast<DWORD>(memory.size());
        ASSERT_EQ(waveInPrepareHeader(h, &header, WaveHdrSize), 0u);
        ASSERT_EQ(waveInAddBuffer(h, &header, WaveHdrSize), 0u);
        ASSERT_EQ(waveInStart(h), 0u);
        ASSERT_TRUE(queue.wait(2000ms).has_value());

        // Consecutive samples of the ramp, wrapping from its end to its start.
        auto sample = [&](std::size_t i) -> int {
            // 16-bit samples are stored low byte first, and the cast to int16_t restores the sign.
            // 8-bit samples are unsigned with 128 as silence, so they are shifted and scaled back
            // to the ramp's range.
            if (bits == 16)
                return static_cast<std::int16_t>(std::to_integer<int>(memory[2 * i])
                                                 | std::to_integer<int>(memory[2 * i + 1]) << 8);
            return (std::to_integer<int>(memory[i]) - 128) * 256;
        };
        const int first = sample(0);
        std::size_t start = 0;
        // The block may begin anywhere in the recording, so its first sample is looked up in the
        // ramp and the rest is compared from there.
        while (start < ramp.size() && ramp[start] != first)
            ++start;
        ASSERT_LT(start, ramp.size()) << "sample " << first << " is not from the recording";
        for (std::size_t i = 0; i < 250; ++i)
            ASSERT_EQ(sample(i), ramp[(start + i) % ramp.size()]) << "at " << i;
        ASSERT_EQ(waveInUnprepareHeader(h, &header, WaveHdrSize), 0u);
        ASSERT_EQ(waveInClose(h), 0u);
    }
}

// A capture thread held up for seconds (the process stopped, the machine
// suspended) owes that much recording when it runs again: it hands on one
// second of it, as a sound card's full buffer would, and the recording goes
// on from where it was.
TEST(RecordingInput, AfterAStallOnlyTheLastSecondIsDelivered)
{
    // Values from -16000 to 15968 in steps of 32, each used once, so a sample can be turned back
    // into its index.
    std::vector<std::int16_t> ramp(1000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<std::int16_t>(i * 32 - 16000);
    const std::string path = ::testing::TempDir() + "korvelo-stall-" + std::to_string(getpid()) + ".wav";
    ASSERT_NO_THROW(test::writeSamples16(path, 4096, 1, ramp));
    // Uses the capture source directly, without the wave layer, so the test sees each delivery as
    // the capture thread makes it.
    std::unique_ptr<CaptureSource> source = makeRecordingCaptureSource(path);
    std::remove(path.c_str());

    std::mutex mutex;
    std::condition_variable delivered;
    std::vector<std::vector<std::int16_t>> chunks;
    auto deliver = [&](const std::byte* data, std::size_t bytes) {
        std::vector<std::int16_t> chunk(bytes / 2);
        for (std::size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = static_cast<std::int16_t>(std::to_integer<int>(data[2 * i])
                                                 | std::to_integer<int>(data[2 * i + 1]) << 8);
        // The capture thread adds chunks while the test waits for them, so both sides use this
        // mutex. It is released before the sleep, or the test thread would be shut out for the
        // whole stall.
        std::unique_lock lock(mutex);
        chunks.push_back(std::move(chunk));
        const bool first = chunks.size() == 1;
        lock.unlock();
        delivered.notify_all();
        // The stall itself: the first delivery holds the capture thread
        // for two and a half seconds of wall-clock time.
        if (first)
            std::this_thread::sleep_for(2500ms);
    };
    ASSERT_EQ(source->run(pcm16(), deliver, {}), MMSYSERR_NOERROR);
    std::unique_lock lock(mutex);
    // The second delivery can come only after the 2.5 second stall, so the limit of 10 seconds
    // leaves ample time.
    const bool two = delivered.wait_for(lock, 10s, [&] { return chunks.size() >= 2; });
    // The delivery takes the same mutex, so stopping the source with it held could leave both
    // threads waiting for each other.
    lock.unlock();
    // Stopped before the assertions, which may leave the test early and which read the chunks
    // without the mutex.
    source->halt();
    ASSERT_TRUE(two) << "no delivery after the stall";
    ASSERT_FALSE(chunks[0].empty());
    // About 2.5 seconds of samples are owed by then, but exactly one second, WaveRate samples, may
    // be handed on.
    EXPECT_EQ(chunks[1].size(), std::size_t{WaveRate}) << "samples owed for the whole stall";
    ASSERT_FALSE(chunks[1].empty());
    // Inverts the ramp: -15968 gives (−15968 + 16000) / 32 = 1.
    const auto at = [&](std::int16_t v) { return static_cast<std::size_t>((v + 16000) / 32); };
    // The modulo covers a first chunk that ends on the last sample: after index 999 comes index 0.
    EXPECT_EQ(at(chunks[1].front()), (at(chunks[0].back()) + 1) % ramp.size())
        << "the recording did not go on from where the stall found it";
}

TEST(EventQueueTest, WaitsTimesOutAndKeepsOrderAcrossThreads)
{
    EventQueue queue;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(queue.wait(50ms).has_value());
    EXPECT_GE(std::chrono::steady_clock::now() - before, 50ms);

    // Each header's address serves as its identity, and the vector is not resized, so the
    // addresses stay valid while both threads use them.
    std::vector<WAVEHDR> headers(50);
    std::thread poster([&] {
        for (auto& h : headers)
            queue.post({Window, MM_WIM_DATA, HWAVEIN{1}, &h});
    });
    // Taking the headers in the order they were posted shows that none is lost, doubled or
    // overtaken, whether the queue was empty or already held some.
    for (auto& h : headers) {
        const auto n = queue.wait(2000ms);
        ASSERT_TRUE(n.has_value());
        EXPECT_EQ(n->header, &h);
    }
    poster.join();
    EXPECT_FALSE(queue.tryTake().has_value());
    // A notification without a header is enough here, since clear has to drop whatever is waiting.
    queue.post({Window, MM_WIM_DATA, HWAVEIN{1}, nullptr});
    queue.clear();
    EXPECT_EQ(queue.size(), 0u);
}

} // namespace
