// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Gate for tests on the real parts the test command starts (the private
// sound server, the X display). A test whose part is missing fails, with a
// message naming the part; it skips only when the part is named in
// KORVELO_ALLOW_SKIP (comma-separated: sound-server, display), and never
// when KORVELO_REQUIRE_REAL=1. scripts/with-services.sh sets the variables
// the parts' clients need (KORVELO_REAL_AUDIO=1, KORVELO_REAL_DISPLAY=1).

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace korvelo::test {

inline bool envIs(const char* name, const char* value)
{
    const char* v = std::getenv(name);
    return v && std::string(v) == value;
}

inline std::string envOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

inline constexpr const char* SoundServerPart = "sound-server";
inline constexpr const char* DisplayPart = "display";

// Whether the run was asked, by name, to go on without `part`.
inline bool skipAllowed(const std::string& part)
{
    if (envIs("KORVELO_REQUIRE_REAL", "1"))
        return false;
    std::istringstream list(envOr("KORVELO_ALLOW_SKIP", ""));
    for (std::string item; std::getline(list, item, ',');) {
        const auto first = item.find_first_not_of(" \t");
        const auto last = item.find_last_not_of(" \t");
        if (first != std::string::npos && item.substr(first, last - first + 1) == part)
            return true;
    }
    return false;
}

inline bool realAudio()
{
    return envIs("KORVELO_REAL_AUDIO", "1");
}

inline bool realDisplay()
{
    return envIs("KORVELO_REAL_DISPLAY", "1") && !envOr("DISPLAY", "").empty();
}

// The failure or skip text for a missing part.
inline std::string missingPartMessage(const std::string& part, const std::string& reason)
{
    std::string text = "missing real part '" + part + "': " + reason;
    if (skipAllowed(part))
        return text + " (skipped: KORVELO_ALLOW_SKIP names it)";
    return text + ". Run through scripts/run-tests.sh, which starts it; to skip such tests "
                  "instead, name it in KORVELO_ALLOW_SKIP=" + part;
}

} // namespace korvelo::test

// Ends the test when `part` is missing: a failure, or a skip asked for by name.
#define KORVELO_REAL_PART_MISSING(part, reason)                                              \
    do {                                                                                     \
        if (::korvelo::test::skipAllowed(part))                                              \
            GTEST_SKIP() << ::korvelo::test::missingPartMessage((part), (reason));           \
        FAIL() << ::korvelo::test::missingPartMessage((part), (reason));                     \
    } while (0)

#define KORVELO_NEEDS_REAL_AUDIO()                                                           \
    do {                                                                                     \
        if (!::korvelo::test::realAudio())                                                   \
            KORVELO_REAL_PART_MISSING(::korvelo::test::SoundServerPart,                      \
                                      "KORVELO_REAL_AUDIO is not 1 (no sound server started)"); \
    } while (0)
