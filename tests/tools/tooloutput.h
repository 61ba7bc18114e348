#pragma once
// What the tool tests share about the tools' output.

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace korvelo::test {

// The analyser's TSV header, written out here so that a change to the
// columns shows up as a failure.
inline const std::string AnalyzeTsvHeader =
    "start_sample\tlevel\tfreq_hz\treference_hz\tcents\tneedle_deg";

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

// A frequency as the TSV prints it: nine significant digits, which give a
// single back exactly.
inline std::string nineDigits(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

} // namespace korvelo::test
