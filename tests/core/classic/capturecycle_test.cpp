// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/classic/capturecycle.h"
#include "core/classic/fftunit.h"
#include "core/classic/precisereading.h"
#include "core/classic/tunings.h"

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvelo {
namespace {

// One log for view and device, so the order across both is visible.
struct CallLog {
    std::vector<std::string> calls;
    void add(const std::string& c) { calls.push_back(c); }
};

// The cycle's controls and output in one, so one log shows both.
class FakeView final : public CycleControls, public CycleOutput {
public:
    explicit FakeView(CallLog& log) : m_log(log) {}

    bool tuneEnabled = true;
    bool stop = false;
    std::string status = StartUpText;
    std::int32_t level = -1;
    std::int32_t trackBar = 450;
    std::int32_t stringIndex = 0;
    std::vector<Extended> needles;
    int noEstimates = 0;
    bool throwOnNeedle = false;
    // Not logged: the call lists of the other tests stay as they are.
    std::function<void(const float*, std::int32_t)> onRecorded;

    void setTuneEnabled(bool enabled) override
    {
        m_log.add(std::string("tune ") + (enabled ? "on" : "off"));
        tuneEnabled = enabled;
    }
    void setStopEnabled(bool enabled) override
    {
        m_log.add(std::string("stop ") + (enabled ? "on" : "off"));
        stop = enabled;
    }
    bool stopEnabled() const override { return stop; }
    void focusStringSelector() override { m_log.add("focus strings"); }
    void focusTune() override { m_log.add("focus tune"); }
    void setStatusText(const std::string& text) override
    {
        m_log.add("status " + text);
        status = text;
    }
    void setLevelPosition(std::int32_t position) override
    {
        m_log.add("level " + std::to_string(position));
        level = position;
    }
    std::int32_t trackBarPosition() const override { return trackBar; }
    std::int32_t selectedStringIndex() const override { return stringIndex; }
    void drawNeedle(Extended ratio) override
    {
        m_log.add("needle");
        if (throwOnNeedle)
            throw std::runtime_error("canvas gone");
        needles.push_back(ratio);
    }
    void showNoEstimate() override
    {
        m_log.add("no estimate");
        ++noEstimates;
    }
    void recordedBlock(const float* samples, std::int32_t count) override
    {
        if (onRecorded)
            onRecorded(samples, count);
    }

private:
    CallLog& m_log;
};

class FakeDevice final : public CycleDevice {
public:
    explicit FakeDevice(CallLog& log) : m_log(log) {}

    int bits = 16;
    bool open = false;
    std::vector<std::int16_t> block16;
    std::vector<std::uint8_t> block8;
    std::vector<std::int32_t> requested;

    void capture(std::int32_t n) override
    {
        m_log.add("capture " + std::to_string(n));
        requested.push_back(n);
        open = true;
    }
    bool canClose() const override { return open; }
    void close() override
    {
        m_log.add("close");
        open = false;
    }
    std::int32_t bitsPerSample() const override { return bits; }
    const std::int16_t* samples16() const override { return block16.data(); }
    const std::uint8_t* samples8() const override { return block8.data(); }

private:
    CallLog& m_log;
};

class CaptureCycleTest : public ::testing::Test {
public:
    CallLog log;
    FakeView view{log};
    FakeDevice device{log};
    std::int32_t TuningIndex = 1;  // as the Tuning menu holds it: Normal
    CaptureCycle cycle{view, view, device, TuningIndex};
    // The cycle's analysis state, by the names the handlers give it.
    FFTUnit& fft = cycle.fft();
    std::int32_t& BlockLength = fft.BlockLength;
    std::int32_t& Threshold = fft.Threshold;
    float& MeasuredFreq = fft.MeasuredFreq;
    float& TargetFreq = fft.TargetFreq;
    SampleArray& Re = fft.Re;
    SampleArray& Im = fft.Im;
    SampleArray& Spectrum = fft.Spectrum;

    void SetUp() override
    {
        cycle.setStartValues();
        device.block16.assign(2048, 0);
        device.block8.assign(2048, 128);
    }

    // A 16-bit block whose level (mean |deviation| over samples 80..n-1) is
    // exactly `level`: a square wave of that amplitude.
    void setSquare(std::int32_t n, std::int16_t level)
    {
        device.block16.assign(static_cast<std::size_t>(n), 0);
        for (std::int32_t i = 0; i < n; ++i)
            device.block16[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i % 2 ? level : -level);
    }

    void setSine(double hz, double amplitude)
    {
        device.block16.assign(2048, 0);
        for (int n = 0; n < 2048; ++n)
            device.block16[static_cast<std::size_t>(n)] = static_cast<std::int16_t>(roundHalfEven(
                amplitude * std::sin(2.0L * std::numbers::pi_v<Extended> * hz * n / 4096.0L)));
    }

    // Start, then a loud listening block: the cycle is recording.
    void startRecording()
    {
        cycle.TuneClick();
        setSquare(128, 1000);
        cycle.MMWimData();
        ASSERT_EQ(BlockLength, RecordBlock);
    }
};

TEST_F(CaptureCycleTest, StartStepsInOrder)
{
    BlockLength = RecordBlock;  // whatever it was, Start listens
    cycle.TuneClick();
    const std::vector<std::string> expected = {"tune off", "stop on", "focus strings",
                                               "status Listening...", "capture 128"};
    EXPECT_EQ(log.calls, expected);
    EXPECT_EQ(BlockLength, ListenBlock);
}

TEST_F(CaptureCycleTest, StopStepsInOrder)
{
    cycle.TuneClick();
    log.calls.clear();
    cycle.StopClick();
    const std::vector<std::string> expected = {"tune on", "focus tune", "stop off", "level 0",
                                               "status Press start to begin.", "close"};
    EXPECT_EQ(log.calls, expected);
    EXPECT_FALSE(device.open);
}

TEST_F(CaptureCycleTest, StopBeforeAnyBlockDoesNotCloseTheDevice)
{
    cycle.StopClick();
    EXPECT_EQ(log.calls.back(), "status Press start to begin.");
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "close"), 0);
}

