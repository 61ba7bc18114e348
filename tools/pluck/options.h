// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// korvelo-pluck's command line, apart from the program so the fuzzer can
// drive it: every value is checked here, before anything is computed.

#include "pluck.h"

#include <stdexcept>
#include <string>

namespace korvelo {

// A bad option or value; the message names the option.
class PluckOptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PluckCommand {
    PluckParams params;
    std::string path;
    bool help = false;
    bool version = false;
};

// Throws PluckOptionError for an unknown option, a missing or bad value, a
// recording larger than MaxPluckSamples, or not exactly one FILE of a
// known type.
PluckCommand parsePluckCommand(int argc, char** argv);

extern const char* const PluckUsage;

} // namespace korvelo
