// SPDX-License-Identifier: GPL-3.0-or-later
// One contract for the mixer back ends: the fake always, the ALSA mixer on
// the control device `default` against a real sound server.

#include "platform/fake/fakemixer.h"
#include "platform/mm/mixerapi.h"

#include "tests/support/realparts.h"
#include "tests/support/privateserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

using namespace korvelo;

namespace {

// Drives the mixer calls through a full round: choose a back end, open device 0, find the wave
// output line, find its mute switch, then read and write that switch. The fixture owns the handle
// and the linked records, and findMute must run before a test uses the details record, because
// SetUp only opens the device. The build decides whether the shared tests run on the fake or on
// ALSA. The chosen back end outlives a test, so the tests put the fake back when they end. Two
// further tests cover selection without a device and a server that is stopped and resumed.
struct Backend {
    const char* name;
    bool real;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Backend. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Backend& b, std::ostream* os)
{
    *os << b.name;
}

// The result becomes the last part of the test name, as in
// Backends/MixerContract.ArgumentsAreChecked/fake, so back-end names must be unique and made of
// letters, digits or underscores.
std::string backendName(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param.name;
}

class MixerContract : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        if (GetParam().real)
            KORVELO_NEEDS_REAL_AUDIO();
        // A fatal failure from here on ends SetUp and skips the test body, but GoogleTest still
        // runs TearDown, which therefore has to cope with a handle that was never opened.
        ASSERT_EQ(mixerSelectBackend(GetParam().name, ""), MMSYSERR_NOERROR);
        ASSERT_GE(mixerGetNumDevs(), 1u);
        ASSERT_EQ(mixerOpen(&m_handle, 0, 0, 0, 0), MMSYSERR_NOERROR);
        ASSERT_NE(m_handle, HMIXER{});
    }
    void TearDown() override
    {
        // The handle is null when SetUp stopped early, or when a test closed it itself and cleared
        // the member.
        if (m_handle != HMIXER{})
            mixerClose(m_handle);
        mixerSelectBackend("fake", "");
    }

    // Line, control and details filled as the tuner fills them.
    void findMute()
    {
        m_line.cbStruct = MixerLineSize;
        m_line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
        ASSERT_EQ(mixerGetLineInfoA(m_handle, &m_line, MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_NOERROR);
        m_controls.cbStruct = MixerLineControlsSize;
        m_controls.cbmxctrl = MixerControlSize;
        // The control query writes what it finds through this pointer, so m_control is filled by
        // the call below.
        m_controls.pamxctrl = &m_control;
        // The line ID comes from the query above, which is why the line has to be looked up before
        // its controls.
        m_controls.dwLineID = m_line.dwLineID;
        m_controls.dwControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
        ASSERT_EQ(mixerGetLineControlsA(m_handle, &m_controls, MIXER_GETLINECONTROLSF_ONEBYTYPE),
                  MMSYSERR_NOERROR);
        EXPECT_EQ(m_control.dwControlType, MIXERCONTROL_CONTROLTYPE_MUTE);
        m_details.cbStruct = MixerControlDetailsSize;
        m_details.dwControlID = m_control.dwControlID;
        m_details.cChannels = 1;
        m_details.cbDetails = MixerBooleanDetailSize;
        // Reads of the switch land in m_value and writes take their value from it, so a test
        // changes m_value and passes m_details unchanged.
        m_details.paDetails = &m_value;
    }

    HMIXER m_handle{};
    MIXERLINEA m_line{};
    MIXERLINECONTROLSA m_controls{};
    MIXERCONTROLA m_control{};
    MIXERCONTROLDETAILS m_details{};
    DWORD m_value = 0;
};

// Writing 1, 0, 1 makes the switch change in both directions whatever state it started in, so a
// back end that ignores writes cannot pass.
TEST_P(MixerContract, MuteSwitchReadsBackWhatWasWritten)
{
    findMute();
    ASSERT_EQ(mixerGetControlDetailsA(m_handle, &m_details, MIXER_GETCONTROLDETAILSF_VALUE), 0u);
    // Kept because a real mixer's mute belongs to the machine, and the test has to hand it back as
    // it was.
    const DWORD original = m_value;
    for (DWORD v : {DWORD{1}, DWORD{0}, DWORD{1}}) {
        m_value = v;
        ASSERT_EQ(mixerSetControlDetails(m_handle, &m_details, MIXER_SETCONTROLDETAILSF_VALUE), 0u);
        // A value that is neither 0 nor 1 shows that the read really stored something. Without it,
        // a read that left the memory alone would still find v there.
        m_value = 77;
        ASSERT_EQ(mixerGetControlDetailsA(m_handle, &m_details, MIXER_GETCONTROLDETAILSF_VALUE), 0u);
        EXPECT_EQ(m_value, v) << "a boolean reads back as 0 or 1";
    }
    m_value = original;
    EXPECT_EQ(mixerSetControlDetails(m_handle, &m_details, MIXER_SETCONTROLDETAILSF_VALUE), 0u);
}