TEST_F(CaptureCycleTest, NotificationsWhileStoppedChangeNothing)
{
    cycle.TuneClick();
    cycle.StopClick();
    log.calls.clear();
    const std::int32_t levelBefore = view.level;
    Re.fill(1.0f);
    setSquare(128, 5000);
    cycle.MMWimData();  // the buffer Stop's reset gives back
    cycle.MMWimData();
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(view.level, levelBefore);
    EXPECT_EQ(view.status, StoppedText);
    EXPECT_EQ(BlockLength, ListenBlock);
    EXPECT_EQ(Re[0], 1.0f) << "the arrays are not refilled";
}

TEST_F(CaptureCycleTest, ListeningBlockDecisionAtTheThreshold)
{
    const struct {
        std::int16_t amplitude;
        std::int32_t threshold;
        std::int32_t nextBlock;
        const char* status;
    } rows[] = {
        {399, 400, ListenBlock, "Listening..."},
        {400, 400, RecordBlock, "Recording..."},  // equal starts a recording
        {401, 400, RecordBlock, "Recording..."},
        {0, 200, ListenBlock, "Listening..."},
        {2000, 2000, RecordBlock, "Recording..."},
        {1999, 2000, ListenBlock, "Listening..."},
    };
    for (const auto& row : rows) {
        log.calls.clear();
        Threshold = row.threshold;
        cycle.TuneClick();
        setSquare(128, row.amplitude);
        log.calls.clear();
        cycle.MMWimData();
        SCOPED_TRACE(std::to_string(row.amplitude) + " vs " + std::to_string(row.threshold));
        EXPECT_EQ(BlockLength, row.nextBlock);
        EXPECT_EQ(view.status, row.status);
        EXPECT_EQ(view.level, row.amplitude) << "level bar";
        EXPECT_EQ(device.requested.back(), row.nextBlock);
        EXPECT_TRUE(view.needles.empty()) << "listening blocks are not analysed";
        EXPECT_EQ(log.calls.front(), "close");
        EXPECT_EQ(log.calls.back(), "capture " + std::to_string(row.nextBlock));
    }
}

TEST_F(CaptureCycleTest, QuietListeningBlockLeavesTheStatusAlone)
{
    cycle.TuneClick();
    view.status = "something else";
    setSquare(128, 10);
    log.calls.clear();
    cycle.MMWimData();
    const std::vector<std::string> expected = {"close", "level 10", "capture 128"};
    EXPECT_EQ(log.calls, expected);
    EXPECT_EQ(view.status, "something else");
}

