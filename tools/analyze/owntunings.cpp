// SPDX-License-Identifier: GPL-3.0-or-later
#include "owntunings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

namespace korvelo {

namespace {

// Reads the stage view's own tunings from its INI-style settings file using only the standard
// library. ownTuningsIn first gathers the raw values of the ownTunings array, then decodes each
// name and its notes with settingsString and lets the stage parser judge the pair. An entry that
// fails at any step is skipped without a message, so one spoilt entry does not cost the others.
std::string trimmed(const std::string& s)
{
    const auto begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

// Writes one to three bytes, enough for the four hex digits settingsString reads. For example 0xe9
// takes the middle branch and becomes 0xc3 0xa9.
void appendUtf8(std::string& out, unsigned code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

} // namespace

std::optional<std::string> stageSettingsFile()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A variable that is set but empty counts as unset, so the path falls back to HOME.
    if (xdg != nullptr && *xdg != '\0')
        return std::string(xdg) + "/korvelo/korvelo.conf";
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0')
        return std::string(home) + "/.config/korvelo/korvelo.conf";
    return std::nullopt;
}

std::optional<std::string> settingsString(const std::string& raw)
{
    const std::string text = trimmed(raw);
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // Quotes are dropped and only switch the state, so quoted and bare stretches join into
            // one string.
            quoted = !quoted;
            continue;
        }
        // Outside quotes a comma makes a list, which no name or notes are.
        if (c == ',' && !quoted)
            return std::nullopt;
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const char e = text[++i];
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case 'x': {
            // Up to four hex digits: one UTF-16 unit.
            unsigned code = 0;
            int digits = 0;
            while (digits < 4 && i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
                const char h = text[++i];
                code = code * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(h))
                                                             ? h - '0'
                                                             : std::tolower(static_cast<unsigned char>(h)) - 'a' + 10);
                ++digits;
            }
            // An \x without a hex digit makes the whole value unreadable.
            if (digits == 0)
                return std::nullopt;
            appendUtf8(out, code);
            break;
        }
        default: out += e; break;  // \\ \" \' \? and the like stand for themselves
        }
    }
    if (quoted)
        return std::nullopt;
    // A leading @ marks a typed value (@Variant(...)); @@ is a plain @.
    if (!text.empty() && text[0] == '@') {
        if (text.size() > 1 && text[1] == '@')
            return out.substr(1);
        return std::nullopt;
    }
    return out;
}

std::vector<stage::Tuning> ownTuningsIn(std::istream& settings)
{
    const std::string prefix = "ownTunings\\";
    // Keyed by what follows the prefix, such as size or 1\name. Values stay raw until decoded, and
    // a repeated key keeps its last value.
    std::map<std::string, std::string> values;
    std::string group;
    std::string line;
    while (std::getline(settings, line)) {
        const std::string t = trimmed(line);
        if (t.empty() || t[0] == ';' || t[0] == '#')
            continue;
        if (t.front() == '[' && t.back() == ']') {
            group = t.substr(1, t.size() - 2);
            continue;
        }
        // The first = divides the line, so a value may hold more of them.
        const auto eq = t.find('=');
        if (group != "stage" || eq == std::string::npos)
            continue;
        const std::string key = trimmed(t.substr(0, eq));
        if (key.rfind(prefix, 0) == 0)
            values[key.substr(prefix.size())] = t.substr(eq + 1);
    }
    std::vector<stage::Tuning> tunings;
    const auto size = values.find("size");
    if (size == values.end())
        return tunings;
    const std::string count = trimmed(size->second);
    // At most six digits, so std::stoul can neither throw nor overflow.
    if (count.empty() || count.size() > 6 || !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return tunings;
    // The count is the file's word: only the bound's worth is read.
    const std::size_t n = std::min<std::size_t>(std::stoul(count), MostOwnTunings);
    // Entries are numbered from 1. A gap is passed over and the later ones are still read.
    for (std::size_t i = 1; i <= n; ++i) {
        const auto name = values.find(std::to_string(i) + "\\name");
        const auto notes = values.find(std::to_string(i) + "\\notes");
        if (name == values.end() || notes == values.end())
            continue;
        const auto nameText = settingsString(name->second);
        const auto notesText = settingsString(notes->second);
        if (!nameText || !notesText)
            continue;
        std::string error;
        if (auto tuning = stage::parseUserTuning(*nameText, *notesText, &error))
            tunings.push_back(*tuning);
    }
    return tunings;
}

} // namespace korvelo
