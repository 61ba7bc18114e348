#pragma once
// The main window on the Win32 API and the common controls: its controls
// and menus built from the core's layout tables, hints in the status bar,
// the help and About commands, start-up and shut-down, and the needle over
// the dial.

#include "core/capturecycle.h"
#include "core/formlayout.h"
#include "core/needle.h"
#include "core/tunerdevices.h"
#include "core/tunings.h"

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace korvelo::win32 {

// The message the wave input posts for every buffer it gives back.
inline constexpr UINT WimDataMessage = 0x3C0;

class TMain final : public TuningMenu, public CycleView {
public:
    // Builds the window from its layout and runs FormCreate; the window is
    // shown by show(). A failed probe ends the program from FormCreate
    // (Halt) through the halt function.
    TMain(TunerDevices& devices, std::function<void()> halt);
    ~TMain() override;
    TMain(const TMain&) = delete;
    TMain& operator=(const TMain&) = delete;

    // Centred on the screen, then shown and activated.
    void show();

    // The Tuning menu handlers and SetStringCaptions come with TuningMenu.

    // Program and Help menu handlers.
    void Exit1Click();
    void Introduction1Click();
    void Programsettings1Click();
    void HowtouseKVO1Click();
    void About1Click();

    // Capture cycle handlers.
    void TuneClick();
    void StopClick();
    void TrackBar1Change();
    void MMWimData();

    void DisplayHint(const std::string& hint);
    void DrawNeedle(Extended ratio);

    // Restores the mute switch and releases the devices; every way out runs
    // it, and only the first call does anything.
    void MainDestroy();

    // TuningView
    void setTuningChecked(std::int32_t tuningNumber) override;
    void setTuningTypeText(const std::string& text) override;
    void setSelectedStringIndex(std::int32_t itemIndex) override;
    void setStringItem(int index, const std::string& caption) override;

    // CycleView
    void setTuneEnabled(bool enabled) override;
    void setStopEnabled(bool enabled) override;
    bool stopEnabled() const override;
    void focusStringSelector() override;
    void focusTune() override;
    void setStatusText(const std::string& text) override;
    void setLevelPosition(std::int32_t position) override;
    std::int32_t trackBarPosition() const override;
    std::int32_t selectedStringIndex() const override;
    void drawNeedle(Extended ratio) override;

    // For the program body and tests.
    HWND handle() const { return m_window; }
    // The window of a windowed control of the layout (StatusBar1, GroupBox2,
    // Label1, Tune, RadioGroup1, ProgressBar1, TrackBar1, Stop); null for
    // the pictures and free labels, which the window paints itself.
    HWND control(const char* name) const;
    HWND radioButton(int index) const { return m_radio.at(static_cast<std::size_t>(index)); }
    HMENU menuBar() const { return m_menuBar; }
    // The command number of a menu item of the layout; 0 for none.
    UINT commandOf(const char* itemName) const;
    // The hint of the control at a client point, as the platform finds it.
    static std::string hintAt(POINT client);
    std::string currentHint() const { return m_hint; }
    std::int32_t levelPosition() const { return m_levelPosition; }
    std::optional<NeedleGeometry> needle() const { return m_needle; }
    bool muteWasOn() const { return m_muteWasOn; }

    // Opens a help topic of the help file; the program installs its help
    // window here, tests a recorder.
    void setHelpHandler(std::function<void(int topic)> handler) { m_helpHandler = std::move(handler); }
    void setHelpFile(const std::string& bareName) { m_helpFile = bareName; }
    const std::string& helpFile() const { return m_helpFile; }

    // The one main window, while it exists.
    static TMain* instance();

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK groupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR data);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void buildControls();
    void buildMenus();
    void FormCreate();
    void command(UINT id);
    void paint(HDC dc, const RECT& area);
    void trackPointer(const MSG& message);
    void setHint(const std::string& hint);
    void menuSelected(UINT item, UINT flags, HMENU menu);
    void helpContext(int topic);
    void wimDataArrived();
    void updateRadioTabStops();

    TunerDevices& m_devices;
    std::function<void()> m_halt;
    std::unique_ptr<CaptureCycle> m_cycle;
    CycleHandlers m_handlers;

    HWND m_window = nullptr;
    HWND m_StatusBar1 = nullptr;
    HWND m_GroupBox2 = nullptr;
    HWND m_Label1 = nullptr;
    HWND m_Tune = nullptr;
    HWND m_RadioGroup1 = nullptr;
    std::array<HWND, StringCount> m_radio{};
    HWND m_ProgressBar1 = nullptr;
    HWND m_TrackBar1 = nullptr;
    HWND m_Stop = nullptr;
    HWND m_focus = nullptr;  // the focused control while the window is inactive

    HMENU m_menuBar = nullptr;
    HMENU m_tuningMenu = nullptr;
    struct MenuEntry {
        const layout::MenuItemLayout* item;
        UINT id;
    };
    std::vector<MenuEntry> m_menuEntries;

    std::optional<NeedleGeometry> m_needle;
    std::string m_hint;
    std::string m_helpFile;
    std::function<void(int)> m_helpHandler;
    std::int32_t m_levelPosition = 0;
    bool m_muteWasOn = false;
    bool m_created = false;
    bool m_destroyed = false;
};

}  // namespace korvelo::win32
