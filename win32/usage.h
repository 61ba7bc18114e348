// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's command-line text, as a console shows it and as a message
// box can.

#include <string>

namespace korvelo::win32 {

// The options in two columns, for a console's fixed-width font.
extern const char* const Usage;

// The text for a message box, whose proportional font cannot line up
// columns: each option of a two-column line on a line of its own, its
// description (continuation lines joined) on the next, indented. Other
// lines stay as they are.
std::string messageBoxLayout(const std::string& text);

} // namespace korvelo::win32