TEST_F(CaptureCycleTest, RecordedBlockIsMeasuredAndListeningResumes)
{
    startRecording();
    setSine(82.41, 10000.0);
    log.calls.clear();
    cycle.MMWimData();
    ASSERT_EQ(view.needles.size(), 1u);
    EXPECT_EQ(TargetFreq, 82.36f);
    EXPECT_NEAR(MeasuredFreq, 82.44, 0.005);
    // The quotient of the two singles, formed in extended precision.
    EXPECT_EQ(view.needles[0], static_cast<Extended>(MeasuredFreq) / static_cast<Extended>(TargetFreq));
    EXPECT_NE(view.needles[0], static_cast<Extended>(MeasuredFreq / TargetFreq));
    EXPECT_EQ(BlockLength, ListenBlock);
    // The level of the recorded block itself: sum over n = 80..2047 of
    // |round(10000 sin(2 pi 82.41 n / 4096))|, divided by 1968 and truncated,
    // worked out apart from this code (a short script in double precision;
    // no sample lies near a rounding half) to 6369, near 10000 * 2 / pi.
    const std::vector<std::string> expected = {
        "close", "needle", "status Listening...", "level 6369", "capture 128"};
    EXPECT_EQ(log.calls, expected);
}

TEST_F(CaptureCycleTest, QuietRecordedBlockStillMovesTheNeedle)
{
    startRecording();
    Threshold = 2000;
    setSine(110.0, 20.0);  // far below the threshold
    cycle.MMWimData();
    ASSERT_EQ(view.needles.size(), 1u);
    EXPECT_LT(view.level, Threshold);
    // The bar shows the level of all 2048 samples (after the first 80).
    std::int64_t sum = 0;
    for (std::size_t i = 80; i < 2048; ++i)
        sum += std::abs(device.block16[i]);
    EXPECT_EQ(view.level, sum / 1968);
    EXPECT_GT(view.level, 0);
}

TEST_F(CaptureCycleTest, ConstantRecordedBlockKeepsListeningWithoutANeedle)
{
    startRecording();
    MeasuredFreq = 81.0f;
    device.block16.assign(2048, 0);  // exact silence: 0/0 centroid
    log.calls.clear();
    cycle.MMWimData();
    const std::vector<std::string> expected = {"close", "no estimate", "status Listening...",
                                               "level 0", "capture 128"};
    EXPECT_EQ(log.calls, expected);
    EXPECT_TRUE(view.needles.empty());
    EXPECT_EQ(view.noEstimates, 1);
    EXPECT_EQ(BlockLength, ListenBlock);
    EXPECT_EQ(MeasuredFreq, 81.0f) << "the last estimate stays";
}

// Each sample's value on the 0..65535 scale, for both widths.
TEST_F(CaptureCycleTest, SampleScaleForBothWidths)
{
    const struct { int bits; int raw; float value; } rows[] = {
        {16, -32768, 0.0f}, {16, 0, 32768.0f}, {16, 32767, 65535.0f}, {16, -1, 32767.0f},
        {8, 0, 0.0f}, {8, 128, 32768.0f}, {8, 255, 65280.0f}, {8, 127, 32512.0f},
    };
    for (const auto& row : rows) {
        device.bits = row.bits;
        device.block16.assign(128, 0);
        device.block8.assign(128, 128);
        // Sample 5 carries the value; the rest is silence.
        if (row.bits == 16)
            device.block16[5] = static_cast<std::int16_t>(row.raw);
        else
            device.block8[5] = static_cast<std::uint8_t>(row.raw);
        cycle.TuneClick();
        // Record the arrays as they are before any transform: stay listening.
        Threshold = 2000;
        cycle.MMWimData();
        EXPECT_EQ(Re[5], row.value) << row.bits << "-bit " << row.raw;
        EXPECT_EQ(Re[4], 32768.0f);
        EXPECT_EQ(Re[128], 32768.0f) << "entries after the block hold the mid level";
        EXPECT_EQ(Re[8191], 32768.0f);
    }
}

TEST_F(CaptureCycleTest, EightBitLevelIsOnTheSixteenBitScale)
{
    device.bits = 8;
    device.block8.assign(128, 128);
    for (std::size_t i = 80; i < 128; ++i)
        device.block8[i] = i % 2 ? 130 : 126;  // 2 * 256 = 512 from the mid level
    cycle.TuneClick();
    cycle.MMWimData();
    EXPECT_EQ(view.level, 512);
    EXPECT_EQ(BlockLength, RecordBlock);
}

