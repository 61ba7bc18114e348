// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a process costs as /proc tells it: CPU ticks, resident memory and
// its peak, and each thread's ticks and wake-ups by the thread's name.

#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace korvelo::e2e {

struct ThreadUse {
    long ticks = 0;      // user + system clock ticks
    long wakeups = 0;    // voluntary context switches
};

struct ProcSample {
    bool ok = false;
    long ticks = 0;
    long rssKb = 0;
    long hwmKb = 0;
    std::map<std::string, ThreadUse> threads;  // by thread name
};

inline long statusField(const std::string& path, const char* name)
{
    std::ifstream status(path);
    std::string line;
    const std::size_t n = std::strlen(name);
    while (std::getline(status, line)) {
        if (line.compare(0, n, name) == 0 && line.size() > n && line[n] == ':') {
            long value = 0;
            const char* first = line.c_str() + n + 1;
            while (*first == ' ' || *first == '\t')
                ++first;
            std::from_chars(first, line.c_str() + line.size(), value);
            return value;
        }
    }
    return 0;
}

// The name and utime + stime of a /proc stat line.
inline bool parseStat(const std::string& path, std::string& name, long& ticks)
{
    std::ifstream stat(path);
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const std::size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 > line.size())
        return false;
    name = line.substr(open + 1, close - open - 1);
    // Fields after the name, which sits in parentheses: state is the first.
    std::istringstream rest(line.substr(close + 2));
    std::vector<std::string> fields{std::istream_iterator<std::string>(rest), {}};
    if (fields.size() <= 12)
        return false;
    ticks = std::stol(fields[11]) + std::stol(fields[12]);
    return true;
}

inline ProcSample sampleProc(pid_t pid)
{
    ProcSample s;
    const std::string dir = "/proc/" + std::to_string(pid);
    std::string name;
    if (!parseStat(dir + "/stat", name, s.ticks))
        return s;
    s.rssKb = statusField(dir + "/status", "VmRSS");
    s.hwmKb = statusField(dir + "/status", "VmHWM");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/task", error)) {
        const std::string task = entry.path().string();
        long ticks = 0;
        if (!parseStat(task + "/stat", name, ticks))
            continue;  // ended meanwhile
        ThreadUse& use = s.threads[name];
        use.ticks += ticks;
        use.wakeups += statusField(task + "/status", "voluntary_ctxt_switches");
    }
    s.ok = true;
    return s;
}

} // namespace korvelo::e2e
