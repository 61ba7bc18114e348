// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Endings that come from the console the program was started from: Ctrl+C,
// Ctrl+Break, the console closed, log-off and shutdown. Each closes the main
// window as its close box does, so the ordinary shut-down runs.

#include <windows.h>

namespace korvelo::win32 {

// Joins the console of the process that started this one, when there is
// one, and handles its control events from here on.
void installConsoleControl();

// The window the events close; null while there is none yet (only the
// start-up's probe message can be up then, and nothing has been touched).
void setConsoleControlTarget(HWND window);

// Tells a waiting handler that the shut-down has run.
void consoleShutDownDone();

// The handler itself, on the system's thread for console events. For the
// events after which the system ends the process it waits (a bounded time)
// for the shut-down.
BOOL WINAPI handleConsoleControl(DWORD event);

}  // namespace korvelo::win32
