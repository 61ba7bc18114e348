// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// korvelo-analyze's exit status, also over several files.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace korvelo {

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailure = 1;   // an analysis or device failure
inline constexpr int ExitBadInput = 2;  // a bad option, or a file that could not be read

// Analyses every file in turn, whatever the ones before gave, and gives
// the worst status among them: a file that could not be read outranks an
// analysis failure, which outranks success, in any order of the files.
inline int analyseEveryFile(const std::vector<std::string>& files,
                            const std::function<int(const std::string&)>& analyseOne)
{
    // The statuses are numbered in that order.
    static_assert(ExitOk < ExitFailure && ExitFailure < ExitBadInput);
    int status = ExitOk;
    for (const auto& path : files)
        status = std::max(status, analyseOne(path));
    return status;
}

} // namespace korvelo
