// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's frame, controls, captions, menus and start-up state as
// the window shows them.

#include "fixture.h"

#include "core/classic/fftunit.h"
#include "core/classic/formlayout.h"
#include "core/classic/tunings.h"

#include <commctrl.h>

namespace korvelo::win32::test {
namespace {

using LayoutTest = MainWindowTest;

TEST_F(LayoutTest, FrameIsFixedWithMinimiseBoxAndSystemMenuAndCentred)
{
    createWindow();
    HWND w = window->handle();
    EXPECT_EQ(windowText(w), "KVO11");
    RECT client{};
    GetClientRect(w, &client);
    // A client rectangle starts at 0, 0, so right and bottom are its width and height, whatever
    // the thickness of the frame and menu bar.
    EXPECT_EQ(client.right, 381);
    EXPECT_EQ(client.bottom, 355);
    const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME) << "the window must not be resizable";
    EXPECT_TRUE(IsWindowVisible(w));

    RECT frame{};
    GetWindowRect(w, &frame);
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // The sum of two opposite edges is twice the centre, which avoids halving. A window from 305
    // to 696 in an area from 0 to 1000 gives 1001 against 1000 and passes: the tolerance of 1
    // allows for an odd number of spare pixels. The work area is used, so a task bar shifts the
    // expected centre.
    EXPECT_LE(std::abs((frame.left + frame.right) - (area.left + area.right)), 1);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (area.top + area.bottom)), 1);
}

// The task bar's button is the application's: its window, titled with the
// application's title and of no size, owns the main window; minimising
// the main window minimises the application.
TEST_F(LayoutTest, TheApplicationsWindowOwnsTheMainWindowAndCarriesItsTitle)
{
    createWindow();
    HWND application = GetWindow(window->handle(), GW_OWNER);
    ASSERT_TRUE(application);
    EXPECT_EQ(windowText(application), "Korvelo For Windows");
    EXPECT_EQ(GetWindow(application, GW_OWNER), nullptr);
    RECT r{};
    GetWindowRect(application, &r);
    EXPECT_EQ(r.right - r.left, 0);
    EXPECT_EQ(r.bottom - r.top, 0);
    EXPECT_TRUE(IsWindowVisible(application)) << "a hidden owner has no task bar button";

    // This is the command the minimise box sends. Windows hides owned windows when their owner is
    // minimised, so the main window is expected to be invisible while the application's window is
    // the iconic one.
    SendMessageW(window->handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    pump();
    EXPECT_TRUE(IsIconic(application));
    EXPECT_FALSE(IsWindowVisible(window->handle()));
    ShowWindow(application, SW_RESTORE);
    pump();
    EXPECT_TRUE(IsWindowVisible(window->handle())) << "restoring the application brings the window back";
}

// Every windowed control of the layout at its place, relative to the
// control it lies in.
TEST_F(LayoutTest, WindowedControlsLieWhereTheLayoutPutsThem)
{
    createWindow();
    int checked = 0;
    for (const layout::ControlLayout& entry : layout::MainControls) {
        HWND control = window->control(entry.name);
        // Layout entries for which the window has no control handle are skipped; the count after
        // the loop keeps a lookup that finds nothing from passing the test unnoticed.
        if (!control)
            continue;
        ++checked;
        const RECT r = controlRect(control);
        EXPECT_EQ(r.left, entry.rect.left) << entry.name;
        EXPECT_EQ(r.top, entry.rect.top) << entry.name;
        EXPECT_EQ(r.right - r.left, entry.rect.width) << entry.name;
        EXPECT_EQ(r.bottom - r.top, entry.rect.height) << entry.name;
        // An empty parent name in the layout stands for the main window itself. controlRect()
        // measures from the real parent's client area, so the position checks above depend on this
        // parent being right.
        const HWND expectedParent = *entry.parent ? window->control(entry.parent) : window->handle();
        EXPECT_EQ(GetParent(control), expectedParent) << entry.name;
        if (*entry.caption) {
            EXPECT_EQ(windowText(control), entry.caption) << entry.name;
        }
    }
    EXPECT_EQ(checked, 8);
}

TEST_F(LayoutTest, StatusBarHasTwoPanelsOf140And120WithoutSizeGrip)
{
    createWindow();
    HWND bar = window->control("StatusBar1");
    int edges[4] = {};
    // SB_GETPARTS returns the number of panels, here 2 although there is room for 4 edges. Edges
    // are right-hand coordinates counted from the bar's left, so the second panel of 120 ends at
    // 140 + 120 = 260.
    EXPECT_EQ(SendMessageW(bar, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)), 2);
    EXPECT_EQ(edges[0], 140);
    EXPECT_EQ(edges[1], 260);
    EXPECT_FALSE(GetWindowLongPtrW(bar, GWL_STYLE) & SBARS_SIZEGRIP);
}

