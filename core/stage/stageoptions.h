// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stage view's command-line settings as both programs take them
// (--stage, --reference, --mode, --instrument, --tuning, and --precise,
// which belongs to the classic window): the combinations refused and the
// values checked, with the same words on Linux and on Windows.

#include "core/stage/stagemodel.h"

#include <optional>
#include <string>
#include <vector>

namespace korvelo::stage {

// The instrument id of the user's own tunings, whose names only the kept
// settings know.
inline constexpr const char* OwnInstrumentId = "own";

struct StageOptions {
    bool stage = false;
    bool precise = false;
    // Nothing: not given.
    std::optional<std::string> reference;
    std::optional<std::string> mode;
    std::optional<std::string> instrument;
    std::optional<std::string> tuning;
};

// Why these cannot be run, in one line naming the option ("--mode: 'x' is
// neither chromatic nor tuning"); empty when they can. An own tuning's name
// is left to ownTuningProblem, which is given the kept ones.
std::string stageOptionsProblem(const StageOptions& options);

// Why an own tuning named on the command line cannot be shown: empty when
// it is among the kept names.
std::string ownTuningProblem(const std::vector<Tuning>& kept, const std::string& tuning);

// What the command line sets for one run, once stageOptionsProblem has
// accepted it; nothing: the kept setting.
struct StageChoice {
    std::optional<int> referenceTenths;
    std::optional<Mode> mode;
    std::optional<std::string> instrument;
    std::optional<std::string> tuning;
};
StageChoice stageChoiceFrom(const StageOptions& options);

} // namespace korvelo::stage
