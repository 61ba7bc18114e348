// SPDX-License-Identifier: GPL-3.0-or-later
// The main form on a view and devices that log what they are asked, in one
// log: start-up, shut-down, the menu commands, a block that arrives while
// a handler still runs, and a measurement reaching the view.

#include "core/classic/mainform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvelo {
namespace {

using Log = std::vector<std::string>;

// Each write becomes one line of text in a log that is shared with the devices, so a test can
// check the order of calls across both. Values that the form can ask back, such as the stop state,
// track bar and string index, are stored as well as logged.
class LogView final : public MainFormView {
public:
    // Holds a reference, not a copy: the log has to be built before the view and outlive it.
    explicit LogView(Log& log) : m_log(log) {}

    bool stop = false;
    std::int32_t trackBar = 0;
    // Stays -1, nothing selected, until the form or a test selects a string; selecting a tuning
    // sets it to 0.
    std::int32_t stringIndex = -1;
    // The whole measurements, kept because the log holds just the wording and would hide ratio and
    // frequencies.
    std::vector<Measurement> readings;

    // TuningView
    void setTuningChecked(std::int32_t n) override { add("checked " + std::to_string(n)); }
    void setTuningTypeText(const std::string& text) override { add("type " + text); }
    void setSelectedStringIndex(std::int32_t i) override
    {
        stringIndex = i;
        add("select " + std::to_string(i));
    }
    void setStringItem(int index, const std::string& caption) override
    {
        add("item " + std::to_string(index) + " " + caption);
    }
    // CycleControls
    void setTuneEnabled(bool on) override { add(std::string("tune ") + (on ? "on" : "off")); }
    void setStopEnabled(bool on) override
    {
        stop = on;
        add(std::string("stop ") + (on ? "on" : "off"));
    }
    bool stopEnabled() const override { return stop; }
    void focusStringSelector() override { add("focus strings"); }
    void focusTune() override { add("focus tune"); }
    void setStatusText(const std::string& text) override { add("status " + text); }
    std::int32_t trackBarPosition() const override { return trackBar; }
    std::int32_t selectedStringIndex() const override { return stringIndex; }
    // CycleOutput
    void setLevelPosition(std::int32_t p) override { add("level " + std::to_string(p)); }
    // The argument is dropped: the log shows when the needle is drawn, and the position has its
    // own tests in needle_test.cpp.
    void drawNeedle(Extended) override { add("needle"); }
    void showNoEstimate() override { add("no estimate"); }
    // MainFormView
    std::uintptr_t notificationTarget() const override { return 0x4B56; }
    void setTrackBarMinimum(std::int32_t m) override { add("slider min " + std::to_string(m)); }
    void setProgressBarMinimum(std::int32_t m) override { add("bar min " + std::to_string(m)); }
    void setTrackBarPosition(std::int32_t p) override
    {
        trackBar = p;
        add("slider " + std::to_string(p));
    }
    void setHintText(const std::string& text) override { add("hint " + text); }
    void showReading(const Measurement& m, const MeterReading& words) override
    {
        readings.push_back(m);
        add("reading " + words.name);
    }
    void setHelpFile(const std::string& bareName) override { add("help file " + bareName); }
    void showHelpTopic(int topic) override { add("help " + std::to_string(topic)); }
    void showAboutBox() override { add("about"); }
    void closeWindow() override { add("close window"); }
    void repostBlock() override { add("repost"); }
    void showError(const std::string& text) override { add("error " + text); }

private:
    void add(const std::string& entry) { m_log.push_back(entry); }
    Log& m_log;
};

// One object plays both the set of devices and the recording device, so opening, mute, capture and
// close land in the same log and their order can be compared.
class LogDevices final : public TunerDevices, public CycleDevice {
public:
    explicit LogDevices(Log& log) : m_log(log) {}

    // When set, createWaveInput still logs the call but answers false, which is how a test
    // simulates a machine without a wave input.
    bool probeFails = false;
    bool mute = false;
    // Runs inside capture(), while the handler that asked for the block is still on the stack. A
    // test uses it to deliver a block at that moment.
    std::function<void()> duringCapture;
    // The parentheses give RecordBlock zero samples, not one sample of that value, so the devices
    // deliver silence until a test puts a tone here.
    std::vector<std::int16_t> block = std::vector<std::int16_t>(RecordBlock);

