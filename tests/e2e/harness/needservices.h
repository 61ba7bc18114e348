// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The gate at the start of an end-to-end test: the display (and, with
// audio, the sound server) are there, or the test fails naming the part;
// it skips only when the run names the part in KORVELO_ALLOW_SKIP
// (tests/support/realparts.h).

#include "tests/e2e/harness/tuner.h"
#include "tests/support/realparts.h"

#include <gtest/gtest.h>

#define KORVELO_E2E_NEEDS_SERVICES(audio)                                                       \
    do {                                                                                        \
        const ::korvelo::e2e::Requirement korveloRequirement = ::korvelo::e2e::realServices(audio); \
        if (!korveloRequirement.met)                                                            \
            KORVELO_REAL_PART_MISSING(korveloRequirement.part, korveloRequirement.reason);      \
    } while (false)
