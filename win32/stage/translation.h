// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stage view's words in the user's language: the German of the Linux
// view's translation file, built into a table at build time, when the
// user's UI language is German; English otherwise.

#include <string>

namespace korvelo::win32 {

// Chooses the language once, from GetUserDefaultUILanguage.
void chooseStageLanguage();
// The words in the chosen language (UTF-8); English where the table has none.
std::string tr(const char* english);
// "%1" (and "%2", ...) replaced by the value, as Qt's arg() does.
std::string arg(std::string text, const std::string& value);

// The table's German for an English text; empty when it has none.
std::string germanOf(const char* english);

} // namespace korvelo::win32
