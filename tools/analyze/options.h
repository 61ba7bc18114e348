// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The analyser's command line.

#include "analysis.h"
#include "core/stage/stagemodel.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvelo {

// A bad option or option value; the message names the option.
class OptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AnalyzeOptions {
    AnalysisSettings settings;
    bool tsv = false;
    bool help = false;
    bool version = false;
    bool listDevices = false;
    bool live = false;
    bool continuous = false;        // the continuous reading, one a 128-sample hop
    bool strum = false;             // the strum reading: every string of the tuning a hop
    std::string instrument;         // --strum: the stage view's instrument by id
    // --strum: each string's name and reference (Hz), lowest string first as
    // the tuning lists them.
    std::vector<std::string> strumNames;
    std::vector<double> strumReferences;
    bool stage = false;             // what the stage view shows, one a 128-sample hop
    stage::StageSettings stageSettings;  // --stage: mode, tuning, fixed string, reference
    std::optional<double> seconds;  // --live: stop after this long
    std::string device;             // --live: capture device name
    std::string inputFile;          // --live: a recording as the input device
    std::vector<std::string> files;
};

// Throws OptionError naming the option for an unknown option, a missing or
// bad value, or a missing FILE.
AnalyzeOptions parseAnalyzeOptions(int argc, char** argv);

// A tuning by number ("2") or by menu caption ("Dropped D", any case, with
// or without the accelerator mark); std::nullopt when neither.
std::optional<std::int32_t> tuningFromText(const std::string& text);

extern const char* const AnalyzeUsage;

} // namespace korvelo
