// SPDX-License-Identifier: GPL-3.0-or-later
// TWaveInp, TWav, Tmixer, the cycle's device adapter and the devices object over the
// scripted fake back ends: every failure row and its message, every order of calls.

#include "devices/cycledevice.h"
#include "devices/devicestate.h"
#include "devices/mixer.h"
#include "devices/messageandhalt.h"
#include "devices/blockwatch.h"
#include "devices/wavein.h"
#include "devices/wavetunerdevices.h"

#include "devicetests.h"

#include "platform/mm/eventqueue.h"
#include "platform/fake/fakemixer.h"
#include "platform/fake/fakewave.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace korvelo;

namespace {

// An arbitrary nonzero handle. The tests only compare it: as the callback given to the open, and
// as the target of the notifications that come back.
constexpr HWND Window{0x4711};

// Thrown by the halt hook in place of ending the process, so that a test can check with
// EXPECT_THROW that nothing after the halt has run.
struct HaltCalled {};

using Messages = std::vector<std::string>;
using Names = std::vector<std::string>;

// Messages are compared as whole strings, so spelling, spaces and carriage returns must match what
// the devices show. The probe gives this text for answers 4 and 32; open, prepare, add and close
// give it for 4 alone.
const std::string Busy = "Wave input device is already used by another application !";
const std::string SoundCard = "           This progam requires a sound card! \r"
                              " No sound card found or the sound card is properly\r"
                              "set up. Check you system propeties in Control Panel.";
std::string numbered(int n)
{
    return "Wave Input Error# : " + std::to_string(n);
}
// A failed start has its own wording and no special case for a busy device: answer 4 gives "WaveIn
// Rec error# : 4", not Busy.
std::string startError(int n)
{
    return "WaveIn Rec error# : " + std::to_string(n);
}

// Names a parameterised case after its row, so a failure shows as the row's name and not as an
// index. Row names must be unique within a suite and use only letters, digits and underscores.
template <typename Row>
std::string rowName(const ::testing::TestParamInfo<Row>& info)
{
    return info.param.name;
}

// Common ground of the tests: the fake wave and mixer back ends, a queue that receives the
// notifications, a list that collects the messages, and a DeviceState holding a TWaveInp but no
// TWav and no mixer. Back end calls are scripted and read back through m_fake and m_mixer.
class Devices : public ::testing::Test {
protected:
    // The back ends are selected before their pointers are fetched, and the hooks are in place
    // before any device object exists, so nothing can be reported to a hook of an earlier test.
    void SetUp() override
    {
        ASSERT_EQ(waveSelectBackend({"fake", "", ""}), MMSYSERR_NOERROR);
        ASSERT_EQ(mixerSelectBackend("fake", ""), MMSYSERR_NOERROR);
        m_fake = waveFakeBackend();
        m_mixer = mixerFakeBackend();
        waveSetNotificationSink(&m_queue);
        setShowMessage([this](const std::string& text) { m_messages.push_back(text); });
        // Throwing keeps the rule that a halt does not return to its caller: the exception unwinds
        // out of Capture to the test.
        setHalt([] { throw HaltCalled{}; });
        m_devices = std::make_unique<DeviceState>();
        // TWaveInp is built on a reference to the state, so the state has to exist first and
        // outlive it.
        m_devices->WaveInp = std::make_unique<TWaveInp>(*m_devices);
    }

    void TearDown() override { test::releaseDevices(m_devices); }

    // Starts a loop iteration afresh, as a new test would.
    void fresh()
    {
        // The devices are released while their back end is still the selected one; SetUp then
        // selects again and fetches the pointers anew. The collected messages and the queue are
        // plain members that neither step empties.
        TearDown();
        SetUp();
    }

    // A probe that succeeds at the given width, then a clean call log.
    void probe(int bits = 16)
    {
        // Refusing 16 bits makes the first query fail, so ProbeFormat falls to its second query
        // and settles on 8.
        if (bits == 8)
            m_fake->refuseBits(16);
        m_devices->WaveInp->ProbeFormat(Window);
        // A failed ASSERT leaves only this helper, not the test that called it. The checks stop a
        // test from being judged on a width it did not ask for, and they need a message list that
        // is still empty.
        ASSERT_EQ(m_devices->BitsPerSample, bits);
        ASSERT_TRUE(m_messages.empty());
        m_fake->clearCalls();
    }

    // One full block: captured, filled, announced and closed.
    void fullBlock(std::int32_t n)
    {
        // Leaves the device closed and Wav allocated with room for n samples, which is the state a
        // later block starts from. At 16 bits 128 samples make a buffer of 256 bytes, at 8 bits
        // 128.
        m_devices->WaveInp->Capture(n);
        if (m_devices->BitsPerSample == 16)
            m_fake->feedSamples16(std::vector<std::int16_t>(static_cast<std::size_t>(n), 1));
        else
            m_fake->feedSamples8(std::vector<std::uint8_t>(static_cast<std::size_t>(n), 1));
        m_fake->deliverNotifications();
        // Taking the notification empties the queue, so later size checks count only what comes
        // after this block.
        ASSERT_TRUE(m_queue.tryTake().has_value());
        m_devices->WaveInp->Close();
        m_fake->clearCalls();
    }

    // Filters the call log by name and keeps its order. The query form of the open is logged as
    // "waveInOpen(query)", so it is never mixed up with "waveInOpen".
    std::vector<FakeWaveCall> callsOf(const std::string& name) const
    {
        std::vector<FakeWaveCall> out;
        for (const auto& c : m_fake->calls())
            if (c.function == name)
                out.push_back(c);
        return out;
    }