TEST_F(CaptureCycleTest, ArraysAreRefilledBeforeEveryLevel)
{
    cycle.TuneClick();
    Re.fill(7.0f);
    Im.fill(3.0f);
    setSquare(128, 10);
    cycle.MMWimData();
    for (std::int32_t i = 128; i < FFTSize; ++i)
        ASSERT_EQ(Re[i], 32768.0f) << i;
    for (std::int32_t i = 0; i < FFTSize; ++i)
        ASSERT_EQ(Im[i], 0.0f) << i;
}

TEST_F(CaptureCycleTest, SliderSetsTheThresholdForTheNextBlock)
{
    // Start does not take the threshold from the slider: at 400 (the
    // start-up value) with the slider still at 450, a block of level 420
    // starts a recording.
    cycle.TuneClick();
    EXPECT_EQ(Threshold, 400);
    setSquare(128, 420);
    cycle.MMWimData();
    EXPECT_EQ(BlockLength, RecordBlock);

    cycle.StopClick();
    cycle.TuneClick();
    view.trackBar = 1200;
    cycle.TrackBar1Change();
    EXPECT_EQ(Threshold, 1200);
    setSquare(128, 1000);  // would have started a recording at 400
    cycle.MMWimData();
    EXPECT_EQ(BlockLength, ListenBlock);
}

TEST_F(CaptureCycleTest, TuningAndStringChangesTakeEffectAtTheNextAnalysis)
{
    startRecording();
    // Change both while the recording is pending.
    TuningIndex = 5;       // Dropped D
    view.stringIndex = 1;  // string 2: A
    setSine(110.0, 10000.0);
    cycle.MMWimData();
    EXPECT_EQ(TargetFreq, TuningFreqs(5, 2));
    ASSERT_EQ(view.needles.size(), 1u);
    EXPECT_NEAR(MeasuredFreq, 109.98, 0.005);

    startRecording();
    view.stringIndex = 0;  // Dropped D string 1
    setSine(73.4, 10000.0);
    cycle.MMWimData();
    EXPECT_EQ(TargetFreq, 73.3693085f);
    EXPECT_NEAR(MeasuredFreq, 73.4, 0.1);
}

TEST_F(CaptureCycleTest, StopDuringRecordingThenStartListensAgain)
{
    startRecording();
    EXPECT_EQ(view.status, RecordingText);
    cycle.StopClick();
    EXPECT_FALSE(device.open);
    cycle.MMWimData();  // the partly filled block, ignored
    log.calls.clear();
    cycle.TuneClick();
    EXPECT_EQ(BlockLength, ListenBlock);
    EXPECT_EQ(view.status, ListeningText);
    EXPECT_EQ(device.requested.back(), ListenBlock);
}

// Without a window the controls are plain values: the buttons and the
// status follow the cycle's steps, the slider and the string are read as
// they were set, and nothing is focused.
TEST_F(CaptureCycleTest, PlainControlsFollowTheCycleWithoutAWindow)
{
    PlainCycleControls controls;
    EXPECT_TRUE(controls.tuneEnabled());
    EXPECT_FALSE(controls.stopEnabled());
    EXPECT_EQ(controls.statusText(), "");
    controls.setTrackBarPosition(900);
    controls.setSelectedStringIndex(4);  // string 5: B
    CaptureCycle plain{controls, view, device, TuningIndex};

    plain.TrackBar1Change();
    EXPECT_EQ(plain.fft().Threshold, 900);
    plain.TuneClick();
    EXPECT_FALSE(controls.tuneEnabled());
    EXPECT_TRUE(controls.stopEnabled());
    EXPECT_EQ(controls.statusText(), ListeningText);
    setSquare(128, 1000);
    plain.MMWimData();
    EXPECT_EQ(controls.statusText(), RecordingText);
    setSine(247.0, 10000.0);
    plain.MMWimData();
    EXPECT_EQ(plain.fft().TargetFreq, TuningFreqs(1, 5));
    EXPECT_EQ(view.needles.size(), 1u);
    EXPECT_EQ(controls.statusText(), ListeningText);
    plain.StopClick();
    EXPECT_TRUE(controls.tuneEnabled());
    EXPECT_FALSE(controls.stopEnabled());
    EXPECT_EQ(controls.statusText(), StoppedText);
    EXPECT_EQ(std::count_if(log.calls.begin(), log.calls.end(),
                            [](const std::string& c) { return c.rfind("focus", 0) == 0 || c.rfind("status", 0) == 0; }),
              0)
        << "the window's controls are not touched";
}

