// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/classic/mainform.h"

#include <exception>
#include <stdexcept>

namespace korvelo {

MainForm::MainForm(MainFormView& view, TunerDevices& devices, std::function<void()> halt)
    : TuningMenu(view),
      m_view(view),
      m_devices(devices),
      m_halt(std::move(halt)),
      m_handlers([this] { m_view.repostBlock(); })
{
}

MainForm::~MainForm()
{
    MainDestroy();
}

// ---- start-up and shut-down -------------------------------------------

void MainForm::FormCreate()
{
    m_helpFile = layout::HelpFileName;
    m_view.setHelpFile(m_helpFile);
    Normal1Click();
    // The wave input, reporting to the window, and its format probed. No
    // usable format: the probe has shown its message and the program ends
    // with nothing else touched.
    if (!m_devices.createWaveInput(m_view.notificationTarget())) {
        m_halt();
        return;
    }
    m_cycle = std::make_unique<CaptureCycle>(m_view, m_view, m_devices.cycleDevice(), TuningIndex);
    m_cycle->setMeasurementListener([this](const Measurement& measurement) { measured(measurement); });
    m_cycle->setPreciseReading(m_precise);
    m_handlers.setCycle(m_cycle.get());
    // Nothing measured yet, against the selected string.
    Measurement start;
    start.tuning = TuningIndex;
    start.string = m_view.selectedStringIndex() + 1;
    start.referenceHz = TuningFreqs(start.tuning, start.string);
    start.reading = m_precise ? ReadingKind::Precise : ReadingKind::Tuner;
    measured(start);
    // The playback mute: its state kept for shut-down, then switched on.
    m_devices.createMixer();
    m_muteWasOn = m_devices.getMute();
    m_devices.setMute(true);
    // The start values: the slider's and the level bar's ranges, the slider
    // above the threshold, Stop disabled, listening blocks and the
    // threshold, the status.
    m_view.setTrackBarMinimum(layout::TrackBar1.startMin);
    m_view.setProgressBarMinimum(layout::ProgressBar1.startMin);
    m_view.setTrackBarPosition(layout::TrackBar1.startPosition);
    m_view.setStopEnabled(false);
    m_cycle->setStartValues();
    m_view.setStatusText(StartUpText);
    m_view.setLevelPosition(0);
}

void MainForm::MainDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_devices.release(m_muteWasOn);
    m_handlers.setCycle(nullptr);
    m_cycle.reset();
}

// ---- menus and help ---------------------------------------------------

void MainForm::Exit1Click()
{
    m_view.closeWindow();
}

void MainForm::Introduction1Click()
{
    helpContext(1);
}

void MainForm::Programsettings1Click()
{
    helpContext(2);
}

void MainForm::HowtouseKVO1Click()
{
    helpContext(3);
}

void MainForm::About1Click()
{
    m_view.showAboutBox();
}

void MainForm::helpContext(int topic)
{
    if (topic != 0)
        m_view.showHelpTopic(topic);
}

void MainForm::menuCommand(const layout::MenuItemLayout& item)
{
    switch (item.command) {
    case layout::MenuCommand::Exit: Exit1Click(); return;
    case layout::MenuCommand::Tuning: {
        // A tuning's handler belongs to the TuningMenu base and is called
        // on it, not through a member pointer converted to the form's.
        const TuningHandler handler = tuningHandler(item.tuningNumber);
        (static_cast<TuningMenu&>(*this).*handler)();
        return;
    }
    case layout::MenuCommand::Introduction: Introduction1Click(); return;
    case layout::MenuCommand::ProgramSettings: Programsettings1Click(); return;
    case layout::MenuCommand::HowToUse: HowtouseKVO1Click(); return;
    case layout::MenuCommand::About: About1Click(); return;
    case layout::MenuCommand::Separator: break;
    }
    throw std::logic_error("menu item without a handler");
}

// ---- the cycle --------------------------------------------------------

void MainForm::TuneClick() { m_handlers.TuneClick(); }
void MainForm::StopClick() { m_handlers.StopClick(); }
void MainForm::TrackBar1Change() { m_handlers.TrackBar1Change(); }
void MainForm::MMWimData() { m_handlers.MMWimData(); }

void MainForm::blockArrived()
{
    if (m_handlers.admit())
        guarded([this] { MMWimData(); });
}

void MainForm::setPreciseReading(bool on)
{
    m_precise = on;
    if (m_cycle)
        m_cycle->setPreciseReading(on);
}

void MainForm::DisplayHint(const std::string& hint)
{
    m_view.setHintText(std::string(layout::longHint(hint)));
}

void MainForm::guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        m_view.showError(e.what());
    } catch (...) {
        m_view.showError("Unknown error");
    }
}

void MainForm::addMeasurementListener(std::function<void(const Measurement&)> listener)
{
    m_listeners.push_back(std::move(listener));
}

void MainForm::measured(const Measurement& measurement)
{
    m_last = measurement;
    m_view.showReading(measurement, meterReading(measurement));
    for (const auto& listener : m_listeners)
        listener(measurement);
}

} // namespace korvelo