    bool createWaveInput(std::uintptr_t window) override
    {
        add("wave input " + std::to_string(window));
        return !probeFails;
    }
    void createMixer() override { add("mixer"); }
    bool getMute() override
    {
        add("get mute");
        return mute;
    }
    void setMute(bool m) override { add(std::string("set mute ") + (m ? "1" : "0")); }
    // Hands out this same object, so captures started by the tuning cycle reach the log too.
    CycleDevice& cycleDevice() override { return *this; }
    void release(bool muteWasOn) override { add(std::string("release ") + (muteWasOn ? "1" : "0")); }

    void capture(std::int32_t n) override
    {
        add("capture " + std::to_string(n));
        // Set before the hook runs, so a block that arrives from inside the hook already finds a
        // device that can be closed.
        m_open = true;
        if (duringCapture)
            duringCapture();
    }
    bool canClose() const override { return m_open; }
    void close() override
    {
        add("close");
        m_open = false;
    }
    // With 16 bits the samples come from samples16(); samples8() has nothing to point at and
    // returns null.
    std::int32_t bitsPerSample() const override { return 16; }
    const std::int16_t* samples16() const override { return block.data(); }
    const std::uint8_t* samples8() const override { return nullptr; }

private:
    void add(const std::string& entry) { m_log.push_back(entry); }
    Log& m_log;
    bool m_open = false;
};

// One block of a sine at 4096 samples a second, starting at phase zero. A 1024 Hz tone would give
// 0, amplitude, 0, -amplitude and so on. The cast does not check its range, so the amplitude must
// stay within 32767.
std::vector<std::int16_t> tone(double hz, double amplitude)
{
    std::vector<std::int16_t> samples(RecordBlock);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / 4096.0)));
    return samples;
}

// Searches the menus in layout order and returns the first item with that name. The tests then run
// the item from the real layout, so the link from item to handler is tested as well.
const layout::MenuItemLayout& menuItem(const std::string& name)
{
    for (const layout::MenuLayout& menu : layout::mainMenu())
        for (const layout::MenuItemLayout& item : menu.items)
            if (name == item.name)
                return item;
    // A misspelt name in a test table ends here with the name in the message, instead of running
    // some other item.
    throw std::out_of_range("no menu item " + name);
}

class MainFormTest : public ::testing::Test {
protected:
    // The order of these members matters. The log comes first because view and devices keep
    // references to it; the form comes last, so it is destroyed first, while the view and devices
    // it may still call exist.
    Log log;
    LogView view{log};
    LogDevices devices{log};
    int halts = 0;
    // The third argument is what the form calls to halt the program. Counting the calls lets a
    // test see a halt without ending the process.
    MainForm form{view, devices, [this] { ++halts; }};
};

// The entries that open every successful or failed start-up: the help file, then the nine writes
// of choosing tuning 1.
const Log NormalTuning = {"help file kvo11.hlp", "checked 1", "type Normal", "select 0",   "item 0 String 1 (E)", "item 1 String 2 (A)",
                          "item 2 String 3 (D)",  "item 3 String 4 (G)",    "item 4 String 5 (H)", "item 5 String 6 (E)"};

