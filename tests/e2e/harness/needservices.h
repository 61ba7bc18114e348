#pragma once
// The gate at the start of an end-to-end test: the display (and, with
// audio, the sound server) are there, or the test skips with the reason;
// with KORVELO_REQUIRE_REAL=1 it fails instead.

#include "tests/e2e/harness/tuner.h"

#include <gtest/gtest.h>

#define KORVELO_E2E_NEEDS_SERVICES(audio)                                                       \
    do {                                                                                        \
        const ::korvelo::e2e::Requirement korveloRequirement = ::korvelo::e2e::realServices(audio); \
        if (!korveloRequirement.met) {                                                          \
            if (::korvelo::e2e::realServicesRequired())                                         \
                FAIL() << "KORVELO_REQUIRE_REAL=1 but " << korveloRequirement.reason;           \
            GTEST_SKIP() << korveloRequirement.reason;                                          \
        }                                                                                       \
    } while (false)
