// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Waiting on another process's scheduling state, as /proc shows it: for
// tests that stop a sound server with SIGSTOP and need it stopped, not
// merely signalled, before they go on.

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace korvelo::test {

// True once `pid` is stopped (state T, as SIGSTOP leaves it); false when it
// is not within `timeout` or is gone.
inline bool waitUntilStopped(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        if (!stat)
            return false;
        const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The state follows the command name, which is in parentheses and
        // may itself hold any character.
        const auto end = text.rfind(')');
        if (end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'T')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

} // namespace korvelo::test
