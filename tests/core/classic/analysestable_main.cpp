// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the table of analyses and twiddle angles (analysestable.h), for
// the comparison of the Windows build with the Linux one.

#include "tests/core/classic/analysestable.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main()
{
#ifdef _WIN32
    // The same bytes as the Linux build writes: lines end in \n alone.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    korvelo::test::printAnalyses(std::cout, korvelo::test::analysisInputs());
    korvelo::test::printTwiddleAngles(std::cout);
    std::cout.flush();
    return std::cout ? 0 : 1;
}