TEST_F(LayoutTest, StringButtonsFillOneColumnInsideTheGroup)
{
    createWindow();
    const RECT group = controlRect(window->control("RadioGroup1"));
    int previousBottom = 0;
    for (int i = 0; i < StringCount; ++i) {
        HWND button = window->radioButton(i);
        EXPECT_EQ(GetParent(button), window->control("RadioGroup1"));
        const RECT r = controlRect(button);
        EXPECT_EQ(r.left, 8);
        // With the left edge at 8, a width 10 less than the group's leaves 2 pixels free on the
        // right.
        EXPECT_EQ(r.right - r.left, group.right - group.left - 10);
        EXPECT_GE(r.top, previousBottom) << "button " << i << " overlaps the one above";
        // The button's coordinates count from the group's client area but the group's own from its
        // parent, so the limit is the group's height and not group.bottom.
        EXPECT_LE(r.bottom, group.bottom - group.top);
        previousBottom = r.bottom;
    }
}

TEST_F(LayoutTest, StartUpStateOfControlsAndCounters)
{
    createWindow();
    EXPECT_EQ(panelText(0), "Press Start to begin.");
    EXPECT_EQ(panelText(1), "");
    EXPECT_TRUE(IsWindowEnabled(window->control("Tune")));
    EXPECT_FALSE(IsWindowEnabled(window->control("Stop")));
    HWND track = window->control("TrackBar1");
    EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 450);
    EXPECT_EQ(SendMessageW(track, TBM_GETRANGEMIN, 0, 0), 200);
    EXPECT_EQ(SendMessageW(track, TBM_GETRANGEMAX, 0, 0), 2000);
    EXPECT_EQ(SendMessageW(track, TBM_GETLINESIZE, 0, 0), 20);
    EXPECT_EQ(SendMessageW(track, TBM_GETPAGESIZE, 0, 0), 100);
    const LONG_PTR trackStyle = GetWindowLongPtrW(track, GWL_STYLE);
    EXPECT_TRUE(trackStyle & TBS_NOTICKS);
    EXPECT_FALSE(trackStyle & WS_TABSTOP);
    HWND bar = window->control("ProgressBar1");
    // TRUE asks for the low end of the range and FALSE for the high end.
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, 0), 200);
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 2000);
    EXPECT_LE(SendMessageW(bar, PBM_GETPOS, 0, 0), 200) << "the level bar starts empty";
    // The threshold starts at 400 although the track bar stands at 450: the bar's position reaches
    // the analysis only when the user moves it.
    EXPECT_EQ(fft().Threshold, 400);
    EXPECT_EQ(fft().BlockLength, 128);
    EXPECT_EQ(GetFocus(), window->control("Tune"));
    EXPECT_EQ(text("Label1"), "Normal");
    EXPECT_EQ(windowText(window->radioButton(0)), "String 1 (E)");
    EXPECT_EQ(windowText(window->radioButton(4)), "String 5 (H)");
    EXPECT_EQ(window->selectedStringIndex(), 0);
    EXPECT_EQ(window->form().TuningIndex, 1);
}

TEST_F(LayoutTest, TabStopsAreStartTheSelectedStringAndStop)
{
    createWindow();
    EXPECT_EQ(GetFocus(), window->control("Tune"));
    std::vector<HWND> seen;
    for (int i = 0; i < 3; ++i) {
        // GetNextDlgTabItem passes over disabled controls and wraps round at the end. Focus is
        // really moved each time, since the next search starts from the control that has it.
        HWND next = GetNextDlgTabItem(window->handle(), GetFocus(), FALSE);
        SetFocus(next);
        seen.push_back(GetFocus());
    }
    // Stop is disabled after start-up, so the round is Start, String 1.
    EXPECT_EQ(seen[0], window->radioButton(0));
    EXPECT_EQ(seen[1], window->control("Tune"));

    // Choosing string 4 must take the tab stop away from string 1. Stop is then enabled by hand,
    // which brings it into the round without starting a capture, and focus returns to Start so
    // that the order has a known beginning.
    SendMessageW(window->radioButton(3), BM_CLICK, 0, 0);
    pump();
    EnableWindow(window->control("Stop"), TRUE);
    SetFocus(window->control("Tune"));
    const std::vector<HWND> expected{window->radioButton(3), window->control("Stop"), window->control("Tune")};
    seen.clear();
    for (int i = 0; i < 3; ++i) {
        SetFocus(GetNextDlgTabItem(window->handle(), GetFocus(), FALSE));
        seen.push_back(GetFocus());
    }
    // Three steps from Start visit string 4 and Stop and come back to Start, so an extra tab stop
    // anywhere in the round would show up as a different list.
    EXPECT_EQ(seen, expected);
}

// ---- menus ----------------------------------------------------------------

std::string menuText(HMENU menu, int position)
{
    wchar_t buffer[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(position), buffer, 128, MF_BYPOSITION);
    return narrow(buffer);
}

