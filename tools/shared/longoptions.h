// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tools' one way of reading their long options with getopt_long.

#include "tools/shared/getopterror.h"

#include <getopt.h>

#include <string>

namespace korvelo {

// Reads argv's options from the start (also when called again, as the
// fuzzers do), handing each option's code and value ("" without one) to
// take(code, value); take answers false to stop (--help, --version). What
// getopt_long refuses is thrown as an Error in getoptErrorText's words.
// Answers the index of the first word that is no option, or -1 when take
// stopped.
template <typename Error, typename Take>
int readLongOptions(int argc, char** argv, const option* options, Take&& take)
{
    opterr = 0;
    // 0, not 1: only that starts getopt afresh, so a parse that stopped in
    // the middle of a word leaves nothing behind for the next one.
    optind = 0;
    int c = 0;
    while ((c = getopt_long(argc, argv, ":", options, nullptr)) != -1) {
        if (c == '?' || c == ':')
            throw Error(getoptErrorText(c, argc, argv, optind, optopt));
        if (!take(c, optarg ? std::string(optarg) : std::string()))
            return -1;
    }
    return optind;
}

} // namespace korvelo
