// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A program's output cut into lines and fields, for the tests that read it.

#include <sstream>
#include <string>
#include <vector>

namespace korvelo::test {

// The parts of text between separators; a trailing separator adds no empty part.
inline std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

inline std::vector<std::string> lines(const std::string& text)
{
    return split(text, '\n');
}

} // namespace korvelo::test
