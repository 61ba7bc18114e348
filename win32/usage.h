// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's command-line text, as a console shows it and as a message
// box can.

#include <cstddef>
#include <string>

namespace korvelo::win32 {

// The options in two columns, for a console's fixed-width font.
extern const char* const Usage;

// The widest line, in characters, that messageBoxLayout gives a message
// box: narrower than the box's own wrapping on any screen Windows 10 runs
// on, whose wrapped lines would start at the margin.
constexpr std::size_t MessageBoxLineWidth = 60;

// The text for a message box, whose proportional font cannot line up
// columns: each option of a two-column line on a line of its own, its
// description (continuation lines joined) below it, indented and wrapped
// at the spaces into lines of at most lineWidth characters, each indented
// (a word longer than that stays whole). Other lines stay as they are.
std::string messageBoxLayout(const std::string& text, std::size_t lineWidth = MessageBoxLineWidth);

} // namespace korvelo::win32
