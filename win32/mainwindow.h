// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window on the Win32 API and the common controls: its controls
// and menus built from the core's layout tables, the events it hands its
// main form (core/classic/mainform.h), hints in the status bar, and the needle over
// the dial.

#include "core/classic/formlayout.h"
#include "core/classic/mainform.h"
#include "core/classic/needle.h"
#include "platform/win32/windowprocedure.h"

#include <windows.h>

#include <array>
#include <memory>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace korvelo::win32 {

class MeterWindow;

// The message the wave input posts for every buffer it gives back.
inline constexpr UINT WimDataMessage = 0x3C0;

class TMain final : public MainFormView {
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

    // Start-up, shut-down, the menu commands and the cycle's handlers.
    MainForm& form() { return m_form; }

    void DrawNeedle(Extended ratio);

    // Restores the mute switch and releases the devices; every way out runs
    // it, and only the first call does anything.
    void MainDestroy();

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
    std::uintptr_t notificationTarget() const override { return reinterpret_cast<std::uintptr_t>(m_window); }
    void setTrackBarMinimum(std::int32_t minimum) override;
    void setProgressBarMinimum(std::int32_t minimum) override;
    void setTrackBarPosition(std::int32_t position) override;
    void setHintText(const std::string& text) override;
    void showReading(const Measurement& measurement, const MeterReading& words) override;
    void setHelpFile(const std::string& bareName) override { m_helpFile = bareName; }
    void showHelpTopic(int topic) override;
    void showAboutBox() override;
    void closeWindow() override;
    void repostBlock() override;
    void showError(const std::string& text) override;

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
    // The meter's window for assistive technology, over Image2.
    HWND meter() const;
    bool muteWasOn() const { return m_form.muteWasOn(); }

    // Opens a help topic of the help file; the program installs its help
    // window here, tests a recorder.
    void setHelpHandler(std::function<void(int topic)> handler) { m_helpHandler = std::move(handler); }
    const std::string& helpFile() const { return m_helpFile; }

    // The one main window, while it exists.
    static TMain* instance();

private:
    friend class WindowProcedure<TMain>;
    static LRESULT CALLBACK groupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR data);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void buildControls();
    void buildMenus();
    void command(UINT id);
    void paint(HDC dc, const RECT& area);
    void trackPointer(const MSG& message);
    void watchLeave(HWND over);
    void watchLeaveUnderPointer();
    void setHint(const std::string& hint);
    void menuSelected(UINT item, UINT flags, HMENU menu);
    void updateRadioTabStops();

    MainForm m_form;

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

    std::unique_ptr<MeterWindow> m_meter;
    std::optional<NeedleGeometry> m_needle;
    std::string m_hint;
    std::string m_helpFile;
    std::function<void(int)> m_helpHandler;
    std::int32_t m_levelPosition = 0;
    bool m_created = false;
    bool m_destroyed = false;
};

}  // namespace korvelo::win32
