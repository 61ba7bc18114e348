// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Gate for tests on the real sound server: they run when KORVELO_REAL_AUDIO=1
// (set by the sound server's env file) and fail otherwise, unless the run
// asked to skip them by name (see tests/support/realparts.h).

#include "tests/support/realparts.h"
