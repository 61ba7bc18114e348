#pragma once
// Gate for tests on the real sound server: they run when KORVELO_REAL_AUDIO=1
// (set by the sound server's env file), skip otherwise, and fail instead of
// skipping when KORVELO_REQUIRE_REAL=1.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace korvelo::test {

inline bool envIs(const char* name, const char* value)
{
    const char* v = std::getenv(name);
    return v && std::string(v) == value;
}

inline bool realAudio()
{
    return envIs("KORVELO_REAL_AUDIO", "1");
}

inline bool realRequired()
{
    return envIs("KORVELO_REQUIRE_REAL", "1");
}

inline std::string envOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

} // namespace korvelo::test

#define KORVELO_NEEDS_REAL_AUDIO()                                                              \
    do {                                                                                        \
        if (!::korvelo::test::realAudio()) {                                                    \
            if (::korvelo::test::realRequired())                                                \
                FAIL() << "KORVELO_REQUIRE_REAL=1 but no sound server (KORVELO_REAL_AUDIO unset)"; \
            GTEST_SKIP() << "no sound server: KORVELO_REAL_AUDIO is not 1 "                     \
                            "(scripts/sound-server.sh start DIR, then source DIR/sound-server.env)"; \
        }                                                                                       \
    } while (0)
