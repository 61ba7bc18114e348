// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The answers a test scripts for the calls of a fake back end, by function
// name: queued answers first, one per call, then the function's default.
// Not locked: the fake that holds it locks around it.

#include "platform/mm/layertypes.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace korvelo {

// One count over the calls of both fakes, so that their logs read together
// in the order the calls were made.
inline std::uint64_t nextFakeCallNumber()
{
    static std::atomic<std::uint64_t> next{0};
    return ++next;
}

class ScriptedResults {
public:
    void queue(const std::string& function, MMRESULT result) { m_queued[function].push_back(result); }
    void setDefault(const std::string& function, MMRESULT result) { m_defaults[function] = result; }

    // The scripted answer for this call, or nothing when none is scripted.
    std::optional<MMRESULT> take(const std::string& function)
    {
        if (auto q = m_queued.find(function); q != m_queued.end() && !q->second.empty()) {
            const MMRESULT r = q->second.front();
            q->second.pop_front();
            return r;
        }
        if (auto d = m_defaults.find(function); d != m_defaults.end())
            return d->second;
        return std::nullopt;
    }

private:
    std::map<std::string, std::deque<MMRESULT>> m_queued;
    std::map<std::string, MMRESULT> m_defaults;
};

} // namespace korvelo
