// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// korvelo-analyze --live: the capture cycle on the live wave input.

#include "options.h"

namespace korvelo {

// Runs until options.seconds have passed or SIGINT/SIGTERM arrives. Returns
// the exit status: 0; 2 when the --input recording cannot be read; 1 when
// the device cannot be set up or opened or the cycle halts on an error.
int runLive(const AnalyzeOptions& options);

} // namespace korvelo