// The measurement of each recorded block reaches the listener once the
// output has its needle, or has been told there is none.
TEST_F(CaptureCycleTest, EachRecordedBlocksMeasurementReachesTheListenerAfterTheOutput)
{
    std::vector<Measurement> heard;
    cycle.setMeasurementListener([&](const Measurement& m) {
        log.add("measured");
        heard.push_back(m);
    });
    startRecording();
    setSine(110.0, 10000.0);
    view.stringIndex = 1;
    cycle.MMWimData();
    setSquare(128, 1000);
    cycle.MMWimData();
    device.block16.assign(2048, 0);  // constant: no estimate
    cycle.MMWimData();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].string, 2);
    EXPECT_EQ(heard[0].referenceHz, 110.0f);
    ASSERT_TRUE(heard[0].ratio);
    EXPECT_EQ(*heard[0].ratio, view.needles.at(0));
    EXPECT_FALSE(heard[1].ratio);
    const auto at = [&](const std::string& call) {
        return std::find(log.calls.begin(), log.calls.end(), call) - log.calls.begin();
    };
    EXPECT_LT(at("needle"), at("measured"));
    const auto second = std::find(log.calls.begin() + at("measured") + 1, log.calls.end(), "measured");
    ASSERT_NE(second, log.calls.end());
    EXPECT_LT(at("no estimate"), second - log.calls.begin());
}

// An error in the block handler halts the cycle: device closed, no new
// block, status and level bar as they were, BlockLength 2048 when the
// analysis failed; Stop then does not close again, Start begins afresh.
TEST_F(CaptureCycleTest, ErrorsInTheBlockHandlerHaltTheCycle)
{
    struct Row {
        const char* what;
        std::function<void(CaptureCycleTest&)> breakIt;
        bool isRangeError;
    };
    const Row rows[] = {
        {"tuning out of range", [](CaptureCycleTest& t) { t.TuningIndex = 12; }, true},
        {"string out of range", [](CaptureCycleTest& t) { t.view.stringIndex = 6; }, true},
        {"needle drawing fails", [](CaptureCycleTest& t) { t.view.throwOnNeedle = true; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TuningIndex = 1;
        view.stringIndex = 0;
        view.throwOnNeedle = false;
        startRecording();
        const std::int32_t levelBefore = view.level;
        row.breakIt(*this);
        setSine(82.41, 10000.0);
        const std::size_t requestsBefore = device.requested.size();
        if (row.isRangeError)
            EXPECT_THROW(cycle.MMWimData(), RangeError);
        else
            EXPECT_THROW(cycle.MMWimData(), std::runtime_error);
        EXPECT_FALSE(device.open);
        EXPECT_EQ(device.requested.size(), requestsBefore) << "no new block";
        EXPECT_EQ(BlockLength, RecordBlock);
        EXPECT_EQ(view.status, RecordingText);
        EXPECT_EQ(view.level, levelBefore);
        EXPECT_FALSE(view.tuneEnabled);
        EXPECT_TRUE(view.stop);

        log.calls.clear();
        cycle.StopClick();
        EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "close"), 0);
        TuningIndex = 1;
        view.stringIndex = 0;
        view.throwOnNeedle = false;
        cycle.TuneClick();
        EXPECT_EQ(BlockLength, ListenBlock);
        EXPECT_EQ(device.requested.back(), ListenBlock);
        cycle.StopClick();
    }
}

TEST_F(CaptureCycleTest, LevelBarGetsEveryBlocksLevelInOrder)
{
    cycle.TuneClick();
    std::vector<std::int32_t> levels;
    setSquare(128, 300);  // quiet
    cycle.MMWimData();
    levels.push_back(view.level);
    setSquare(128, 700);  // loud: record
    cycle.MMWimData();
    levels.push_back(view.level);
    setSquare(2048, 50);  // recorded, quiet
    cycle.MMWimData();
    levels.push_back(view.level);
    EXPECT_EQ(levels, (std::vector<std::int32_t>{300, 700, 50}));
    EXPECT_EQ(view.needles.size(), 1u);
    cycle.StopClick();
    EXPECT_EQ(view.level, 0);
}

} // namespace
} // namespace korvelo

