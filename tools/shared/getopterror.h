// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The words for what getopt_long refused, shared by the tools' command
// lines. Each tool parses with an option string of ":" alone: no short
// options, a missing value comes back as ':' and everything else refused
// as '?'.

#include <string>

namespace korvelo {

// `result` is what getopt_long returned (':' or '?'); `index` and `opt` are
// optind and optopt as it left them.
inline std::string getoptErrorText(int result, int argc, char** argv, int index, int opt)
{
    // Only a long option can lack its value, and it was the word just read.
    const std::string word = index > 0 && index <= argc ? argv[index - 1] : std::string();
    if (result == ':')
        return word + ": needs a value";
    // glibc reports a value given to an option that takes none with that
    // option's code; our long options' codes are all above a char's.
    if (opt >= 256)
        return word + ": takes no value";
    if (opt > 0)
        return "-" + std::string(1, static_cast<char>(opt))
               + ": unknown option (see --help; a FILE whose name begins with '-' goes after --)";
    return word + ": unknown option (see --help)";
}

} // namespace korvelo
