// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/stage/translation.h"

#include <windows.h>

#include <cstring>

namespace korvelo::win32 {

namespace {

// Looks up the stage view's words by their English text in a table searched from the start, and
// fills numbered markers in them. One process-wide flag, false until chooseStageLanguage has run,
// decides whether tr consults the table at all.
struct Pair {
    const char* english;
    const char* german;
};

// Generated from the Linux view's translation file (cmake/tstable.cmake).
#include "stagetranslations.inc"

bool& german()
{
    static bool instance = false;
    return instance;
}

} // namespace

void chooseStageLanguage()
{
    german() = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN;
}

std::string germanOf(const char* english)
{
    for (const Pair& p : StageTranslations)
        if (std::strcmp(p.english, english) == 0)
            return p.german;
    return std::string();
}

std::string tr(const char* english)
{
    if (german()) {
        std::string g = germanOf(english);
        if (!g.empty())
            return g;
    }
    return english;
}

std::string arg(std::string text, const std::string& value)
{
    // The lowest-numbered marker, as Qt replaces them one at a time.
    for (char digit = '1'; digit <= '9'; ++digit) {
        // Nested calls fill the markers in turn: "%1 of %2" with 3 and then 6 becomes "3 of 6".
        const std::string marker = std::string("%") + digit;
        if (text.find(marker) == std::string::npos)
            continue;
        // The search resumes behind the inserted value, so a value that itself contains the marker
        // is not replaced again.
        for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
            text.replace(at, marker.size(), value);
        return text;
    }
    return text;
}

} // namespace korvelo::win32
