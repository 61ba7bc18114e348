// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stage view: a resizable window that listens from the moment it
// opens and shows the note, the cents and the frequency large, a cents bar,
// a strobe band and every string's last reading. Its logic is the core's
// StageModel; this window feeds it the live input and paints it.

#include "core/stage/stagemodel.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace korvelo {

class CentsBar;
class StreamInput;
class StrobeBand;
class TunerDevices;

// What the command line sets for one run; nothing: the kept setting.
struct StageOverrides {
    std::optional<int> referenceTenths;
    std::optional<stage::Mode> mode;
    std::optional<std::string> instrument;
    std::optional<std::string> tuning;
};

// The instrument id of the user's own tunings.
inline constexpr const char* OwnTuningsId = "own";

class StageWindow final : public QWidget {
    Q_OBJECT
public:
    // The devices are handed in by the program body, as to the classic
    // window; the view uses only their mixer, for its mute switch.
    StageWindow(TunerDevices& devices, const StageOverrides& overrides, QWidget* parent = nullptr);
    ~StageWindow() override;

    // The one open stage view, for the program body's ways out.
    static StageWindow* current();
    // Stops listening and gives the mute switch back; every way out runs
    // it, and only the first call does anything.
    void shutDown();

    const stage::StageModel& model() const { return m_model; }
    // The reading's words, as assistive technology gets them.
    QString readingWords() const;

    // Feeds samples as the stream does (tests drive the view with them).
    void takeSamples(const std::int16_t* samples, std::size_t count);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void loadSettings(const StageOverrides& overrides);
    void fillTunings();
    void fillStrings();
    void applySettings();
    void showReading();
    void tick();
    void startListening();
    void chooseInput(int index);
    void setMuteSpeakers(bool on);
    void setLargeText(bool on);
    void scaleReading();
    void fixString(std::optional<int> string);
    void newOwnTuning();
    void deleteOwnTuning();
    void keepOwnTunings(const std::vector<stage::Tuning>& all);
    void showHelp();
    std::vector<stage::Tuning> ownTunings() const;
    const stage::Tuning* currentTuning() const;

    stage::StageModel m_model;
    stage::StrobeModel m_strobe;
    ContinuousReading m_reading;
    std::vector<ContinuousEstimate> m_estimates;
    std::unique_ptr<StreamInput> m_stream;
    TunerDevices& m_devices;
    bool m_mixerMade = false;
    bool m_muteWasOn = false;
    bool m_shutDown = false;
    bool m_loading = true;
    double m_lastTick = 0.0;
    bool m_strobeRunning = false;
    double m_lastReadingTime = -1.0;
    bool m_shownLive = true;
    int m_shownMidi = -1;
    double m_shownAt = -1.0;

    QComboBox* m_mode = nullptr;
    QComboBox* m_instrument = nullptr;
    QComboBox* m_tuning = nullptr;
    QPushButton* m_newTuning = nullptr;
    QPushButton* m_deleteTuning = nullptr;
    QDoubleSpinBox* m_reference = nullptr;
    QComboBox* m_input = nullptr;
    QProgressBar* m_level = nullptr;
    QCheckBox* m_mute = nullptr;
    QCheckBox* m_large = nullptr;
    QPushButton* m_help = nullptr;
    QLabel* m_note = nullptr;
    QLabel* m_cents = nullptr;
    QLabel* m_hz = nullptr;
    QLabel* m_status = nullptr;
    CentsBar* m_bar = nullptr;
    StrobeBand* m_strobeBand = nullptr;
    QWidget* m_stringsBox = nullptr;
    QHBoxLayout* m_stringsRow = nullptr;
    std::vector<QPushButton*> m_stringButtons;
    QPushButton* m_autoString = nullptr;
};

// Loads the stage view's translation for the locale (German and English).
void installStageTranslation();

} // namespace korvelo
