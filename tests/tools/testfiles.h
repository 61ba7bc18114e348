// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small recordings written by the tests themselves, in a private folder.

#include "tests/support/tempdir.h"
#include "tests/support/wavwrite.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvelo::test {

void writeText(const std::string& path, const std::string& text);

// Runs korvelo-pluck (at pluckProgram) with options to write path; throws
// std::runtime_error with its messages when it fails.
void writePluck(const std::string& pluckProgram, const std::string& path,
                std::vector<std::string> options);

} // namespace korvelo::test