// Joins expected parts in order, so the common opening is written once and a test adds just what
// differs.
Log concat(std::initializer_list<Log> parts)
{
    Log all;
    for (const Log& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(MainFormTest, StartUpRunsItsStepsInOrderAndSetsTheStartValues)
{
    form.FormCreate();
    // The window number 19286 is the view's notificationTarget(), 0x4B56, in decimal. The mute
    // state is read before it is set to 1, since shut-down has to give the earlier state back; the
    // other order would read the form's own setting.
    EXPECT_EQ(log, concat({NormalTuning,
                           {"wave input 19286", "reading String 1 (E): no reading", "mixer", "get mute",
                            "set mute 1", "slider min 200", "bar min 200", "slider 450", "stop off",
                            "status Press Start to begin.", "level 0"}}));
    // An ASSERT, because the next lines go through the pointer.
    ASSERT_NE(form.cycle(), nullptr);
    EXPECT_EQ(form.cycle()->fft().Threshold, 400);
    EXPECT_EQ(form.cycle()->fft().BlockLength, 128);
    EXPECT_EQ(form.TuningIndex, 1);
    // Start-up shows one measurement without a ratio. It already carries the reference of tuning
    // 1, string 1, which is 82.36 Hz.
    ASSERT_EQ(view.readings.size(), 1u);
    EXPECT_FALSE(view.readings[0].ratio);
    EXPECT_FLOAT_EQ(view.readings[0].referenceHz, 82.36f);
}

TEST_F(MainFormTest, AFailedProbeHaltsWithNothingElseTouchedAndShutDownReleasesWhatExists)
{
    // Must be set before FormCreate, which asks for the wave input once.
    devices.probeFails = true;
    form.FormCreate();
    EXPECT_EQ(halts, 1);
    // The log ends at the probe: no mixer, no mute change, no slider and no reading follow a
    // failed wave input.
    EXPECT_EQ(log, concat({NormalTuning, {"wave input 19286"}}));
    EXPECT_EQ(form.cycle(), nullptr) << "no cycle without a wave input";
    log.clear();
    form.MainDestroy();
    // The mute was not read on this path, so the saved state is still false and release gets 0.
    EXPECT_EQ(log, Log{"release 0"});
}

TEST_F(MainFormTest, ShutDownGivesTheSavedMuteBackOnce)
{
    // Both earlier states are needed: with one alone, a form that released a fixed value would
    // pass.
    for (bool mutedBefore : {false, true}) {
        SCOPED_TRACE(mutedBefore);
        Log own;
        LogView v(own);
        LogDevices d(own);
        d.mute = mutedBefore;
        {
            // The inner scope ends the form's life before the last check, while its view, devices
            // and log still exist.
            MainForm f(v, d, [] {});
            f.FormCreate();
            EXPECT_EQ(f.muteWasOn(), mutedBefore);
            // Puts a capture under way, so shut-down is tested with the cycle busy and not just
            // after start-up.
            f.TuneClick();
            // Drops start-up and tuning entries; what remains below was written by shut-down.
            own.clear();
            f.MainDestroy();
            // The second call must add nothing, or the mute would be given back twice.
            f.MainDestroy();
            EXPECT_EQ(own, Log{std::string("release ") + (mutedBefore ? "1" : "0")});
            // The cycle is gone: a late block does nothing.
            f.blockArrived();
        }
        EXPECT_EQ(own.size(), 1u) << "the destructor runs no second shut-down";
    }
}

TEST_F(MainFormTest, MenuCommandsAndF1ReachTheirTopicsAndHandlers)
{
    form.FormCreate();
    // Db stands last because the check after the loop expects its tuning, 5, to be the current
    // one.
    const struct {
        const char* item;
        Log expected;
    } rows[] = {
        {"Exit1", {"close window"}},
        {"Introduction1", {"help 1"}},
        {"Programsettings1", {"help 2"}},
        {"HowtouseKVO1", {"help 3"}},
        {"About1", {"about"}},
        {"Db", {"checked 5", "type Dropped D", "select 0", "item 0 String 1 (D)", "item 1 String 2 (A)", "item 2 String 3 (D)", "item 3 String 4 (G)",
                "item 4 String 5 (B)", "item 5 String 6 (E)"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.item);
        // Cleared for each row, so the comparison covers the entries of one command and shows that
        // it did nothing else.
        log.clear();
        form.menuCommand(menuItem(row.item));
        EXPECT_EQ(log, row.expected);
    }
    EXPECT_EQ(form.TuningIndex, 5);
    log.clear();
    form.helpContext(0);
    EXPECT_TRUE(log.empty()) << "an item without a topic opens nothing";
    form.helpContext(2);
    EXPECT_EQ(log, Log{"help 2"});
    EXPECT_THROW(form.menuCommand(menuItem("N1")), std::logic_error) << "a separator has no handler";
}

TEST_F(MainFormTest, HintsAreShownWithoutTheirShortPartAndErrorsGoToTheView)
{
    form.DisplayHint("Short|Long part");
    form.DisplayHint("No bar");
    // guarded() turns an exception into an error line on the view: what() for a standard
    // exception, a fixed text for anything else, such as the int thrown next. Neither leaves the
    // call.
    form.guarded([] { throw std::runtime_error("canvas gone"); });
    form.guarded([] { throw 3; });
    // The hint is the part after the bar, or the whole text when there is no bar. The parentheses
    // keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(log, (Log{"hint Long part", "hint No bar", "error canvas gone", "error Unknown error"}));
}

TEST_F(MainFormTest, ABlockArrivingWhileAHandlerAsksForOneWaitsAndIsQueuedAgain)
{
    form.FormCreate();
    // TuneClick calls capture, capture calls this hook, and the hook hands in a block before
    // TuneClick has returned.
    devices.duringCapture = [this] {
        devices.duringCapture = {};
        form.blockArrived();  // a message box's loop hands the block over early
    };
    log.clear();
    form.TuneClick();
    // The early block leaves a repost and no close: it was not processed, and the view was asked
    // to queue it again. Processing it here would start a second capture inside the first.
    EXPECT_EQ(log, (Log{"tune off", "stop on", "focus strings", "status Listening...", "capture 128", "repost"}));
    log.clear();
    // Stands for the queued message coming back once the handler has ended. Now the block is
    // closed and judged, and as it is silent another listening block of 128 is asked for.
    form.blockArrived();
    EXPECT_EQ(log, (Log{"close", "level 0", "capture 128"})) << "silence: listening goes on";
}

TEST_F(MainFormTest, ARecordedBlockReachesTheViewAsOneMeasurementOfEitherReading)
{
    struct Row {
        ReadingKind reading;
        const char* name;
    };
    for (const Row row : {Row{ReadingKind::Tuner, "tuner"}, Row{ReadingKind::Precise, "precise"}}) {
        SCOPED_TRACE(row.name);
        Log own;
        LogView v(own);
        LogDevices d(own);
        MainForm f(v, d, [] {});
        std::vector<Measurement> heard;
        // Added before FormCreate, so the listener also hears the start-up measurement. That is
        // why two are expected below, not one.
        f.addMeasurementListener([&heard](const Measurement& m) { heard.push_back(m); });
        f.setPreciseReading(row.reading == ReadingKind::Precise);
        f.FormCreate();
        // Has to follow FormCreate, which selects index 0 again. Index 1 is string 2.
        v.setSelectedStringIndex(1);  // A, 110 Hz
        f.TuneClick();
        // 17 cents sharp of 110 Hz: a loud listening block, then the
        // recorded one.
        const double hz = 110.0 * std::pow(2.0, 17.0 / 1200.0);
        d.block = tone(hz, 12000.0);
        f.blockArrived();
        f.blockArrived();
        // The first reading is from start-up and the second from the recorded block; the listening
        // block adds none.
        ASSERT_EQ(v.readings.size(), 2u);
        const Measurement& m = v.readings.back();
        ASSERT_TRUE(m.ratio);
        EXPECT_EQ(m.reading, row.reading);
        EXPECT_EQ(m.tuning, 1);
        EXPECT_EQ(m.string, 2);
        EXPECT_FLOAT_EQ(m.referenceHz, 110.0f);
        EXPECT_NEAR(m.measuredHz, hz, 0.5);
        EXPECT_NEAR(static_cast<double>(*m.ratio), hz / 110.0, 0.005);
        // Counted from the end because the number of earlier entries does not matter: the needle
        // is drawn, the reading follows at once, and three more entries close the run.
        EXPECT_EQ(own.at(own.size() - 5), "needle");
        // rfind with position 0 can match just at the start, so a result of 0 means the entry
        // begins with this text.
        EXPECT_EQ(own.at(own.size() - 4).rfind("reading String 2 (A): ", 0), 0u) << own.at(own.size() - 4);
        EXPECT_NE(own.at(own.size() - 4).find("cents sharp"), std::string::npos) << own.at(own.size() - 4);
        ASSERT_EQ(heard.size(), 2u);
        // Listener, view and lastMeasurement() must hold the same value, so the comparison is
        // exact and has no tolerance.
        EXPECT_EQ(heard.back().measuredHz, m.measuredHz);
        EXPECT_EQ(f.lastMeasurement().measuredHz, m.measuredHz);
    }
}

} // namespace
} // namespace korvelo
