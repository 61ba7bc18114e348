// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows stage view's window on scripted devices, under Wine's null
// display driver: "Mute speakers while tuning" kept on gives the switch
// back on every way out Windows has, and the number keys fix a string
// (kept in the settings) whichever control has the focus.

#include "tests/win32/fixture.h"
#include "win32/stage/stageini.h"
#include "win32/stage/stagewindow.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <memory>
#include <string>

namespace korvelo::win32 {
namespace {

using test::ScriptedDevices;

std::wstring settingsFile(const std::string& text)
{
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    static int counter = 0;
    const std::wstring path = std::wstring(folder) + L"korvelo-stagewindow-test-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) + L".ini";
    std::ofstream(path.c_str(), std::ios::binary) << text;
    return path;
}

// Messages waiting now, WM_QUIT included, so that none is left for the next test.
void drain()
{
    MSG m;
    for (int i = 0; i < 10000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i)
        if (m.message != WM_QUIT)
            dispatch(m);
}

TEST(StageWindowWaysOut, TheMuteSwitchGoesBackOnEveryWayOut)
{
    struct Row {
        const char* name;
        void (*out)(std::unique_ptr<StageWindow>&);
    };
    const Row rows[] = {
        {"the close box", [](std::unique_ptr<StageWindow>& w) { SendMessageW(w->handle(), WM_CLOSE, 0, 0); }},
        {"the end of the session",
         [](std::unique_ptr<StageWindow>& w) {
             SendMessageW(w->handle(), WM_QUERYENDSESSION, 0, 0);
             SendMessageW(w->handle(), WM_ENDSESSION, TRUE, 0);
         }},
        {"the program's shut-down", [](std::unique_ptr<StageWindow>& w) { w->shutDown(); }},
        {"the window destroyed", [](std::unique_ptr<StageWindow>& w) { w.reset(); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::wstring path = settingsFile("[stage]\nmute=true\n");
        ScriptedDevices devices;
        devices.mute = false;  // the speakers as the user left them
        {
            StageIni ini(path);
            auto window = std::make_unique<StageWindow>(devices, ini, stage::StageChoice{});
            drain();
            EXPECT_EQ(devices.count("set mute 1"), 1) << "the kept box did not mute at the start";
            EXPECT_TRUE(devices.mute);
            r.out(window);
            EXPECT_EQ(devices.count("release 0"), 1) << "the switch was not given back as it was";
            EXPECT_FALSE(devices.mute);
            window.reset();
            drain();
            EXPECT_EQ(devices.count("release 0"), 1) << "given back twice";
        }
        DeleteFileW(path.c_str());
    }
}

TEST(StageWindowKeys, ANumberFixesItsStringWhicheverControlHasTheFocus)
{
    const std::wstring path = settingsFile("[stage]\ninstrument=guitar\n");
    ScriptedDevices devices;
    StageIni ini(path);
    StageWindow window(devices, ini, stage::StageChoice{});
    drain();
    // The first control the Tab key reaches (the mode's chooser) has the focus.
    HWND chooser = GetNextDlgTabItem(window.handle(), nullptr, FALSE);
    ASSERT_NE(chooser, nullptr);
    SetFocus(chooser);
    struct Row {
        WPARAM key;
        bool taken;
        int string;  // kept in the settings afterwards
    };
    const Row rows[] = {{'3', true, 2}, {'7', true, 2}, {'6', true, 5}, {'0', true, -1}, {'A', false, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<char>(r.key));
        MSG m{};
        m.hwnd = chooser;
        m.message = WM_KEYDOWN;
        m.wParam = r.key;
        EXPECT_EQ(window.takeKey(m), r.taken);
        EXPECT_EQ(ini.string(), r.string);  // 7: Normal has six strings
    }
    window.shutDown();
    drain();
    DeleteFileW(path.c_str());
}

} // namespace
} // namespace korvelo::win32
