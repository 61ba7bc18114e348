// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/wavwrite.h"

#include <sndfile.h>

#include <stdexcept>

namespace korvelo::test {

namespace {

// Passes libsndfile the wanted shape through an otherwise zeroed SF_INFO. The caller owns the
// returned handle and must close it, as both writers below do; it is never null, because a failed
// open throws.
SNDFILE* openForWrite(const std::string& path, int rate, int channels, int format)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    return file;
}

} // namespace

void writeSamples16(const std::string& path, int rate, int channels,
                    const std::vector<std::int16_t>& frames, int format)
{
    SNDFILE* file = openForWrite(path, rate, channels,
                                 format ? format : SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Counts whole frames, not samples: 7 samples in 2 channels give 3 frames, and the odd sample
    // is left out.
    const auto count = static_cast<sf_count_t>(frames.size()) / channels;
    const sf_count_t written = sf_writef_short(file, frames.data(), count);
    // Closed before the count is checked, so the throw below cannot leak the handle. A short file
    // stays on disk.
    sf_close(file);
    if (written != count)
        throw std::runtime_error(path + ": short write");
}

void writeSamplesDouble(const std::string& path, int rate, int channels,
                        const std::vector<double>& frames, int format)
{
    SNDFILE* file = openForWrite(path, rate, channels, format);
    const auto count = static_cast<sf_count_t>(frames.size()) / channels;
    const sf_count_t written = sf_writef_double(file, frames.data(), count);
    sf_close(file);
    if (written != count)
        throw std::runtime_error(path + ": short write");
}

} // namespace korvelo::test
