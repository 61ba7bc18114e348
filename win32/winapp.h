// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the application object does for the Win32 windows: text conversion,
// fonts, the message boxes, the message loop with keyboard navigation and
// hint tracking, and the About boxes it owns.

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvelo::win32 {

std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);
std::string windowText(HWND window);

// A font of that face and character height (pixels), made once and kept
// until the program ends.
HFONT font(const char* face, int height, bool bold);

// Registers a window class of ours: the arrow cursor, the dialog face as
// background. False when the system refuses it.
bool registerWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon = nullptr);

// The application's own window, titled with the application's title and
// made on first use: it owns the main window, so the task bar's button is
// the application's. It has no size, so nothing of it is seen but that
// button; shown with showApplicationWindow.
HWND applicationWindow();
void showApplicationWindow();

// ---- message boxes ----------------------------------------------------------

enum class MessageKind { Message, Error };

// A modal box titled with the application's title; returns when dismissed.
void showMessageBox(const std::string& text);
// The general error handling: the error's message in a modal box.
void showErrorMessage(const std::string& text);

using MessagePresenter = std::function<void(MessageKind, const std::string&)>;
// Replaces the modal boxes (tests); an empty function restores them.
void setMessagePresenter(MessagePresenter presenter);

// Runs a handler as the general error handling does: an exception's
// message is shown and the program goes on.
void guarded(const std::function<void()>& handler);

// ---- message loop ---------------------------------------------------------

// Windows whose keyboard navigation (Tab, arrows, Enter) the loop handles.
void addDialogWindow(HWND window);
void removeDialogWindow(HWND window);

// Sees every pointer move before it is dispatched: the hint tracking.
using PointerWatcher = std::function<void(const MSG&)>;
void setPointerWatcher(PointerWatcher watcher);

// One message through navigation, hint tracking and dispatch.
void dispatch(MSG& message);
// Until WM_QUIT; answers its exit code.
int runMessageLoop();
// Every message waiting now, without blocking; false when WM_QUIT was seen.
bool processMessages();

// ---- About boxes ----------------------------------------------------------

class TAboutBox;
// A new About box; it shows itself, modeless and centred.
TAboutBox* createAboutBox(HWND owner);
std::vector<TAboutBox*> aboutBoxes();
// At the end of the program, after the main window.
void destroyAboutBoxes();

// The rectangle of a window of this client size centred on the work area.
RECT centredWindowRect(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, bool menu);
// Moves a window, as large as it is now, to the middle of the work area.
void centreOnWorkArea(HWND window);

}  // namespace korvelo::win32
