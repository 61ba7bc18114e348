// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tool tests share about the tools' output.

#include "tests/support/process.h"
#include "tests/support/textlines.h"

#include <gtest/gtest.h>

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

// The rows of a run's TSV, each cut into its fields, after its header; the
// run must have ended well, with that header first.
inline std::vector<std::vector<std::string>> tsvRows(const ProcessResult& run, const std::string& header)
{
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto all = lines(run.out);
    std::vector<std::vector<std::string>> rows;
    if (all.empty()) {
        ADD_FAILURE() << "no output; stderr: " << run.err;
        return rows;
    }
    EXPECT_EQ(all.front(), header);
    for (std::size_t i = 1; i < all.size(); ++i)
        rows.push_back(split(all[i], '\t'));
    return rows;
}

} // namespace korvelo::test
