// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stage view: a resizable window that listens from the moment it
// opens and shows the note, the cents and the frequency large, a cents bar,
// a strobe band and every string's last reading. Its logic is the core's
// StageModel (what to show and how often) on the continuous reading, and
// StrumModel (the strings' cards from a strum) on the strum reading; its
// settings are a StageViewSettings, its speakers' switch a MuteSwitch; this
// window feeds the model the live input and paints it.

#include "core/analysis/continuous.h"
#include "core/stage/stagemodel.h"
#include "core/stage/strummodel.h"
#include "ui/stage/stagesettings.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace korvelo {

class StageMeter;
class MuteSwitch;
class StreamInput;
class TunerDevices;

// What the command line sets for one run; nothing: the kept setting.
struct StageOverrides {
    std::optional<int> referenceTenths;
    std::optional<stage::Mode> mode;
    std::optional<std::string> instrument;
    std::optional<std::string> tuning;
};

class StageWindow final : public QWidget {
    Q_OBJECT
public:
    // The speakers' switch and the settings are handed in by the program
    // body and outlive the window.
    StageWindow(MuteSwitch& mute, StageViewSettings& settings, const StageOverrides& overrides,
                QWidget* parent = nullptr);
    // A switch of its own on the devices' mixer, and the settings read now.
    StageWindow(TunerDevices& devices, const StageOverrides& overrides, QWidget* parent = nullptr);
    ~StageWindow() override;

    // The one open stage view, for the program body's ways out.
    static StageWindow* current();
    // Stops listening and gives the mute switch back; every way out runs
    // it, and only the first call does anything.
    void shutDown();

    const stage::StageModel& model() const { return m_model; }
    const stage::StrumModel& strumModel() const { return m_strum; }
    // The reading's words, as assistive technology gets them.
    QString readingWords() const;

    // Feeds samples as the stream does (tests drive the view with them).
    void takeSamples(const std::int16_t* samples, std::size_t count);

    // Whether the controls are folded away behind the Controls button, as
    // they are where the window is too small for them beside the reading.
    bool controlsFolded() const { return m_folded; }
    // The least size the window takes; the reading shows at any size above.
    static constexpr int MinimumWidth = 400;
    static constexpr int MinimumHeight = 300;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void open(const StageOverrides& overrides);
    void buildControls();
    void buildChoosers();
    void buildInputRow();
    void buildReading(QVBoxLayout* top);
    QWidget* addControl(QWidget* control, const QString& label, const char* name);
    void foldControls();
    void showFoldedControls();
    void placeOnScreen();
    void connectControls();
    void addShortcuts();
    void loadSettings(const StageOverrides& overrides);
    void fillInputs();
    void fillTunings();
    void fillStrings();
    void applySettings();
    void showReading();
    void showText(const stage::StageDisplay& d);
    void showStrings();
    void tellAssistiveTechnology(const stage::StageDisplay& d);
    void tick();
    void startListening();
    void chooseInput(int index);
    void setMuteSpeakers(bool on);
    void setLargeText(bool on);
    QString nameOf(int midi) const;
    QString centsString(double cents) const;
    QString hzString(double hz) const;
    QString apartString(const stage::StageDisplay& d) const;
    void fixString(std::optional<int> string);
    void newOwnTuning();
    void deleteOwnTuning();
    void showHelp();
    const stage::Tuning* currentTuning() const;

    // Made by the second constructor only; declared first, as the
    // references below may name them.
    std::unique_ptr<MuteSwitch> m_ownMute;
    std::unique_ptr<StageViewSettings> m_ownSettings;
    MuteSwitch& m_mute;
    StageViewSettings& m_settings;

    stage::StageModel m_model;
    stage::StrumModel m_strum;
    stage::StrobeModel m_strobe;
    stage::TextPacer m_pacer;
    ContinuousReading m_reading;
    std::vector<ContinuousEstimate> m_estimates;
    std::unique_ptr<StreamInput> m_stream;
    bool m_shutDown = false;
    bool m_loading = true;
    double m_lastTick = 0.0;
    bool m_strobeRunning = false;
    double m_lastReadingTime = -1.0;

    bool m_folded = false;
    QWidget* m_controls = nullptr;
    QToolButton* m_controlsButton = nullptr;
    QFrame* m_controlsPopup = nullptr;
    QVBoxLayout* m_top = nullptr;
    QComboBox* m_mode = nullptr;
    QComboBox* m_instrument = nullptr;
    QComboBox* m_tuning = nullptr;
    QPushButton* m_newTuning = nullptr;
    QPushButton* m_deleteTuning = nullptr;
    QDoubleSpinBox* m_reference = nullptr;
    QComboBox* m_input = nullptr;
    QProgressBar* m_level = nullptr;
    QCheckBox* m_muteBox = nullptr;
    QCheckBox* m_large = nullptr;
    QComboBox* m_noteNames = nullptr;
    QPushButton* m_help = nullptr;
    QLabel* m_status = nullptr;
    StageMeter* m_bar = nullptr;  // the note, cents, bar, strobe and cards, painted from the scene
    QWidget* m_stringsBox = nullptr;
    QHBoxLayout* m_stringsRow = nullptr;
    std::vector<QPushButton*> m_stringButtons;
    QPushButton* m_autoString = nullptr;
};

// Loads the stage view's translation for the locale (German and English).
void installStageTranslation();

} // namespace korvelo
