// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/e2e/harness/keepers.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace korvelo::e2e {

// Finds processes by reading /proc afresh on each call, keeping nothing between calls.
// keepersUnder walks the numeric entries, uses procStat to drop gone, zombie and differently named
// processes, and then lets commandLine decide by the socket path.
std::optional<ProcStat> procStat(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text))
        return std::nullopt;
    // PID (NAME) STATE PARENT ...; the name may hold blanks and parentheses.
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    // The state sits two characters past the parenthesis and the parent four, so a shorter line is
    // refused before either is read.
    if (open == std::string::npos || close == std::string::npos || close + 4 > text.size())
        return std::nullopt;
    ProcStat s;
    s.name = text.substr(open + 1, close - open - 1);
    s.state = text[close + 2];
    s.parent = static_cast<pid_t>(std::atol(text.c_str() + close + 4));
    return s;
}

std::vector<std::string> commandLine(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> words;
    // Each word ends in a NUL, so empty arguments stay as empty words; an unreadable file gives no
    // words.
    for (std::string word; std::getline(in, word, '\0');)
        words.push_back(word);
    return words;
}

std::set<pid_t> keepersUnder(const std::string& folder)
{
    std::set<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::atol(name.c_str()));
        // The name test accepts any leading part of the full name, such as "korvelo-mutegua", so
        // it only narrows the search.
        const auto s = procStat(pid);
        // The name as the kernel keeps it, cut to 15 characters.
        if (!s || s->state == 'Z' || std::string("korvelo-muteguard").rfind(s->name, 0) != 0)
            continue;
        const auto words = commandLine(pid);
        // The added slash keeps /tmp/t1 from matching /tmp/t10/sock; pass `folder` without a
        // trailing one.
        for (std::size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i] == "--socket" && words[i + 1].rfind(folder + "/", 0) == 0)
                found.insert(pid);
    }
    return found;
}

} // namespace korvelo::e2e
