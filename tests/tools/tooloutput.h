// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tool tests share about the tools' output.

#include "tests/support/textlines.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace korvelo::test {

// The analyser's TSV header, written out here so that a change to the
// columns shows up as a failure.
inline const std::string AnalyzeTsvHeader =
    "start_sample\tlevel\tfreq_hz\treference_hz\tcents\tneedle_deg";

// A frequency as the TSV prints it: nine significant digits, which give a
// single back exactly.
inline std::string nineDigits(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

} // namespace korvelo::test
