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

} // namespace korvelo
