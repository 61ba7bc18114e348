// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main form without its window: start-up and shut-down, the menu
// commands and help topics, the capture cycle and the arrival of its
// blocks, and the last measurement. Each window (Qt, Win32) implements
// MainFormView with its controls and hands its events to a MainForm; the
// program body hands the form its devices.

#include "core/classic/capturecycle.h"
#include "core/classic/formlayout.h"
#include "core/classic/measurement.h"
#include "core/classic/meterreading.h"
#include "core/classic/devicesinterface.h"
#include "core/classic/tunings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvelo {

// What a window does for its form, besides the cycle's controls and
// output and a tuning's controls, which the form hands to the cycle and to
// its Tuning menu as they are.
class MainFormView : public CycleControls, public CycleOutput, public TuningView {
public:
    // The window the wave input reports its blocks to.
    virtual std::uintptr_t notificationTarget() const = 0;
    // Start-up's values: the new minima of TrackBar1's and ProgressBar1's
    // ranges, and TrackBar1's position, set as code sets them (no change
    // of the slider is reported for it).
    virtual void setTrackBarMinimum(std::int32_t minimum) = 0;
    virtual void setProgressBarMinimum(std::int32_t minimum) = 0;
    virtual void setTrackBarPosition(std::int32_t position) = 0;
    // StatusBar1's panel 1: the long part of the current hint.
    virtual void setHintText(const std::string& text) = 0;
    // The meter's reading for assistive technology; nothing visible.
    virtual void showReading(const Measurement& measurement, const MeterReading& words) = 0;
    // The help file's bare name, given at start-up; then a topic of it.
    virtual void setHelpFile(const std::string& bareName) = 0;
    virtual void showHelpTopic(int topic) = 0;
    // A new About box, owned by the application.
    virtual void showAboutBox() = 0;
    // Closing the window ends the program.
    virtual void closeWindow() = 0;
    // One block notification queued again on the window's own queue.
    virtual void repostBlock() = 0;
    // An exception out of a handler: shown, and the program goes on.
    virtual void showError(const std::string& text) = 0;
};

class MainForm final : public TuningMenu {
public:
    // halt ends the program after a failed probe; in tests it may return,
    // and start-up then stops there.
    MainForm(MainFormView& view, TunerDevices& devices, std::function<void()> halt);
    ~MainForm();
    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;

    // Start-up: the help file, the Normal tuning, the wave input probed,
    // the cycle, the mute switch saved and set, the start values.
    void FormCreate();
    // Restores the mute switch and releases the devices; every way out runs
    // it, and only the first call does anything.
    void MainDestroy();

    // Program and Help menu handlers; the Tuning ones come with TuningMenu.
    void Exit1Click();
    void Introduction1Click();
    void Programsettings1Click();
    void HowtouseKVO1Click();
    void About1Click();
    // The handler of a menu item of the layout.
    void menuCommand(const layout::MenuItemLayout& item);
    // F1 on a highlighted menu item: its topic, when it has one.
    void helpContext(int topic);

    // Capture cycle handlers.
    void TuneClick();
    void StopClick();
    void TrackBar1Change();
    void MMWimData();
    // A block notification from the device: MMWimData now, or once the
    // handler that asked for a block has returned.
    void blockArrived();

    // The hint under the pointer or of the highlighted menu item changed.
    void DisplayHint(const std::string& hint);

    // Runs a handler as the window's general error handling does: an
    // exception goes to the view's showError and the program goes on.
    void guarded(const std::function<void()>& handler);

    // Off by default: recorded blocks are read by the precise reading.
    void setPreciseReading(bool on);
    bool preciseReading() const { return m_precise; }

    bool muteWasOn() const { return m_muteWasOn; }
    const std::string& helpFile() const { return m_helpFile; }
    // The cycle start-up made, with its analysis' state; none before
    // start-up, after a failed probe or after shut-down.
    const CaptureCycle* cycle() const { return m_cycle.get(); }
    // The last measurement, or the empty one start-up shows.
    const Measurement& lastMeasurement() const { return m_last; }
    // Called with each measurement after the view has shown it (a second
    // view of the same reading).
    void addMeasurementListener(std::function<void(const Measurement&)> listener);

private:
    // A recorded block's measurement, from the cycle: kept, worded for the
    // view and passed to the listeners.
    void measured(const Measurement& measurement);

    MainFormView& m_view;
    TunerDevices& m_devices;
    std::function<void()> m_halt;
    std::unique_ptr<CaptureCycle> m_cycle;
    CycleHandlers m_handlers;
    std::vector<std::function<void(const Measurement&)>> m_listeners;
    Measurement m_last;
    std::string m_helpFile;
    bool m_precise = false;
    bool m_muteWasOn = false;
    bool m_destroyed = false;
};

} // namespace korvelo