namespace korvelo {
namespace {

// Read precisely, the recorded block moves the needle by the precise
// reading of the same samples against the same reference; the transform
// is not run, and the rest of the handler is unchanged.
TEST_F(CaptureCycleTest, PreciseReadingDrawsThePreciseEstimate)
{
    cycle.setPreciseReading(true);
    view.stringIndex = 1;  // A, 110 Hz
    startRecording();
    setSine(110.3, 10000.0);
    std::vector<float> held;
    for (const std::int16_t s : device.block16)
        held.push_back(static_cast<float>(sampleValue16(s)));
    log.calls.clear();
    cycle.MMWimData();
    ASSERT_EQ(view.needles.size(), 1u);
    EXPECT_EQ(TargetFreq, 110.0f);
    const auto precise = PreciseFrequency(held.data(), RecordBlock, 110.0f);
    ASSERT_TRUE(precise.has_value());
    EXPECT_EQ(MeasuredFreq, static_cast<float>(*precise));
    EXPECT_NEAR(MeasuredFreq, 110.3, 0.0005);
    EXPECT_EQ(view.needles[0], static_cast<Extended>(MeasuredFreq) / static_cast<Extended>(TargetFreq));
    EXPECT_EQ(std::count(Spectrum.data(), Spectrum.data() + FFTSize, 0.0f), FFTSize);
    const std::vector<std::string> expected = {
        "close", "needle", "status Listening...",
        "level " + std::to_string(view.level), "capture 128"};
    EXPECT_EQ(log.calls, expected);
}

// A recorded block the precise reading has nothing for, with the low E
// selected: no needle, listening goes on.
struct NoPreciseReadingRow {
    const char* name;
    double hz;  // of the recorded sine
};

void PrintTo(const NoPreciseReadingRow& row, std::ostream* os)
{
    *os << row.name;
}

class PreciseReadingLeavesTheNeedle : public CaptureCycleTest,
                                      public ::testing::WithParamInterface<NoPreciseReadingRow> {};

TEST_P(PreciseReadingLeavesTheNeedle, AndListeningGoesOn)
{
    cycle.setPreciseReading(true);
    startRecording();
    setSine(GetParam().hz, 10000.0);
    log.calls.clear();
    cycle.MMWimData();
    EXPECT_TRUE(view.needles.empty());
    EXPECT_EQ(view.noEstimates, 1);
    EXPECT_EQ(BlockLength, ListenBlock);
    const std::vector<std::string> expected = {
        "close", "no estimate", "status Listening...",
        "level " + std::to_string(view.level), "capture 128"};
    EXPECT_EQ(log.calls, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, PreciseReadingLeavesTheNeedle,
    ::testing::Values(
        // No pitch in the window: a tone far from the low E's.
        NoPreciseReadingRow{"WithoutPitch", 200.0},
        // Another note than the selected string's: an A, just above the
        // low E's window.
        NoPreciseReadingRow{"OfAnotherNote", 110.0}),
    [](const auto& rowInfo) { return std::string(rowInfo.param.name); });

} // namespace
} // namespace korvelo

namespace korvelo {
namespace {

// The view is shown the recorded block, as it stands in Re, before the
// string is asked for; a string it picks there is the one read against, in
// both readings. Listening blocks are not shown.
TEST_F(CaptureCycleTest, RecordedBlockIsShownBeforeTheStringIsRead)
{
    for (const bool precise : {false, true}) {
        SCOPED_TRACE(precise ? "precise" : "default");
        cycle.setPreciseReading(precise);
        int shown = 0;
        view.stringIndex = 0;
        view.onRecorded = [&](const float* samples, std::int32_t count) {
            ++shown;
            EXPECT_EQ(samples, Re.data());
            ASSERT_EQ(count, RecordBlock);
            EXPECT_EQ(samples[10], static_cast<float>(sampleValue16(device.block16[10])));
            view.stringIndex = 1;  // A, 110 Hz
        };
        startRecording();
        EXPECT_EQ(shown, 0);
        setSine(110.3, 10000.0);
        cycle.MMWimData();
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(TargetFreq, 110.0f);
        ASSERT_EQ(view.needles.size(), 1u);
        EXPECT_NEAR(MeasuredFreq, 110.3, 0.6);
        view.needles.clear();
        cycle.StopClick();
    }
}

} // namespace
} // namespace korvelo
