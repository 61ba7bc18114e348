// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the devices reach the user and end the program. The window installs a
// modal message box and its own ending; tests record the messages and
// install an ending that throws.

#include <functional>
#include <string>

namespace korvelo {

// Shows a message and returns once the user has dismissed it. Until one is
// installed, messages go to standard error.
void setShowMessage(std::function<void(const std::string&)> show);
// Ends the program. The installed function must not return; until one is
// installed the program exits with status 0.
void setHalt(std::function<void()> halt);

void ShowMessage(const std::string& text);
[[noreturn]] void Halt();

// Shows a message on the calling thread, whichever it is, and returns once
// the user has dismissed it. The block watch tells a lost device this way:
// a device that stops answering can hold the window's thread inside its
// next call (under Wine, waveInClose waits on a stopped sound server), so
// the window could say it only once the device lets go. Until a host that
// can show messages from any thread installs one, it shows nothing and
// returns false: the window's thread then says it.
void setShowMessageOnAnyThread(std::function<void(const std::string&)> show);
bool showMessageOnAnyThread(const std::string& text);

} // namespace korvelo