TEST_F(LayoutTest, MenuBarHasTheLayoutsMenusAndItems)
{
    createWindow();
    HMENU bar = window->menuBar();
    ASSERT_EQ(GetMenuItemCount(bar), 3);
    EXPECT_EQ(menuText(bar, 0), "Program");
    EXPECT_EQ(menuText(bar, 1), "Tuning");
    EXPECT_EQ(menuText(bar, 2), "Help");

    HMENU program = GetSubMenu(bar, 0);
    ASSERT_EQ(GetMenuItemCount(program), 1);
    EXPECT_EQ(menuText(program, 0), "Exit");

    HMENU help = GetSubMenu(bar, 2);
    ASSERT_EQ(GetMenuItemCount(help), 5);
    EXPECT_EQ(menuText(help, 0), "Introduction");
    EXPECT_EQ(menuText(help, 1), "Program settings");
    EXPECT_EQ(menuText(help, 2), "How to use KVO ?");
    EXPECT_TRUE(GetMenuState(help, 3, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(menuText(help, 4), "About");

    HMENU tuning = GetSubMenu(bar, 1);
    ASSERT_EQ(GetMenuItemCount(tuning), TuningCount);
    for (int position = 1; position <= TuningCount; ++position) {
        // The catalogue lookup counts menu positions from 1 while Windows counts from 0, so
        // position 1 is compared with menu item 0.
        const TuningEntry& entry = tuningAtMenuPosition(position);
        EXPECT_EQ(menuText(tuning, position - 1), entry.caption) << position;
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE;
        GetMenuItemInfoW(tuning, static_cast<UINT>(position - 1), TRUE, &info);
        EXPECT_TRUE(info.fType & MFT_RADIOCHECK) << entry.caption;
    }
}

// Each tuning, chosen from the menu with string 4 selected: its check mark
// alone, its name in the box, its six captions, string 1 selected.
TEST_F(LayoutTest, EveryTuningSetsCheckMarkNameCaptionsAndSelection)
{
    createWindow();
    HMENU tuning = GetSubMenu(window->menuBar(), 1);
    for (const TuningEntry& entry : TuningCatalogue) {
        // String 4 is selected again before each choice; otherwise string 1 would still be
        // selected from the previous round and the check for index 0 would prove nothing.
        SendMessageW(window->radioButton(3), BM_CLICK, 0, 0);
        pump();
        ASSERT_EQ(window->selectedStringIndex(), 3);
        chooseMenuItem(entry.itemName);
        EXPECT_EQ(window->form().TuningIndex, entry.number);
        // All the marks are read after each choice, so a mark left behind on the previous tuning
        // fails as surely as a missing one. GetMenuState returns all bits set for an unknown
        // command, which reads as checked and fails for every entry but the chosen one.
        for (const TuningEntry& other : TuningCatalogue) {
            const UINT state = GetMenuState(tuning, window->commandOf(other.itemName), MF_BYCOMMAND);
            EXPECT_EQ((state & MF_CHECKED) != 0, other.number == entry.number)
                << "chose " << entry.itemName << ", mark at " << other.itemName;
        }
        EXPECT_EQ(text("Label1"), entry.typeText);
        for (int s = 0; s < StringCount; ++s)
            EXPECT_EQ(windowText(window->radioButton(s)),
                      "String " + std::to_string(s + 1) + " (" + entry.notes[static_cast<std::size_t>(s)] + ")")
                << entry.itemName;
        EXPECT_EQ(window->selectedStringIndex(), 0) << entry.itemName;
        // Only the selected string is a tab stop.
        for (int s = 0; s < StringCount; ++s)
            EXPECT_EQ((GetWindowLongPtrW(window->radioButton(s), GWL_STYLE) & WS_TABSTOP) != 0, s == 0);
    }
}

TEST_F(LayoutTest, TrackBarChangesTheThresholdOnlyWhenTheUserMovesIt)
{
    createWindow();
    HWND track = window->control("TrackBar1");
    // TBM_SETPOS moves the thumb without notifying the parent, whereas the key presses below do
    // notify it. The pump gives any posted change the chance to arrive before the threshold is
    // read.
    SendMessageW(track, TBM_SETPOS, TRUE, 800);
    pump();
    EXPECT_EQ(fft().Threshold, 400) << "a position set from code is no change";
    SetFocus(track);
    SendMessageW(track, WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageW(track, WM_KEYUP, VK_RIGHT, 0);
    pump();
    // The key moves the bar one line of 20 from the position set by code, 800 to 820, and the
    // threshold takes over that position: it jumps from 400 to 820, not to 420.
    EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 820);
    EXPECT_EQ(fft().Threshold, 820);
    SendMessageW(track, WM_KEYDOWN, VK_NEXT, 0);
    SendMessageW(track, WM_KEYUP, VK_NEXT, 0);
    pump();
    // Page Down adds the page size to the bar's position, 820 + 100 = 920.
    EXPECT_EQ(fft().Threshold, 920) << "a page is 100";
}

}  // namespace
}  // namespace korvelo::win32::test
