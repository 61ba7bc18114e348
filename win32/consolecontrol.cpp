// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/consolecontrol.h"

#include <atomic>

namespace korvelo::win32 {

namespace {

std::atomic<HWND> g_target{nullptr};

HANDLE shutDownEvent()
{
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

}  // namespace

void installConsoleControl()
{
    // A program of the window subsystem gets no console of its own; joining
    // the starter's lets Ctrl+C there reach it. Started from the desktop
    // there is none, and nothing changes.
    AttachConsole(ATTACH_PARENT_PROCESS);
    shutDownEvent();
    SetConsoleCtrlHandler(&handleConsoleControl, TRUE);
}

void setConsoleControlTarget(HWND window)
{
    g_target = window;
}

void consoleShutDownDone()
{
    SetEvent(shutDownEvent());
}

BOOL WINAPI handleConsoleControl(DWORD event)
{
    HWND window = g_target.load();
    if (!window)
        ExitProcess(0);
    PostMessageW(window, WM_CLOSE, 0, 0);
    // The system ends the process when the handler returns from these.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(shutDownEvent(), 4000);
    return TRUE;
}

}  // namespace korvelo::win32
