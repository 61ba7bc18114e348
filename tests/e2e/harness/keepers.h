// SPDX-License-Identifier: GPL-3.0-or-later
// The processes a test looks at from outside through /proc: the mute
// switch's keepers above all, which must not outlive the test that made
// their tuner.
#pragma once

#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korvelo::e2e {

// A process's parent and state from /proc/PID/stat, or nothing once it
// has gone.
struct ProcStat {
    pid_t parent = 0;
    char state = '?';
    std::string name;
};
std::optional<ProcStat> procStat(pid_t pid);

// A process's command line, its words.
std::vector<std::string> commandLine(pid_t pid);

// The mute switch's keepers whose sockets lie under `folder` (a test's own
// runtime folder), living ones only.
std::set<pid_t> keepersUnder(const std::string& folder);

} // namespace korvelo::e2e