TEST_P(MixerContract, OnlyTheWaveOutputLineAndItsMuteAreKnown)
{
    MIXERLINEA line{};
    line.cbStruct = MixerLineSize;
    line.dwComponentType = 0x1004;  // another source line
    EXPECT_EQ(mixerGetLineInfoA(m_handle, &line, MIXER_GETLINEINFOF_COMPONENTTYPE), MIXERR_INVALLINE);

    findMute();
    MIXERCONTROLA control{};
    // The copy keeps the valid sizes and line ID from findMute and gets its own control record, so
    // m_control keeps the real mute control's ID for the check on details below.
    MIXERLINECONTROLSA controls = m_controls;
    controls.pamxctrl = &control;
    controls.dwControlType = 0x50030001;  // a volume fader, not a switch
    EXPECT_EQ(mixerGetLineControlsA(m_handle, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE),
              MIXERR_INVALCONTROL);
    // The type is made valid again before the line ID is spoiled, so the expected answer can come
    // from the line alone.
    controls.dwControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
    controls.dwLineID = m_line.dwLineID + 99;
    EXPECT_EQ(mixerGetLineControlsA(m_handle, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE), MIXERR_INVALLINE);

    MIXERCONTROLDETAILS details = m_details;
    details.dwControlID = m_control.dwControlID + 99;
    EXPECT_EQ(mixerGetControlDetailsA(m_handle, &details, MIXER_GETCONTROLDETAILSF_VALUE), MIXERR_INVALCONTROL);
}

