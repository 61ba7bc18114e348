// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/usage.h"

#include <sstream>
#include <vector>

namespace korvelo::win32 {

// Holds the option text in two columns and reflows it for a font that cannot line them up.
// messageBoxLayout first cuts the text into pieces, marks each as a description or not, and joins
// continuation lines to the description before them. Only then does it wrap the descriptions, so
// the breaks follow the requested width and not the console's line ends.
const char* const Usage =
    "Usage: korvelo.exe [--device N] [--precise]\n"
    "   or: korvelo.exe --stage [--reference HZ] [--mode MODE]\n"
    "                   [--instrument ID] [--tuning NAME]\n"
    "   or: korvelo.exe --list-devices\n"
    "\n"
    "Korvelo For Windows, a guitar tuner.\n"
    "\n"
    "  --device N      capture from wave-input device N (0 is the first) instead\n"
    "                  of the default device\n"
    "  --list-devices  list the wave-input devices --device accepts, one a line:\n"
    "                  its number and its name\n"
    "  --precise       swing the needle from the precise reading of each recorded\n"
    "                  block (its partials fitted) instead of the tuner's own\n"
    "  --stage         open the stage view: a large, resizable tuner window that\n"
    "                  listens at once, for any string instrument\n"
    "  --reference HZ  stage view: the reference A4 in Hz, 415 to 466 in steps of\n"
    "                  0.1 (default 440)\n"
    "  --mode MODE     stage view: chromatic (the nearest note) or tuning (the\n"
    "                  strings of a tuning)\n"
    "  --instrument ID  stage view: guitar, guitar7, bass4, bass5, ukulele or\n"
    "                  own\n"
    "  --tuning NAME   stage view: the tuning by its name (\"Normal\",\n"
    "                  \"Dropped D\", \"Standard\", ...)\n"
    "  --help          show this text\n"
    "  --version       show the program's version\n";

namespace {

constexpr const char* Indent = "    ";

// A line that is empty or all spaces gives its full length, so a result below line.size() means
// there is a character at that index.
std::size_t leadingSpaces(const std::string& line)
{
    const auto first = line.find_first_not_of(' ');
    return first == std::string::npos ? line.size() : first;
}

// Words onto indented lines of at most width characters.
std::string wrapped(const std::string& description, std::size_t width)
{
    std::istringstream words(description);
    std::string result;
    std::string line;
    std::string word;
    while (words >> word) {
        // The line already holds its indent, so the indent counts towards the width: 60 leaves 56
        // characters for words. The 1 is the space before the next word. Testing for an empty line
        // first lets an overlong word through without a blank line before it.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            result += line + "\n";
            line.clear();
        }
        line += line.empty() ? Indent + word : " " + word;
    }
    return result + (line.empty() ? std::string(Indent) : line) + "\n";
}

} // namespace

std::string messageBoxLayout(const std::string& text, std::size_t lineWidth)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    std::vector<bool> descriptions;  // out[i] is a description, still whole
    std::string line;
    bool inOption = false;  // the last line out is an option's description
    while (std::getline(in, line)) {
        const std::size_t lead = leadingSpaces(line);
        if (lead < line.size() && line[lead] == '-') {
            // "  --option ARG   description": the columns part at the first
            // run of two spaces after the option.
            const auto gap = line.find("  ", lead);
            // In "  --device N      capture ..." lead is 2, the gap starts at 12 and the
            // description at 18, which gives the pieces "--device N" and "capture ...". The single
            // space before the argument does not count as a gap.
            if (gap != std::string::npos) {
                const auto description = line.find_first_not_of(' ', gap);
                out.push_back(line.substr(lead, gap - lead));
                descriptions.push_back(false);
                out.push_back(description == std::string::npos ? std::string() : line.substr(description));
                descriptions.push_back(true);
                inOption = true;
                continue;
            }
        } else if (inOption && lead > 2 && lead < line.size()) {
            // Only text indented by more than two spaces directly below an option is joined. The "
            // or:" lines are indented by three, but no option precedes them, so they stay as they
            // are.
            out.back() += " " + line.substr(lead);
            continue;
        }
        inOption = false;
        out.push_back(line);
        descriptions.push_back(false);
    }
    std::string result;
    // Both vectors grow together, so one index serves both. Each piece ends in a newline, even if
    // the text's last line had none.
    for (std::size_t i = 0; i < out.size(); ++i)
        result += descriptions[i] ? wrapped(out[i], lineWidth) : out[i] + "\n";
    return result;
}

} // namespace korvelo::win32