    std::unique_ptr<DeviceState> m_devices;
    FakeWaveBackend* m_fake = nullptr;
    FakeMixerBackend* m_mixer = nullptr;
    EventQueue m_queue;
    Messages m_messages;
};

// --- ProbeFormat ---

struct ProbeRow {
    const char* name;
    std::optional<MMRESULT> answer16;  // none: the device's own answer (accepts)
    // Queued answers are used up in order, so this one reaches the 8 bit query only when answer16
    // is set too. On its own it would be taken by the 16 bit query.
    std::optional<MMRESULT> answer8;
    // One when 16 bits are accepted, since 8 bits are then not asked about; two otherwise.
    int queries;
    // Zero when both widths are refused.
    int bits;
    int result;
    Messages messages;
};

// GoogleTest finds this by argument lookup and prints the row's name in place of its raw bytes.
void PrintTo(const ProbeRow& row, std::ostream* os)
{
    *os << row.name;
}

class Probe : public Devices, public ::testing::WithParamInterface<ProbeRow> {};

// ProbeFormat asks for 16 bits and, on any nonzero answer, for 8. The width comes from the first
// query that succeeds, the stored result and the message from the last answer given.
TEST_P(Probe, ChoosesWidthAndReportsTheLastAnswer)
{
    const ProbeRow& row = GetParam();
    if (row.answer16)
        m_fake->queueResult("waveInOpen(query)", *row.answer16);
    if (row.answer8)
        m_fake->queueResult("waveInOpen(query)", *row.answer8);

    m_devices->WaveInp->ProbeFormat(Window);

    const auto queries = callsOf("waveInOpen(query)");
    // Fatal on a mismatch, because the number of queries decides how the loop below is to be read.
    ASSERT_EQ(static_cast<int>(queries.size()), row.queries);
    EXPECT_EQ(m_fake->calls().size(), queries.size()) << "the probe only queries";
    for (std::size_t i = 0; i < queries.size(); ++i) {
        EXPECT_EQ(queries[i].deviceId, WAVE_MAPPER);
        // A query opens nothing, so no window is passed to it; the window is only kept for the
        // later open.
        EXPECT_EQ(queries[i].callback, 0u);
        EXPECT_EQ(queries[i].instance, 0u);
        EXPECT_EQ(queries[i].flags, WAVE_FORMAT_QUERY);
        EXPECT_EQ(queries[i].format.wBitsPerSample, i == 0 ? 16 : 8);
    }
    EXPECT_EQ(m_devices->BitsPerSample, row.bits);
    // The result is kept twice, in the shared state and in the device object, and the two must
    // agree.
    EXPECT_EQ(m_devices->WaveResult, row.result);
    EXPECT_EQ(m_devices->WaveInp->LastResult, row.result);
    // Kept even when both widths are refused. Capture later passes this window to the open as its
    // callback.
    EXPECT_EQ(m_devices->WaveInp->CallbackWindow, Window);
    EXPECT_EQ(m_messages, row.messages);
    EXPECT_FALSE(m_fake->isOpen()) << "no device is left open";
}

// The message depends on the last answer alone: 2 gives SoundCard, 4 and 32 give Busy, other
// nonzero codes give their number. In BusyThenSix the 4 at 16 bits is never shown, and 6 at 8 bits
// gives "Wave Input Error# : 6". In NoCardAtSixteenOnly the second answer is 0, so nothing is
// shown.
INSTANTIATE_TEST_SUITE_P(
    Rows, Probe,
    ::testing::Values(
        ProbeRow{"SixteenBitsAccepted", std::nullopt, std::nullopt, 1, 16, 0, {}},
        ProbeRow{"SixteenRefusedEightAccepted", 32, std::nullopt, 2, 8, 0, {}},
        ProbeRow{"AnyCodeMovesOnToEight", 7, std::nullopt, 2, 8, 0, {}},
        ProbeRow{"NoCardAtSixteenOnly", 2, 0, 2, 8, 0, {}},
        ProbeRow{"BothBadFormat", 32, 32, 2, 0, 32, {Busy}},
        ProbeRow{"BothNoCard", 2, 2, 2, 0, 2, {SoundCard}},
        ProbeRow{"BusyThenSix", 4, 6, 2, 0, 6, {numbered(6)}},
        ProbeRow{"BothBusy", 4, 4, 2, 0, 4, {Busy}},
        ProbeRow{"SixThenNoCard", 6, 2, 2, 0, 2, {SoundCard}},
        ProbeRow{"NoCardThenBusy", 2, 4, 2, 0, 4, {Busy}},
        ProbeRow{"NoCardThenBadFormat", 2, 32, 2, 0, 32, {Busy}},
        ProbeRow{"LargeCode", 1, 1025, 2, 0, 1025, {numbered(1025)}}),
    rowName<ProbeRow>);

// Block align is channels times bits over 8, and bytes per second is that times the rate of 4096:
// 1 * 16 / 8 = 2 and 8192 at 16 bits, 1 and 4096 at 8 bits.
TEST_F(Devices, FormatFieldsAtBothWidths)
{
    struct Row {
        bool refuse16;
        int bits;
        DWORD bytesPerSecond;
        WORD align;
    };
    for (const Row& row : {Row{false, 16, 8192, 2}, Row{true, 8, 4096, 1}}) {
        SCOPED_TRACE(row.bits);
        // Needed because the refusal of 16 bits set for one row must not reach another.
        fresh();
        if (row.refuse16)
            m_fake->refuseBits(16);
        m_devices->WaveInp->ProbeFormat(Window);
        const WAVEFORMATEX& f = m_devices->WaveInp->Format;
        EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(f.nChannels, 1);
        EXPECT_EQ(f.nSamplesPerSec, 4096u);
        EXPECT_EQ(f.nAvgBytesPerSec, row.bytesPerSecond);
        EXPECT_EQ(f.nBlockAlign, row.align);
        EXPECT_EQ(f.wBitsPerSample, row.bits);
        EXPECT_EQ(f.cbSize, 0);
        EXPECT_TRUE(m_messages.empty());
    }
}

// --- Capture ---

TEST_F(Devices, CaptureOpensBuffersPreparesQueuesAndStarts)
{
    // The order of calls is the same at both widths; only the format and the buffer's length
    // differ.
    for (int bits : {16, 8}) {
        SCOPED_TRACE(bits);
        fresh();
        probe(bits);
        EXPECT_EQ(m_devices->Wav, nullptr) << "no buffer before the first block";
        m_devices->WaveInp->Capture(128);

        // The order is forced by the wave API: a header can be prepared only for an open device,
        // and queued only once prepared. Adding the buffer before the start means there is
        // somewhere to put the first samples.
        ASSERT_EQ(m_fake->callNames(),
                  (Names{"waveInOpen", "waveInPrepareHeader", "waveInAddBuffer", "waveInStart"}));
        const auto calls = m_fake->calls();
        EXPECT_EQ(calls[0].deviceId, WAVE_MAPPER);
        EXPECT_EQ(calls[0].callback, static_cast<DWORD_PTR>(Window));
        EXPECT_EQ(calls[0].instance, 0u);
        EXPECT_EQ(calls[0].flags, CALLBACK_WINDOW);
        EXPECT_EQ(calls[0].format.wBitsPerSample, bits);
        EXPECT_EQ(calls[0].format.nAvgBytesPerSec, m_devices->WaveInp->Format.nAvgBytesPerSec);
        ASSERT_NE(m_devices->Wav, nullptr);
        EXPECT_NE(m_devices->WaveInp->Handle, HWAVEIN{});
        // Starts at 1 because call 0 is the open, which is what yields the handle.
        for (std::size_t i = 1; i < calls.size(); ++i)
            EXPECT_EQ(calls[i].handle, m_devices->WaveInp->Handle) << calls[i].function;
        EXPECT_EQ(calls[1].header, &m_devices->Wav->Header);
        // The header must reach the prepare with no flags left over from earlier use; the later
        // blocks below depend on the same rule.
        EXPECT_EQ(calls[1].flagsBefore, 0u);
        // 128 samples take 128 * 16 / 8 = 256 bytes at 16 bits and 128 bytes at 8 bits.
        EXPECT_EQ(calls[1].bufferLength, static_cast<DWORD>(128 * bits / 8));
        EXPECT_EQ(calls[2].header, &m_devices->Wav->Header);

        EXPECT_EQ(m_devices->Wav->Header.lpData, m_devices->Wav->Buffer);
        // Samples16 and Samples8 are two views of the one buffer that the header points at. Which
        // of them to read depends on BitsPerSample.
        EXPECT_EQ(static_cast<void*>(m_devices->Wav->Samples16), m_devices->Wav->Buffer);
        EXPECT_EQ(static_cast<void*>(m_devices->Wav->Samples8), m_devices->Wav->Buffer);
        EXPECT_EQ(m_devices->Wav->Header.dwBytesRecorded, 0u);
        // Compared for equality, so WHDR_DONE must not be set: the prepare sets one bit, the add
        // the other, and the block is still to be filled.
        EXPECT_EQ(m_devices->Wav->Header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
        // Results are kept apart: the prepare and unprepare leave theirs in Wav, the open, start
        // and close in WaveInp.
        EXPECT_EQ(m_devices->Wav->LastResult, 0);
        EXPECT_EQ(m_devices->WaveInp->LastResult, 0);
        EXPECT_TRUE(m_messages.empty());
    }
}

// A device call's failing answer and what it shows: the open, the prepare,
// the add and the close report alike.
struct FailedAnswer {
    MMRESULT answer;
    Messages messages;
};

void PrintTo(const FailedAnswer& row, std::ostream* os)
{
    *os << "answer " << row.answer;
}

// Only 4 has a text of its own here. Answer 2 gives its number and not SoundCard, and 32 gives its
// number and not Busy, unlike in the probe.
const FailedAnswer FailedAnswers[] = {
    {4, {Busy}}, {2, {numbered(2)}}, {32, {numbered(32)}}, {5, {numbered(5)}}, {6, {numbered(6)}},
};

class OpenFails : public Devices, public ::testing::WithParamInterface<FailedAnswer> {};

// Capture opens before it creates or resizes a buffer, so a halt at the open leaves no half-made
// TWav behind.
TEST_P(OpenFails, ReportsThenEndsTheProgramBeforeAnyBuffer)
{
    probe();
    // Queued after the probe and under the plain name, so that the real open takes it and not a
    // query.
    m_fake->queueResult("waveInOpen", GetParam().answer);
    EXPECT_THROW(m_devices->WaveInp->Capture(128), HaltCalled);
    EXPECT_EQ(m_messages, GetParam().messages) << "the message comes before the end";
    EXPECT_EQ(m_devices->WaveInp->LastResult, static_cast<int>(GetParam().answer));
    EXPECT_EQ(m_devices->Wav, nullptr) << "no TWav is created";
    EXPECT_EQ(m_fake->callNames(), Names{"waveInOpen"});
}

// The second block asks for 2048 samples, which would need 4096 bytes. The length still being 256
// shows that the halt came before the buffer was resized.
TEST_P(OpenFails, WithABufferFromEarlierBlocksLeavesItAlone)
{
    probe();
    fullBlock(128);
    TWav* before = m_devices->Wav.get();
    // A copy, not a reference, as the comparison below needs the values from before the failed
    // open.
    const WAVEHDR header = m_devices->Wav->Header;
    m_fake->queueResult("waveInOpen", GetParam().answer);
    EXPECT_THROW(m_devices->WaveInp->Capture(2048), HaltCalled);
    EXPECT_EQ(m_devices->Wav.get(), before);
    EXPECT_EQ(m_devices->Wav->Header.dwBufferLength, header.dwBufferLength) << "not reallocated";
    EXPECT_EQ(m_fake->callNames(), Names{"waveInOpen"});
}

INSTANTIATE_TEST_SUITE_P(Rows, OpenFails, ::testing::ValuesIn(FailedAnswers));

struct PrepareRow {
    const char* name;
    std::optional<MMRESULT> answer;  // none: the device prepares
    std::optional<DWORD> flagsLeft;  // none: what the call itself leaves
    // The answer itself when the flags are exactly WHDR_PREPARED, otherwise the answer plus one.
    int lastResult;
    Messages messages;  // the prepare's, then those of the steps that still run
};

void PrintTo(const PrepareRow& row, std::ostream* os)
{
    *os << row.name;
}

class PrepareAdjustment : public Devices, public ::testing::WithParamInterface<PrepareRow> {};

// After the prepare the flags are compared with WHDR_PREPARED as a whole, not tested for that one
// bit, so a further bit also counts as a failure. An answer of 3 with flags 0 becomes 4, and is
// then reported as Busy.
TEST_P(PrepareAdjustment, FlagsOtherThanPreparedAddOne)
{
    const PrepareRow& row = GetParam();
    probe();
    // The answer and the flags are scripted apart, which allows pairs a real device would hardly
    // give, such as success with no flags set.
    if (row.answer)
        m_fake->queueResult("waveInPrepareHeader", *row.answer);
    if (row.flagsLeft)
        m_fake->queuePrepareFlags(*row.flagsLeft);
    m_devices->WaveInp->Capture(128);
    EXPECT_EQ(m_devices->Wav->LastResult, row.lastResult);
    EXPECT_EQ(m_messages, row.messages);
    EXPECT_EQ(m_fake->callNames(),
              (Names{"waveInOpen", "waveInPrepareHeader", "waveInAddBuffer", "waveInStart"}))
        << "Capture goes on after a failed prepare";
}

// A second message comes from the add, which still runs: it answers 34 for a header that is not
// prepared and 33 for one already marked as queued. SevenWithFlagsZero thus shows 7 + 1 = 8 and
// then 34, while FiveWithFlagsTwo shows 5 alone because the header is fit to be added.
INSTANTIATE_TEST_SUITE_P(
    Rows, PrepareAdjustment,
    ::testing::Values(
        PrepareRow{"Prepared", std::nullopt, std::nullopt, 0, {}},
        PrepareRow{"ZeroWithDoneBitToo", std::nullopt, WHDR_PREPARED | WHDR_DONE, 1, {numbered(1)}},
        PrepareRow{"ZeroWithPreparedAndQueued", std::nullopt, WHDR_PREPARED | WHDR_INQUEUE, 1,
                   {numbered(1), numbered(33)}},
        PrepareRow{"ZeroWithFlagsZero", std::nullopt, 0u, 1, {numbered(1), numbered(34)}},
        PrepareRow{"ThreeWithFlagsZeroIsBusy", 3, std::nullopt, 4, {Busy, numbered(34)}},
        PrepareRow{"FourWithFlagsTwo", 4, WHDR_PREPARED, 4, {Busy}},
        PrepareRow{"FiveWithFlagsTwo", 5, WHDR_PREPARED, 5, {numbered(5)}},
        PrepareRow{"SevenWithFlagsZero", 7, std::nullopt, 8, {numbered(8), numbered(34)}}),
    rowName<PrepareRow>);

struct StepFailRow {
    const char* name;
    // The fake's name for the call that is to fail; the test also uses it to tell the start rows
    // from the add rows.
    const char* function;
    MMRESULT answer;
    Messages messages;
    int lastResult;  // WaveInp's, after the Start that ends Capture
};

void PrintTo(const StepFailRow& row, std::ostream* os)
{
    *os << row.name;
}

class StepFails : public Devices, public ::testing::WithParamInterface<StepFailRow> {};

// Unlike a failed open, a failed add or start does not halt: the message is shown and Capture
// returns with the device open, so a Close is still due.
TEST_P(StepFails, ReportedAndTheProgramGoesOn)
{
    probe();
    m_fake->queueResult(GetParam().function, GetParam().answer);
    EXPECT_NO_THROW(m_devices->WaveInp->Capture(128));
    EXPECT_EQ(m_messages, GetParam().messages);
    EXPECT_EQ(m_devices->WaveInp->LastResult, GetParam().lastResult);
    EXPECT_EQ(m_fake->callNames().back(), "waveInStart") << "every step still runs";
    EXPECT_TRUE(m_fake->isOpen()) << "the device stays open";
    // Exactly one block's worth of samples, enough to complete the buffer if the device had
    // started with it queued.
    m_fake->feedSamples16(std::vector<std::int16_t>(128, 0));
    m_fake->deliverNotifications();
    // Only the start rows look at the queue. For the add rows nothing is claimed here.
    if (std::string(GetParam().function) == "waveInStart") {
        EXPECT_EQ(m_queue.size(), 0u) << "a device that did not start gives nothing back";
    }
}

// After a failed add WaveInp's LastResult is 0, because the start that follows succeeds and
// overwrites it. A failed start is the last step, so its own code remains.
INSTANTIATE_TEST_SUITE_P(Rows, StepFails,
                         ::testing::Values(StepFailRow{"AddBusy", "waveInAddBuffer", 4, {Busy}, 0},
                                           StepFailRow{"AddTwo", "waveInAddBuffer", 2, {numbered(2)}, 0},
                                           StepFailRow{"AddBadFormat", "waveInAddBuffer", 32, {numbered(32)}, 0},
                                           StepFailRow{"StartFive", "waveInStart", 5, {startError(5)}, 5},
                                           StepFailRow{"StartBusy", "waveInStart", 4, {startError(4)}, 4},
                                           StepFailRow{"StartTwo", "waveInStart", 2, {startError(2)}, 2},
                                           StepFailRow{"StartBadFormat", "waveInStart", 32, {startError(32)}, 32}),
                         rowName<StepFailRow>);

// --- Close ---

TEST_F(Devices, CloseAfterAFullBlockUnpreparesResetsClosesAndKeepsTheSamples)
{
    probe();
    m_devices->WaveInp->Capture(128);
    std::vector<std::int16_t> sound(128);
    // Runs from -6000 to 127 * 97 - 6000 = 6319 with no value repeated, so a shifted, swapped or
    // cleared sample would be seen.
    for (std::size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<std::int16_t>(i * 97 - 6000);
    m_fake->feedSamples16(sound);
    m_fake->deliverNotifications();
    ASSERT_EQ(m_queue.size(), 1u);
    // Saved before Close, to check both the handle passed to the three calls and that the member
    // keeps it.
    const HWAVEIN handle = m_devices->WaveInp->Handle;
    m_fake->clearCalls();

    m_devices->WaveInp->Close();

    // The unprepare can come first here because the full buffer has already left the device's
    // queue. The reset then finds nothing to give back.
    EXPECT_EQ(m_fake->callNames(), (Names{"waveInUnprepareHeader", "waveInReset", "waveInClose"}));
    for (const auto& c : m_fake->calls())
        EXPECT_EQ(c.handle, handle) << c.function;
    EXPECT_EQ(m_fake->calls()[0].header, &m_devices->Wav->Header);
    EXPECT_EQ(m_devices->Wav->LastResult, 0);
    EXPECT_EQ(m_devices->WaveInp->LastResult, 0);
    EXPECT_EQ(m_devices->WaveInp->Handle, handle) << "Close leaves Handle as it was";
    EXPECT_TRUE(m_messages.empty());
    EXPECT_FALSE(m_fake->isOpen());
    // Delivery is asked for again so that anything the reset had left pending would reach the
    // queue and be counted.
    m_fake->deliverNotifications();
    EXPECT_EQ(m_queue.size(), 1u) << "no second notification for a full block";
    // Close does not free or clear the buffer; the caller reads the samples after the device is
    // closed.
    for (std::size_t i = 0; i < sound.size(); ++i)
        ASSERT_EQ(m_devices->Wav->Samples16[i], sound[i]) << i;
}

// With 50 of 128 samples in, the buffer is still queued when Close runs. The unprepare is refused,
// the reset then gives the buffer back, and the close succeeds. The refusal is kept in Wav's
// LastResult without a message, since stopping in mid block is normal.
TEST_F(Devices, StopDuringABlockGivesTheBufferBackAfterClose)
{
    probe();
    m_devices->WaveInp->Capture(128);
    m_fake->feedSamples16(std::vector<std::int16_t>(50, 3));

    m_devices->WaveInp->Close();

    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(m_devices->Wav->LastResult, static_cast<int>(WAVERR_STILLPLAYING)) << "the failed unprepare's code";
    EXPECT_EQ(m_devices->WaveInp->LastResult, 0);
    EXPECT_TRUE(m_devices->Wav->Header.dwFlags & WHDR_PREPARED) << "the header stays prepared";
    // The notification waits in the fake until it is delivered, as a posted window message would.
    // The handler must therefore expect one for a device that is already closed.
    EXPECT_EQ(m_queue.size(), 0u) << "nothing arrives inside Close";
    EXPECT_EQ(m_fake->deliverNotifications(), 1u);
    const auto n = m_queue.tryTake();
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(n->message, MM_WIM_DATA);
    EXPECT_EQ(n->header, &m_devices->Wav->Header);
    EXPECT_EQ(n->target, Window);

    // The next block clears the flags before preparing again.
    m_fake->clearCalls();
    m_devices->WaveInp->Capture(128);
    const auto prepares = callsOf("waveInPrepareHeader");
    ASSERT_EQ(prepares.size(), 1u);
    // The unprepare was refused, so the old flags were still set. Had Capture not cleared them,
    // the prepare would have started from a header that looked prepared already.
    EXPECT_EQ(prepares[0].flagsBefore, 0u);
    EXPECT_TRUE(m_messages.empty());
}

// The sound server goes away while a block is being filled: the block comes
// back with what it holds, the handler's Close runs as after any block, and
// the next block's open answers that there is no device: its numbered
// message, then the end of the program.
TEST_F(Devices, LostStreamGivesTheBlockBackAndTheNextOpenEndsTheProgram)
{
    probe();
    m_devices->WaveInp->Capture(2048);
    m_fake->feedSamples16(std::vector<std::int16_t>(300, 3));
    m_fake->loseStream();
    EXPECT_EQ(m_fake->deliverNotifications(), 1u) << "the block is given back";
    const auto n = m_queue.tryTake();
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(n->header, &m_devices->Wav->Header);
    // 300 samples of two bytes each, out of the 4096 bytes the buffer holds.
    EXPECT_EQ(m_devices->Wav->Header.dwBytesRecorded, 600u);

    m_devices->WaveInp->Close();
    EXPECT_TRUE(m_messages.empty());
    // Unlike a stop in mid block, the unprepare works here, as the lost stream had already
    // returned the buffer.
    EXPECT_EQ(m_devices->Wav->LastResult, 0) << "the buffer is no longer queued";
    EXPECT_EQ(m_devices->WaveInp->LastResult, 0);

    // This code has the value 2, hence the numbered message and not the probe's SoundCard.
    m_fake->queueResult("waveInOpen", MMSYSERR_BADDEVICEID);
    EXPECT_THROW(m_devices->WaveInp->Capture(128), HaltCalled);
    EXPECT_EQ(m_messages, Messages{numbered(2)});
}

// A block that never comes back (on Windows a lost device says nothing):
// after its bound, twice its length and four seconds, the watch
// posts its notification as the device would; the handler's Close runs as
// after any block, and the next block's request says there is no device
// (its numbered message, as for a lost stream) and ends the program,
// without opening anything.
struct LostBlockRow {
    std::int32_t samples;
    std::chrono::milliseconds bound;
};

void PrintTo(const LostBlockRow& row, std::ostream* os)
{
    *os << row.samples << " samples";
}

class LostBlock : public Devices, public ::testing::WithParamInterface<LostBlockRow> {};

// Waits in real time for the watch to fire, so a row takes as long as its bound.
TEST_P(LostBlock, IsTakenAsALostDeviceAfterItsBound)
{
    const LostBlockRow row = GetParam();
    EXPECT_EQ(blockBound(row.samples), row.bound);
    probe();
    // Read before Capture, so the measured time includes all of the watch's own and cannot come
    // out shorter than the bound because of a late start here.
    const auto started = std::chrono::steady_clock::now();
    m_devices->WaveInp->Capture(row.samples);
    // Ten samples leave the block unfilled, so the device itself never completes it.
    m_fake->feedSamples16(std::vector<std::int16_t>(10, 3));
    // The extra five seconds only allow for a slow machine. The lower limit is checked separately
    // below.
    const auto n = m_queue.wait(row.bound + std::chrono::seconds(5));
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(n.has_value()) << "the block was not taken as lost";
    EXPECT_GE(took, row.bound) << "taken as lost before its bound";
    EXPECT_EQ(n->message, MM_WIM_DATA);
    EXPECT_EQ(n->header, &m_devices->Wav->Header);
    EXPECT_EQ(n->target, Window);
    // Shows that the notification came from the watch, though its message, header and target are
    // those a device would send.
    EXPECT_EQ(m_fake->pendingNotifications(), 0u) << "the device itself gave nothing back";

    m_devices->WaveInp->Close();
    m_fake->clearCalls();
    EXPECT_THROW(m_devices->WaveInp->Capture(128), HaltCalled);
    EXPECT_EQ(m_messages, Messages{numbered(2)});
    // The code is set although no open was tried, so the lost device looks the same to a caller as
    // one the open could not find.
    EXPECT_EQ(m_devices->WaveInp->LastResult, 2);
    EXPECT_TRUE(callsOf("waveInOpen").empty()) << "a lost device is not opened again";
}

// At 4096 samples a second 128 samples last 31.25 ms; twice that is 62.5 ms, cut to 62, and with
// 4000 ms makes 4062. 2048 samples last 500 ms, which gives 1000 + 4000 = 5000.
INSTANTIATE_TEST_SUITE_P(Blocks, LostBlock,
                         ::testing::Values(LostBlockRow{128, std::chrono::milliseconds(4062)},
                                           LostBlockRow{2048, std::chrono::milliseconds(5000)}),
                         [](const auto& rowInfo) { return std::to_string(rowInfo.param.samples); });

// Where the host can show messages from any thread, the watch says the
// lost device itself, on its own thread, before it posts anything: the
// window's thread may be held inside the device's next call. A block
// request made while that message is open (the device's own late
// notification handled) waits until it is dismissed, then ends the program
// without saying it again; the watch's notification follows the dismissal.
TEST_F(Devices, ALostBlockIsToldByTheWatchBeforeItsNotificationAndNotAgain)
{
    // Guards told, tellingThread, queuedWhenTold and dismissed, which the watch's thread and the
    // test's threads share.
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::string> told;
    std::thread::id tellingThread;
    std::size_t queuedWhenTold = 0;
    bool dismissed = false;
    // Stands in for a message box: it notes who spoke and what was queued at that moment, then
    // does not return until dismissed. The wait releases the mutex, which lets the test read the
    // notes while the message is still open.
    setShowMessageOnAnyThread([&](const std::string& text) {
        std::unique_lock lock(mutex);
        told = text;
        tellingThread = std::this_thread::get_id();
        queuedWhenTold = m_queue.size();
        changed.notify_all();
        changed.wait(lock, [&] { return dismissed; });
    });
    const auto dismiss = [&] {
        std::lock_guard lock(mutex);
        dismissed = true;
        changed.notify_all();
    };
    probe();
    m_devices->WaveInp->Capture(128);
    {
        std::unique_lock lock(mutex);
        // The predicate covers a message told before this wait begins, when the notify would
        // otherwise be missed.
        ASSERT_TRUE(changed.wait_for(lock, blockBound(128) + std::chrono::seconds(5), [&] { return told.has_value(); }))
            << "the watch said nothing of the lost block";
    }
    EXPECT_EQ(*told, numbered(2));
    EXPECT_NE(tellingThread, std::this_thread::get_id()) << "told on the window's thread";
    EXPECT_EQ(queuedWhenTold, 0u) << "the notification was posted before the message";

    // Plays the window's thread on a thread of its own, because Capture is expected to block while
    // the message is open. The halt is caught there and turned into true, leaving false for a
    // Capture that returned normally.
    auto nextBlock = std::async(std::launch::async, [this] {
        m_devices->WaveInp->Close();
        m_fake->clearCalls();
        try {
            m_devices->WaveInp->Capture(128);
        } catch (const HaltCalled&) {
            return true;
        }
        return false;
    });
    // Being ready within 300 ms means that Capture did not wait. The message is dismissed before
    // the failure is raised, or the watch's thread would stay held in it.
    if (nextBlock.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready) {
        dismiss();
        FAIL() << "the next block's request went on under the open message";
    }
    dismiss();
    ASSERT_EQ(nextBlock.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the next block's request did not end once the message was dismissed";
    EXPECT_TRUE(nextBlock.get()) << "the program did not end";
    // Only the ordinary message hook fills this list; what the watch said went to told.
    EXPECT_TRUE(m_messages.empty()) << "the message was said again";
    EXPECT_EQ(m_devices->WaveInp->LastResult, 2);
    EXPECT_TRUE(callsOf("waveInOpen").empty()) << "a lost device is not opened again";
    // Waited for and not just taken, as the watch posts from its own thread once the message hook
    // has returned, which may be after Capture has halted.
    const auto n = m_queue.wait(std::chrono::seconds(5));
    ASSERT_TRUE(n.has_value()) << "the watch posted nothing after the message";
    EXPECT_EQ(n->message, MM_WIM_DATA);
    EXPECT_EQ(n->header, &m_devices->Wav->Header);
}

// A block closed before its bound (Stop, or its notification handled) is
// not watched any more: the device goes on as ever.
TEST_F(Devices, ABlockClosedInTimeIsNotTakenAsLost)
{
    probe();
    m_devices->WaveInp->Capture(128);
    m_devices->WaveInp->Close();
    // The block was stopped in mid fill, so the reset gives it back once. It is taken off the
    // queue here, so that anything found later could only come from the watch.
    EXPECT_EQ(m_fake->deliverNotifications(), 1u);
    ASSERT_TRUE(m_queue.tryTake().has_value());
    // Waits past the bound, 4062 + 500 ms, since a watch still running would post only then.
    EXPECT_FALSE(m_queue.wait(blockBound(128) + std::chrono::milliseconds(500)).has_value())
        << "a notification came for a block already closed";
    // Also shows that the device was not marked as lost: a marked one would halt here.
    m_devices->WaveInp->Capture(128);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(m_devices->WaveInp->LastResult, 0);
}

class CloseFails : public Devices, public ::testing::WithParamInterface<FailedAnswer> {};

// A failed close is shown and kept in LastResult but does not halt; a HaltCalled thrown here would
// fail the test.
TEST_P(CloseFails, Reported)
{
    probe();
    m_devices->WaveInp->Capture(128);
    m_fake->queueResult("waveInClose", GetParam().answer);
    m_devices->WaveInp->Close();
    EXPECT_EQ(m_devices->WaveInp->LastResult, static_cast<int>(GetParam().answer));
    EXPECT_EQ(m_messages, GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(Rows, CloseFails, ::testing::ValuesIn(FailedAnswers));

TEST_F(Devices, ResetAnswerIsNotReported)
{
    probe();
    m_devices->WaveInp->Capture(128);
    // The reset's failure is dropped: no message, and the close is still made and gives the final
    // result.
    m_fake->queueResult("waveInReset", 5);
    m_fake->queueResult("waveInClose", 0);
    m_devices->WaveInp->Close();
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(Devices, CloseWithoutABufferSkipsTheUnprepare)
{
    probe();
    // Open alone creates no TWav, so there is no header to unprepare. The reset and the close must
    // still run, or the device would stay open.
    m_devices->WaveInp->Open();
    m_devices->WaveInp->Close();
    EXPECT_EQ(m_fake->callNames(), (Names{"waveInOpen", "waveInReset", "waveInClose"}));
    EXPECT_TRUE(m_messages.empty());
}

// --- Buffers from block to block ---

TEST_F(Devices, RecordBlockAfterListenBlockReusesTheBuffer)
{
    probe();
    fullBlock(128);
    TWav* first = m_devices->Wav.get();
    // 128 samples of two bytes. The next block needs 2048 * 2 = 4096, so the same TWav has to grow
    // its buffer.
    EXPECT_EQ(m_devices->Wav->Header.dwBufferLength, 256u);

    m_devices->WaveInp->Capture(2048);

    EXPECT_EQ(m_devices->Wav.get(), first) << "the same TWav";
    EXPECT_EQ(m_devices->Wav->Header.dwBufferLength, 4096u);
    const auto prepares = callsOf("waveInPrepareHeader");
    ASSERT_EQ(prepares.size(), 1u);
    EXPECT_EQ(prepares[0].flagsBefore, 0u) << "flags cleared before the prepare";
    EXPECT_EQ(prepares[0].header, &m_devices->Wav->Header);
    // A larger buffer may lie elsewhere in memory, so the header and the sample views must be set
    // again after the resize. One left pointing at the old buffer would be dangling.
    EXPECT_EQ(m_devices->Wav->Header.lpData, m_devices->Wav->Buffer);
    EXPECT_EQ(static_cast<void*>(m_devices->Wav->Samples16), m_devices->Wav->Buffer);
    EXPECT_TRUE(m_messages.empty());

    std::vector<std::int16_t> sound(2048);
    // Falls from 32767 to 32767 - 2047 * 31 = -30690, covering most of the 16 bit range without
    // repeating a value or overflowing.
    for (std::size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<std::int16_t>(32767 - static_cast<int>(i) * 31);
    m_fake->feedSamples16(sound);
    m_fake->deliverNotifications();
    ASSERT_EQ(m_queue.size(), 1u);
    m_devices->WaveInp->Close();
    for (std::size_t i = 0; i < sound.size(); ++i)
        ASSERT_EQ(m_devices->Wav->Samples16[i], sound[i]) << i;
}

TEST_F(Devices, EightBitBlocksAreOneBytePerSample)
{
    probe(8);
    m_devices->WaveInp->Capture(128);
    EXPECT_EQ(m_devices->Wav->Header.dwBufferLength, 128u);
    std::vector<std::uint8_t> sound(128);
    for (std::size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<std::uint8_t>(128 + (i % 2 ? 40 : -40));
    m_fake->feedSamples8(sound);
    m_fake->deliverNotifications();
    ASSERT_EQ(m_queue.size(), 1u);
    m_devices->WaveInp->Close();
    for (std::size_t i = 0; i < sound.size(); ++i)
        ASSERT_EQ(m_devices->Wav->Samples8[i], sound[i]) << i;
    m_devices->WaveInp->Capture(2048);
    EXPECT_EQ(m_devices->Wav->Header.dwBufferLength, 2048u);
}

// Capture goes through the shared state to its WaveInp and does not act on the object it is called
// on. The handle and the result therefore land there, and other stays as it was built.
TEST_F(Devices, CaptureWorksOnTheUnitsDeviceWhateverItIsCalledOn)
{
    probe();
    TWaveInp other(*m_devices);
    other.Capture(128);
    EXPECT_NE(m_devices->WaveInp->Handle, HWAVEIN{});
    EXPECT_EQ(other.Handle, HWAVEIN{});
    EXPECT_EQ(other.LastResult, 0);
    ASSERT_NE(m_devices->Wav, nullptr);
    EXPECT_EQ(m_fake->callNames().size(), 4u);
}

// A block of -5 samples is taken as empty. The prepare refuses the zero length, and as the flags
// are then not WHDR_PREPARED, one is added to its code: 11 + 1 = 12.
TEST_F(Devices, NegativeBlockGetsAnEmptyBufferThatThePrepareRefuses)
{
    probe();
    m_devices->WaveInp->Capture(-5);
    EXPECT_EQ(m_devices->Wav->Header.dwBufferLength, 0u);
    EXPECT_EQ(m_devices->Wav->LastResult, static_cast<int>(MMSYSERR_INVALPARAM) + 1);
    ASSERT_FALSE(m_messages.empty());
    // Only the first message is checked, because the steps after the prepare still run and may add
    // their own.
    EXPECT_EQ(m_messages.front(), numbered(static_cast<int>(MMSYSERR_INVALPARAM) + 1));
}

// --- The cycle's device ---

TEST_F(Devices, CycleDeviceKnowsWhetherTheDeviceIsOpen)
{
    probe();
    WaveCycleDevice device(*m_devices);
    EXPECT_FALSE(device.canClose()) << "nothing captured yet";
    // Null until the first capture creates the buffer, so a caller must not read samples before
    // then.
    EXPECT_EQ(device.samples16(), nullptr);
    device.capture(128);
    EXPECT_TRUE(device.canClose());
    EXPECT_EQ(device.bitsPerSample(), 16);
    const HWAVEIN handle = m_devices->WaveInp->Handle;
    device.close();
    // Openness is tracked apart from Handle, which keeps its old value after a close and so cannot
    // answer the question.
    EXPECT_FALSE(device.canClose()) << "closed, though Handle is unchanged";
    EXPECT_EQ(m_devices->WaveInp->Handle, handle);
    // The samples stay readable after the close, which lets the cycle close the device first and
    // work on the block afterwards.
    EXPECT_EQ(device.samples16(), m_devices->Wav->Samples16);
    EXPECT_EQ(device.samples8(), m_devices->Wav->Samples8);

    m_fake->queueResult("waveInOpen", 4);
    EXPECT_THROW(device.capture(128), HaltCalled);
    EXPECT_FALSE(device.canClose()) << "a failed open leaves it closed";
}

// --- The devices object ---

// The device number the program is given (Windows' --device) reaches the
// probe and every open; without one both use the wave mapper. Our layer
// has the one device 0 besides the mapper: any other number is no card.
TEST_F(Devices, TheDevicesObjectProbesAndOpensTheDeviceItIsGiven)
{
    struct Row {
        // None means the default constructor, which takes the wave mapper. Given 0 is a real
        // choice of device 0 and must not be treated as none.
        std::optional<UINT> given;
        UINT used;
        bool probed;
        Messages messages;
    };
    // The row that shows a message comes last, because fresh() does not empty m_messages and an
    // earlier message would be seen again in the rows after it.
    for (const Row& row : {Row{std::nullopt, WAVE_MAPPER, true, {}}, Row{0, 0, true, {}},
                           Row{3, 3, false, {SoundCard}}}) {
        SCOPED_TRACE(row.used);
        fresh();
        const auto devices = row.given ? std::make_unique<WaveTunerDevices>(*row.given)
                                       : std::make_unique<WaveTunerDevices>();
        EXPECT_EQ(devices->createWaveInput(static_cast<std::uintptr_t>(Window)), row.probed);
        EXPECT_EQ(m_messages, row.messages);
        if (row.probed) {
            // Captures only after a successful probe, which supplies the format and the window.
            devices->cycleDevice().capture(128);
            ASSERT_EQ(m_fake->callNames(), (Names{"waveInOpen(query)", "waveInOpen", "waveInPrepareHeader",
                                                  "waveInAddBuffer", "waveInStart"}));
            // Call 0 is the query and call 1 the open; both must name the same device, or the
            // width would be probed on one and used on another.
            EXPECT_EQ(m_fake->calls()[0].deviceId, row.used);
            EXPECT_EQ(m_fake->calls()[1].deviceId, row.used);
        } else {
            EXPECT_TRUE(m_fake->calls().empty()) << "the layer refuses the number itself";
        }
        devices->release(false);
        EXPECT_FALSE(m_fake->isOpen());
    }
}

// What one devices object makes and finds is its own: another one, and the
// test's own state, see nothing of it.
TEST_F(Devices, EachDevicesObjectHasItsOwnState)
{
    // Makes the first object settle on 8 bits, a value that differs from the 0 of a state that was
    // never probed.
    m_fake->refuseBits(16);
    WaveTunerDevices first;
    WaveTunerDevices second;
    ASSERT_TRUE(first.createWaveInput(static_cast<std::uintptr_t>(Window)));
    first.createMixer();
    first.cycleDevice().capture(128);
    EXPECT_EQ(first.state().BitsPerSample, 8);
    EXPECT_NE(first.state().Wav, nullptr);
    EXPECT_NE(first.state().Mixer, nullptr);
    EXPECT_EQ(second.state().WaveInp, nullptr);
    EXPECT_EQ(second.state().Wav, nullptr);
    EXPECT_EQ(second.state().Mixer, nullptr);
    EXPECT_EQ(second.state().BitsPerSample, 0);
    // The fixture's state has had a TWaveInp since SetUp, so only the width and the buffer are
    // compared here.
    EXPECT_EQ(m_devices->BitsPerSample, 0);
    EXPECT_EQ(m_devices->Wav, nullptr);
    first.release(false);
    EXPECT_EQ(first.state().WaveInp, nullptr);
    EXPECT_EQ(first.state().Wav, nullptr);
    EXPECT_EQ(first.state().Mixer, nullptr);
}

// The shut-down's write of the mute switch (no keeper holds it here): a
// mixer call slower than the bound of the running tuner's calls still puts
// the switch back; one that never answers is given up after the longer
// bound, with a message, and the shut-down goes on.
TEST_F(Devices, TheRestoringWriteWaitsLongerThanARunningCallAndSaysWhenItFails)
{
    // Chosen to lie between the two bounds, which the assertion below checks. At or under the
    // running limit the slow row would pass even if the shut-down used the short bound.
    constexpr std::chrono::milliseconds Slow{600};
    static_assert(Slow > FakeMixerBackend::CallLimit && Slow * 4 < WaveTunerDevices::RestoreBound);
    struct Row {
        const char* name;
        // None stands for a call that never returns.
        std::optional<std::chrono::milliseconds> delay;
        bool restored;
    };
    for (const Row& row : {Row{"slow", Slow, true}, Row{"never answers", std::nullopt, false}}) {
        SCOPED_TRACE(row.name);
        fresh();
        WaveTunerDevices devices;
        devices.createMixer();
        m_mixer->setMuted(true);
        ASSERT_TRUE(devices.getMute());
        m_mixer->setSlowCall("mixerSetControlDetails", row.delay);
        // The warning goes to standard error and not to the message hook, so it is captured around
        // the release alone.
        testing::internal::CaptureStderr();
        devices.release(false);
        const std::string said = testing::internal::GetCapturedStderr();
        // A successful restore leaves the switch off. After a write that was given up it is still
        // on, as set above.
        EXPECT_EQ(m_mixer->muted(), !row.restored);
        if (row.restored) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find("the mute switch could not be put back off"), std::string::npos) << said;
            EXPECT_NE(said.find("within 3 s"), std::string::npos) << said;
        }
    }
}

// The same slow call while the tuner runs is given up at the usual bound:
// the switch stays as it was.
TEST_F(Devices, ASlowMixerCallWhileRunningIsGivenUp)
{
    m_mixer->setMuted(false);
    // Beyond the running limit, which the previous test asserts to be under 600 ms.
    m_mixer->setSlowCall("mixerSetControlDetails", std::chrono::milliseconds(1500));
    Tmixer mixer;
    mixer.SetMute(true);
    EXPECT_FALSE(m_mixer->muted());
    // A call given up for its time is reported with this code, as though there were no driver.
    EXPECT_EQ(mixer.LastResult, static_cast<int>(MMSYSERR_NODRIVER));
}

// --- Tmixer ---

class MixerTest : public Devices {
protected:
    void SetUp() override
    {
        // The base must run first, as it creates the state that holds the mixer.
        Devices::SetUp();
        m_devices->Mixer = std::make_unique<Tmixer>();
    }
};

TEST_F(MixerTest, NoMixerDeviceReadsFalseAndWritesNothing)
{
    m_mixer->setNumDevs(0);
    m_mixer->setMuted(true);
    EXPECT_FALSE(m_devices->Mixer->GetMute());
    m_devices->Mixer->SetMute(true);
    m_devices->Mixer->SetMute(false);
    // One count for each of the three calls: the number of devices is asked afresh and not
    // remembered.
    EXPECT_EQ(m_mixer->callNames(), (Names{"mixerGetNumDevs", "mixerGetNumDevs", "mixerGetNumDevs"}));
    // Holds for SetMute(true) as well, which would have left 1 here had it got as far as the
    // write.
    EXPECT_EQ(m_devices->Mixer->Value, 0u) << "stops before writing Value";
    EXPECT_TRUE(m_mixer->muted());
}

TEST_F(MixerTest, MissingPiecesEndQuietlyWithTheMixerClosed)
{
    struct Row {
        const char* what;
        void (*setup)(FakeMixerBackend&);
        Names calls;  // of one GetMute
    };
    // mixerClose is in a list only when the open succeeded: a failed open leaves nothing to close,
    // while a failure at any later step must still close.
    const Row rows[] = {
        {"open fails", [](FakeMixerBackend& m) { m.setDefaultResult("mixerOpen", MMSYSERR_NODRIVER); },
         {"mixerGetNumDevs", "mixerOpen"}},
        {"no wave-output line", [](FakeMixerBackend& m) { m.setHasWaveOutLine(false); },
         {"mixerGetNumDevs", "mixerOpen", "mixerGetLineInfoA", "mixerClose"}},
        {"no mute control", [](FakeMixerBackend& m) { m.setHasMuteControl(false); },
         {"mixerGetNumDevs", "mixerOpen", "mixerGetLineInfoA", "mixerGetLineControlsA", "mixerClose"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Selecting again gives a fake with an empty log and default answers, so a failure set up
        // for one row does not carry over. The Tmixer stays the same, which works because it calls
        // whatever back end is selected.
        ASSERT_EQ(mixerSelectBackend("fake", ""), MMSYSERR_NOERROR);
        FakeMixerBackend& fake = *mixerFakeBackend();
        // The switch is on, so a false from GetMute can only come from having stopped early.
        fake.setMuted(true);
        row.setup(fake);
        EXPECT_FALSE(m_devices->Mixer->GetMute());
        EXPECT_EQ(fake.callNames(), row.calls);
        EXPECT_EQ(fake.openHandles(), 0);
        fake.clearCalls();
        m_devices->Mixer->SetMute(false);
        EXPECT_EQ(fake.callNames(), row.calls) << "SetMute stops at the same step";
        EXPECT_EQ(fake.openHandles(), 0);
        EXPECT_TRUE(fake.muted()) << "the switch is left alone";
    }
}

TEST_F(MixerTest, GetMuteAsksForTheWaveOutputMuteWithTheRightRecords)
{
    for (bool muted : {true, false}) {
        SCOPED_TRACE(muted);
        m_mixer->setMuted(muted);
        m_mixer->clearCalls();
        EXPECT_EQ(m_devices->Mixer->GetMute(), muted);
        EXPECT_EQ(m_mixer->callNames(),
                  (Names{"mixerGetNumDevs", "mixerOpen", "mixerGetLineInfoA", "mixerGetLineControlsA",
                         "mixerGetControlDetailsA", "mixerClose"}));
        const auto c = m_mixer->calls();
        EXPECT_EQ(c[1].deviceId, 0u);
        EXPECT_EQ(c[2].componentType, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
        EXPECT_EQ(c[2].flags, MIXER_GETLINEINFOF_COMPONENTTYPE);
        EXPECT_EQ(c[3].lineId, FakeMixerBackend::WaveOutLineId);
        EXPECT_EQ(c[3].controlType, MIXERCONTROL_CONTROLTYPE_MUTE);
        EXPECT_EQ(c[3].flags, MIXER_GETLINECONTROLSF_ONEBYTYPE);
        EXPECT_EQ(c[4].controlId, FakeMixerBackend::MuteControlId);
        EXPECT_EQ(c[4].channels, 1u);
        EXPECT_EQ(c[4].flags, MIXER_GETCONTROLDETAILSF_VALUE);
        // Starts at 2, as call 1 is the open that yields the handle and the device count before it
        // needs none.
        for (std::size_t i = 2; i < c.size(); ++i)
            EXPECT_EQ(c[i].handle, c[1].handle) << c[i].function;
        EXPECT_EQ(m_mixer->openHandles(), 0);

        EXPECT_EQ(m_devices->Mixer->Line.cbStruct, MixerLineSize);
        EXPECT_EQ(m_devices->Mixer->LineControls.cbStruct, MixerLineControlsSize);
        EXPECT_EQ(m_devices->Mixer->LineControls.cbmxctrl, MixerControlSize);
        EXPECT_EQ(m_devices->Mixer->LineControls.pamxctrl, &m_devices->Mixer->Control);
        EXPECT_EQ(m_devices->Mixer->LineControls.cControls, 0u);
        EXPECT_EQ(m_devices->Mixer->Details.cbStruct, MixerControlDetailsSize);
        // The size of the one DWORD in Value, which paDetails points at, so the mixer writes its
        // answer straight into that member.
        EXPECT_EQ(m_devices->Mixer->Details.cbDetails, 4u);
        EXPECT_EQ(m_devices->Mixer->Details.cMultipleItems, 0u);
        EXPECT_EQ(m_devices->Mixer->Details.paDetails, &m_devices->Mixer->Value);
        EXPECT_EQ(m_devices->Mixer->LastResult, 0);
    }
}

TEST_F(MixerTest, SetMuteWritesOneOrZero)
{
    // Goes on, off and on again, so both changes of the switch are seen and a write that always
    // sent the same value would fail.
    for (bool mute : {true, false, true}) {
        SCOPED_TRACE(mute);
        m_mixer->clearCalls();
        m_devices->Mixer->SetMute(mute);
        EXPECT_EQ(m_mixer->callNames(),
                  (Names{"mixerGetNumDevs", "mixerOpen", "mixerGetLineInfoA", "mixerGetLineControlsA",
                         "mixerSetControlDetails", "mixerClose"}));
        const auto c = m_mixer->calls();
        EXPECT_EQ(c[4].value, mute ? 1u : 0u);
        EXPECT_EQ(c[4].flags, MIXER_SETCONTROLDETAILSF_VALUE);
        EXPECT_EQ(m_devices->Mixer->Value, mute ? 1u : 0u);
        EXPECT_EQ(m_mixer->muted(), mute);
        EXPECT_EQ(m_mixer->openHandles(), 0);
    }
}

TEST_F(MixerTest, FailedReadAnswersFromTheValueAlreadyThere)
{
    struct Row {
        DWORD before;
        bool answer;
    };
    for (const Row& row : {Row{0, false}, Row{1, true}}) {
        SCOPED_TRACE(row.before);
        m_devices->Mixer->Value = row.before;
        // The real switch is set to the opposite of the expected answer. With Value 1 the switch
        // is off and GetMute must still say true, which shows that Value is neither cleared before
        // the read nor taken from the failed call.
        m_mixer->setMuted(!row.answer);
        m_mixer->queueResult("mixerGetControlDetailsA", MIXERR_INVALCONTROL);
        EXPECT_EQ(m_devices->Mixer->GetMute(), row.answer);
        EXPECT_EQ(m_devices->Mixer->LastResult, static_cast<int>(MIXERR_INVALCONTROL));
        // The handle is closed after a failed read too; otherwise it would leak with each failure.
        EXPECT_EQ(m_mixer->callNames().back(), "mixerClose");
        EXPECT_EQ(m_mixer->openHandles(), 0);
    }
}

} // namespace
