// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the sound server lists, as `pactl list KIND` prints it: one object a
// paragraph, with its properties as `key = "value"` lines.

#include "tests/support/process.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace korvelo::test {

using ServerProperties = std::map<std::string, std::string>;

// KIND is one of pactl's fixed words ("clients", "source-outputs").
inline std::vector<ServerProperties> serverObjects(const std::string& kind)
{
    std::vector<ServerProperties> objects;
    const CommandResult listed = run({"sh", "-c", "pactl list " + kind + " 2>/dev/null"}, {},
                                     std::chrono::seconds(10));
    if (!listed.ok())
        return {};
    const std::string& text = listed.output;

    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line[0] != '\t' && line[0] != ' ') {
            objects.emplace_back();
            continue;
        }
        const auto eq = line.find(" = \"");
        if (objects.empty() || eq == std::string::npos || line.back() != '"')
            continue;
        const auto key = line.find_first_not_of(" \t");
        objects.back()[line.substr(key, eq - key)] = line.substr(eq + 4, line.size() - eq - 5);
    }
    return objects;
}

// The object of KIND that process `pid` made, once the server lists it.
inline std::optional<ServerProperties> waitForServerObject(const std::string& kind, pid_t pid,
                                                           std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        for (const ServerProperties& object : serverObjects(kind)) {
            const auto it = object.find("application.process.id");
            if (it != object.end() && it->second == std::to_string(pid))
                return object;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

inline std::string property(const ServerProperties& object, const std::string& key)
{
    const auto it = object.find(key);
    return it == object.end() ? std::string() : it->second;
}

} // namespace korvelo::test
