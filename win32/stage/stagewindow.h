// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stage view on Windows: a resizable window that listens from the
// moment it opens, with the Linux view's choosers, input, mute and
// large-text boxes above the painted reading. Its logic is the core's
// StageModel on the continuous reading, fed by the wave input's stream;
// its settings a StageIni; its speakers' switch the devices' mixer. It is
// aware of each monitor's scale (v2) and follows the system's light or
// dark app setting.

#include "core/analysis/continuous.h"
#include "core/stage/scene.h"
#include "core/stage/stagemodel.h"
#include "core/stage/stageoptions.h"
#include "core/stage/strummodel.h"
#include "platform/win32/windowprocedure.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvelo {
class MuteSwitch;
class StreamInput;
class TunerDevices;
} // namespace korvelo

namespace korvelo::win32 {

class MeterWindow;
class StageIni;

class StageWindow final {
public:
    // The devices (for the mute switch) and the settings outlive the window.
    // Throws when the window cannot be made.
    StageWindow(TunerDevices& devices, StageIni& settings, const stage::StageChoice& choice);
    ~StageWindow();
    StageWindow(const StageWindow&) = delete;
    StageWindow& operator=(const StageWindow&) = delete;

    HWND handle() const { return m_window; }
    void show();
    // Stops listening and gives the mute switch back; every way out runs
    // it, and only the first call does anything.
    void shutDown();

    const stage::StageModel& model() const { return m_model; }
    // The reading's words, as assistive technology gets them.
    std::string readingWords() const;

    // The view's keys whichever control has the focus (a chooser would
    // take a digit as the first letter of an item): true when the message,
    // before it is dispatched, was one of them and is done. The reference's
    // field keeps its digits.
    bool takeKey(const MSG& message);

private:
    friend class WindowProcedure<StageWindow>;
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void createControls();
    void layOut();
    void setFonts();
    void loadSettings(const stage::StageChoice& choice);
    void fillTunings();
    void fillInputs();
    void applySettings();
    const stage::Tuning* currentTuning() const;
    std::string instrumentId() const;
    void fixString(std::optional<int> string);
    void takeSamples(const std::int16_t* samples, std::size_t count);
    void showReading();
    void tellAssistiveTechnology();
    void startListening();
    void chooseInput();
    void readReference();
    void setStatus(const std::string& text);
    void command(int id, int code);
    void keyDown(WPARAM key);
    void showHelp();
    void readTheme();
    stage::SceneInput sceneInput() const;
    // Builds the scene for what is shown now and invalidates what changed.
    void rebuildScene();
    void paint(HDC dc, const RECT& dirty);
    double textSize() const;
    int statusTop() const;
    // Where the scene lies: the client area below the controls and the status.
    RECT readingRect() const;
    double scale() const { return m_dpi / 96.0; }

    HWND m_window = nullptr;
    std::unique_ptr<MuteSwitch> m_mute;
    StageIni& m_settings;
    stage::StageModel m_model;
    stage::StrumModel m_strum;   // the strings' cards from a strum
    stage::StrobeModel m_strobe;
    stage::TextPacer m_pacer;
    ContinuousReading m_reading;
    std::vector<ContinuousEstimate> m_estimates;
    std::unique_ptr<StreamInput> m_stream;
    std::unique_ptr<MeterWindow> m_meter;
    std::optional<int> m_fixed;
    std::string m_status;
    std::string m_shownWords;
    double m_lastTick = 0.0;
    double m_lastReadingTime = -1.0;
    stage::Scene m_scene;
    bool m_german = false;
    char m_decimalSeparator = '.';
    HBRUSH m_groundBrush = nullptr;
    COLORREF m_groundColour = 0;
    bool m_loading = true;
    bool m_shutDown = false;
    bool m_dark = false;
    bool m_largeText = false;
    UINT m_dpi = 96;
    ULONG_PTR m_gdiplus = 0;
    std::vector<unsigned> m_inputNumbers;  // the input chooser's devices, the mapper first
    // The shown display, kept from the last time the text was due.
    stage::StageDisplay m_shown;

    struct Controls;
    std::unique_ptr<Controls> m_controls;
};

} // namespace korvelo::win32
