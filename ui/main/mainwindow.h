// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: its controls and menus, the events it hands its main
// form (core/classic/mainform.h), hints, and the needle over the dial.

#include "core/classic/formlayout.h"
#include "core/classic/mainform.h"

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;

namespace korvelo {

class HelpSystem;
class HintTracker;
class NeedleLayer;
class TImage;
class TRadioGroup;
class TStatusBar;

class TMain final : public QMainWindow, public MainFormView {
    Q_OBJECT
public:
    // The handle the wave input posts its notifications to.
    static constexpr long long WindowHandle = 0x4B56;

    // Builds the window from its layout and runs the form's FormCreate on
    // the devices the program body hands in; a failed probe ends the
    // program from there (Halt).
    explicit TMain(TunerDevices& devices, QWidget* parent = nullptr);
    ~TMain() override;

    // Start-up, shut-down, the menu commands and the cycle's handlers.
    MainForm& form() { return m_form; }

    void DrawNeedle(Extended ratio);

    // Restores the mute switch and releases the devices; every way out runs
    // it, and only the first call does anything.
    void MainDestroy() { m_form.MainDestroy(); }

    // TuningView
    void setTuningChecked(std::int32_t tuningNumber) override;
    void setTuningTypeText(const std::string& text) override;
    void setSelectedStringIndex(std::int32_t itemIndex) override;
    void setStringItem(int index, const std::string& caption) override;

    // CycleControls
    void setTuneEnabled(bool enabled) override;
    void setStopEnabled(bool enabled) override;
    bool stopEnabled() const override;
    void focusStringSelector() override;
    void focusTune() override;
    void setStatusText(const std::string& text) override;
    std::int32_t trackBarPosition() const override;
    std::int32_t selectedStringIndex() const override;

    // CycleOutput
    void setLevelPosition(std::int32_t position) override;
    void drawNeedle(Extended ratio) override;

    // MainFormView
    std::uintptr_t notificationTarget() const override { return static_cast<std::uintptr_t>(WindowHandle); }
    void setTrackBarMinimum(std::int32_t minimum) override;
    void setProgressBarMinimum(std::int32_t minimum) override;
    void setTrackBarPosition(std::int32_t position) override;
    void setHintText(const std::string& text) override;
    void showReading(const Measurement& measurement, const MeterReading& words) override;
    void setHelpFile(const std::string& bareName) override;
    void showHelpTopic(int topic) override;
    void showAboutBox() override;
    void closeWindow() override;
    void repostBlock() override;
    void showError(const std::string& text) override;

    // Off by default: the needle swings from the precise reading of each
    // recorded block instead of the tuner's own; nothing else changes.
    void setPreciseReading(bool on) { m_form.setPreciseReading(on); }

    // Controls, for the program body and tests.
    TRadioGroup* radioGroup1() const { return m_RadioGroup1; }
    QSlider* trackBar1() const { return m_TrackBar1; }
    QProgressBar* progressBar1() const { return m_ProgressBar1; }
    QGroupBox* groupBox2() const { return m_GroupBox2; }
    QLabel* label1() const { return m_Label1; }
    QPushButton* tune() const { return m_Tune; }
    QPushButton* stop() const { return m_Stop; }
    TImage* image1() const { return m_Image1; }
    TImage* image2() const { return m_Image2; }
    TStatusBar* statusBar1() const { return m_StatusBar1; }
    QWidget* clientArea() const { return m_client; }
    NeedleLayer* needleLayer() const { return m_needle; }
    HelpSystem* helpSystem() const { return m_help; }
    HintTracker* hintTracker() const { return m_hints; }
    // The last position given to ProgressBar1, before the bar clamps it.
    std::int32_t levelPosition() const { return m_levelPosition; }
    QAction* menuItem(const QString& name) const;
    QList<QMenu*> menus() const;

    // Runs a handler as the window's general error handling does: an
    // exception is shown in a message box and the program goes on.
    void guarded(const std::function<void()>& handler) { m_form.guarded(handler); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildControls();
    void buildMenus();
    // A push button of the layout whose click runs the handler under the
    // general error handling.
    QPushButton* addButton(const layout::ControlLayout& entry, void (MainForm::*handler)());
    // Hints on, each one shown through the form's DisplayHint.
    void watchHints();

    QWidget* m_client = nullptr;
    TImage* m_Image1 = nullptr;
    TImage* m_Image2 = nullptr;
    QLabel* m_Level = nullptr;
    QLabel* m_Label2 = nullptr;
    TStatusBar* m_StatusBar1 = nullptr;
    QGroupBox* m_GroupBox2 = nullptr;
    QLabel* m_Label1 = nullptr;
    QPushButton* m_Tune = nullptr;
    TRadioGroup* m_RadioGroup1 = nullptr;
    QProgressBar* m_ProgressBar1 = nullptr;
    QSlider* m_TrackBar1 = nullptr;
    QPushButton* m_Stop = nullptr;
    NeedleLayer* m_needle = nullptr;

    QActionGroup* m_tuningGroup = nullptr;
    QList<QAction*> m_tuningItems;  // indexed by tuning number - 1

    HelpSystem* m_help = nullptr;
    HintTracker* m_hints = nullptr;

    MainForm m_form;

    std::int32_t m_levelPosition = 0;
    bool m_trackBarMoved = false;
    bool m_shownOnce = false;
};

// The one main window, while it exists.
TMain* Main();

}  // namespace korvelo