TEST_P(MixerContract, ArgumentsAreChecked)
{
    // Stays null through the refused opens: a failed open must not hand out a handle.
    HMIXER other{};
    EXPECT_EQ(mixerOpen(nullptr, 0, 0, 0, 0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(mixerOpen(&other, 1, 0, 0, 0), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(mixerOpen(&other, 0, 0, 0, 0x10000), MMSYSERR_INVALFLAG) << "no notifications";
    EXPECT_EQ(other, HMIXER{});

    MIXERLINEA line{};
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    line.cbStruct = 168;  // some other record's size
    // Where the record itself is 168 bytes long the size would be right and the call would rightly
    // succeed, so the check is left out.
    if (MixerLineSize != 168) {
        EXPECT_EQ(mixerGetLineInfoA(m_handle, &line, MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_INVALPARAM);
    }
    // With the size corrected, the next three calls are each wrong in one respect: no record,
    // another query flag, no handle.
    line.cbStruct = MixerLineSize;
    EXPECT_EQ(mixerGetLineInfoA(m_handle, nullptr, MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_INVALPARAM);
    EXPECT_EQ(mixerGetLineInfoA(m_handle, &line, 0), MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(mixerGetLineInfoA(HMIXER{}, &line, MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_INVALHANDLE);

    findMute();
    MIXERLINECONTROLSA controls = m_controls;
    controls.cbmxctrl = MixerControlSize - 4;
    EXPECT_EQ(mixerGetLineControlsA(m_handle, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE), MMSYSERR_INVALPARAM);
    // Each case starts from a fresh copy of the good record, so an earlier change cannot cause the
    // refusal.
    controls = m_controls;
    controls.pamxctrl = nullptr;
    EXPECT_EQ(mixerGetLineControlsA(m_handle, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE), MMSYSERR_INVALPARAM);
    controls = m_controls;
    controls.cbStruct = 0;
    EXPECT_EQ(mixerGetLineControlsA(m_handle, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE), MMSYSERR_INVALPARAM);

    struct Row {
        const char* what;
        void (*change)(MIXERCONTROLDETAILS&);
        MMRESULT expected;
    };
    // Each row spoils one field of a valid details record. The lambdas capture nothing, which lets
    // them convert to the plain function pointer in Row.
    const Row rows[] = {
        {"record size", [](MIXERCONTROLDETAILS& d) { d.cbStruct = 24; }, MMSYSERR_INVALPARAM},
        {"two channels", [](MIXERCONTROLDETAILS& d) { d.cChannels = 2; }, MMSYSERR_INVALPARAM},
        {"no channel", [](MIXERCONTROLDETAILS& d) { d.cChannels = 0; }, MMSYSERR_INVALPARAM},
        {"detail size", [](MIXERCONTROLDETAILS& d) { d.cbDetails = 1; }, MMSYSERR_INVALPARAM},
        {"no detail memory", [](MIXERCONTROLDETAILS& d) { d.paDetails = nullptr; }, MMSYSERR_INVALPARAM},
        {"multiple items", [](MIXERCONTROLDETAILS& d) { d.cMultipleItems = 2; }, MMSYSERR_INVALPARAM},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MIXERCONTROLDETAILS d = m_details;
        row.change(d);
        // If the true size is 24, the "record size" row changes nothing and the calls would be
        // valid, so that row is skipped.
        if (row.expected == MMSYSERR_INVALPARAM && std::string(row.what) == "record size"
            && MixerControlDetailsSize == 24)
            continue;
        EXPECT_EQ(mixerGetControlDetailsA(m_handle, &d, MIXER_GETCONTROLDETAILSF_VALUE), row.expected);
        // Reading and writing must refuse the same records with the same code.
        EXPECT_EQ(mixerSetControlDetails(m_handle, &d, MIXER_SETCONTROLDETAILSF_VALUE), row.expected);
    }
    EXPECT_EQ(mixerGetControlDetailsA(m_handle, &m_details, 1), MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(mixerGetControlDetailsA(HMIXER{}, &m_details, 0), MMSYSERR_INVALHANDLE);

    EXPECT_EQ(mixerClose(m_handle), MMSYSERR_NOERROR);
    EXPECT_EQ(mixerClose(m_handle), MMSYSERR_INVALHANDLE) << "closed once only";
    EXPECT_EQ(mixerGetLineInfoA(m_handle, &m_line, MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_INVALHANDLE);
    // Cleared so that TearDown does not close the handle a second time.
    m_handle = HMIXER{};
}

#ifdef KORVELO_CONTRACT_REAL
#define KORVELO_CONTRACT_BACKENDS ::testing::Values(Backend{"alsa", true})
#else
#define KORVELO_CONTRACT_BACKENDS ::testing::Values(Backend{"fake", false})
#endif
INSTANTIATE_TEST_SUITE_P(Backends, MixerContract, KORVELO_CONTRACT_BACKENDS, backendName);
#undef KORVELO_CONTRACT_BACKENDS

TEST(MixerSelection, NoControlDeviceMeansNoMixer)
{
    // No server needed: a control device ALSA does not know.
    ASSERT_EQ(mixerSelectBackend("alsa", "korvelo_no_such_ctl"), MMSYSERR_NOERROR);
    // Selecting the back end succeeds even though the device is unknown. The absence shows here as
    // a count of zero, and then as a bad device ID for device 0.
    EXPECT_EQ(mixerGetNumDevs(), 0u);
    HMIXER h{};
    EXPECT_EQ(mixerOpen(&h, 0, 0, 0, 0), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(mixerSelectBackend("nonesuch", ""), MMSYSERR_NODRIVER);
    mixerSelectBackend("fake", "");
}

#ifdef KORVELO_CONTRACT_REAL
// A sound server that stops answering, for a mixer call already under way
// or a new one: each answers within its bound as a missing mixer would, and
// once the server answers again the mixer works again. On a server of the
// test's own.
TEST(StalledServerMixer, CallsAnswerInTimeAndWorkAgainAfterwards)
{
    KORVELO_NEEDS_REAL_AUDIO();
    test::PrivateSoundServer server;
    ASSERT_TRUE(server.start()) << server.error();
    server.useInThisProcess();
    ASSERT_EQ(mixerSelectBackend("alsa", ""), MMSYSERR_NOERROR);
    ASSERT_GE(mixerGetNumDevs(), 1u);
    HMIXER h{};
    ASSERT_EQ(mixerOpen(&h, 0, 0, 0, 0), MMSYSERR_NOERROR);
    MIXERLINEA line{};
    line.cbStruct = MixerLineSize;
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    ASSERT_EQ(mixerGetLineInfoA(h, &line, MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_NOERROR);

    // SIGSTOP cannot be caught or ignored. The process stays alive with its connections open, so
    // requests go unanswered instead of failing at once.
    ASSERT_EQ(::kill(server.pid(), SIGSTOP), 0);
    struct Row {
        const char* what;
        std::function<bool()> call;  // true: answered as a missing mixer
    };
    DWORD value = 1;
    MIXERCONTROLDETAILS details{};
    details.cbStruct = MixerControlDetailsSize;
    details.dwControlID = 0;
    details.cChannels = 1;
    details.cbDetails = MixerBooleanDetailSize;
    details.paDetails = &value;
    const Row rows[] = {
        {"count", [] { return mixerGetNumDevs() == 0; }},
        {"open", [] { HMIXER other{}; return mixerOpen(&other, 0, 0, 0, 0) != MMSYSERR_NOERROR; }},
        {"set", [&] { return mixerSetControlDetails(h, &details, MIXER_SETCONTROLDETAILSF_VALUE) != 0; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Timed per call, so one slow answer cannot hide behind quick ones. The 900 ms limit
        // applies to each row.
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_TRUE(row.call());
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(900));
    }
    ASSERT_EQ(::kill(server.pid(), SIGCONT), 0);

    // The call that overran finishes once the server answers; then the
    // mixer answers as before.
    bool back = false;
    // Polls up to 100 times with 50 ms between tries, about 5 seconds of sleeping at most, since
    // the count may stay at zero for a while after the server resumes.
    for (int i = 0; i < 100 && !back; ++i) {
        back = mixerGetNumDevs() >= 1;
        if (!back)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(back) << "the mixer did not come back with the server";
    mixerClose(h);
    mixerSelectBackend("fake", "");
}
#endif

} // namespace
