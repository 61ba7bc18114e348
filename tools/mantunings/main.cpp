// SPDX-License-Identifier: GPL-3.0-or-later
// korvelo-mantunings: writes the TUNINGS section of the manual pages, in
// help2man's include format, from the tuning catalogue itself, so the pages
// cannot list other tunings than the programs have.
//   korvelo-mantunings OUT.h2m

#include "core/classic/tunings.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Text as roff shows it: a backslash and a hyphen-minus stay themselves,
// and no line can start as a request.
std::string roffText(const std::string& text)
{
    std::string out = "\\&";
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

std::string tuningsSection()
{
    std::string out = "[TUNINGS]\n"
                      ".PP\n"
                      "The tunings of the Tuning menu, top to bottom. After each caption is the\n"
                      "number\n"
                      ".B \\-\\-tuning\n"
                      "of\n"
                      ".BR korvelo\\-analyze (1)\n"
                      "takes for it; below it, the notes of strings 1 (the lowest) to 6 as the\n"
                      "string list shows them, and the pitch in Hz each string is tuned to.\n";
    for (int position = 1; position <= korvelo::TuningCount; ++position) {
        const korvelo::TuningEntry& entry = korvelo::tuningAtMenuPosition(position);
        out += ".TP\n.BR \"" + std::string(entry.caption) + "\" \" (" + std::to_string(entry.number) + ")\"\n";
        std::string notes;
        std::string pitches;
        for (int string = 1; string <= korvelo::StringCount; ++string) {
            if (string > 1) {
                notes += ' ';
                pitches += string == korvelo::StringCount ? " and " : ", ";
            }
            notes += korvelo::TuningNote(entry.number, string);
            char pitch[32];
            std::snprintf(pitch, sizeof pitch, "%.4f", static_cast<double>(korvelo::TuningFreqs(entry.number, string)));
            pitches += pitch;
        }
        out += roffText(notes + ": " + pitches + " Hz") + "\n";
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvelo-mantunings OUT.h2m\n");
        return 2;
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << tuningsSection();
    file.close();
    if (!file) {
        std::fprintf(stderr, "korvelo-mantunings: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
