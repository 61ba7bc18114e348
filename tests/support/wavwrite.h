// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tests' one writer of recordings: libsndfile, a reader's reference that
// owes nothing to our own WAV reader, and writes every container and sample
// format the tools are held to. Throws std::runtime_error when it cannot.

#include <cstdint>
#include <string>
#include <vector>

namespace korvelo::test {

// Interleaved frames; format is a libsndfile format (major | subtype), 0
// for 16-bit PCM WAV.
void writeSamples16(const std::string& path, int rate, int channels,
                    const std::vector<std::int16_t>& frames, int format = 0);
void writeSamplesDouble(const std::string& path, int rate, int channels,
                        const std::vector<double>& frames, int format);

} // namespace korvelo::test
