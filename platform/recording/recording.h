// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a recording as the tuner hears it: mono, 4096 samples per second,
// signed 16-bit values.
// Where libsndfile is not there (the Windows build) the recordings are PCM
// WAV of 8 or 16 bits at 4096 Hz, read by our own reader (pcmwave.h) into
// the same samples.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvelo {

inline constexpr int RecordingRate = 4096;

// Rates outside this range are refused: below it the resampler would be
// asked for thousands of output samples per input sample (minutes of work
// for a small file), above it the ratio is beyond any sound card's.
inline constexpr int RecordingMinRate = 1000;
inline constexpr int RecordingMaxRate = 768000;

// A sample on the scale of -1 to 1 as the readers give it: times 32768,
// rounded to nearest even, clipped to -32768..32767; NaN is silence.
inline std::int16_t recordingSample(double value)
{
    if (std::isnan(value))
        return 0;
    const double scaled = std::nearbyint(value * 32768.0);
    if (scaled >= 32767.0)
        return 32767;
    if (scaled <= -32768.0)
        return -32768;
    return static_cast<std::int16_t>(scaled);
}

// readRecording refuses a recording whose samples at 4096 Hz would not fit
// in this many (32 MB, about 68 minutes); longer ones are read with
// RecordingStream.
inline constexpr std::size_t RecordingMaxWholeSamples = std::size_t{16} << 20;

// A recording that cannot be used; the message is one line naming the file.
class RecordingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A recording decoded and resampled block by block, so the memory it needs
// does not depend on the file's length or on what its header claims.
// Several channels are averaged to mono; a file at another rate is
// resampled to 4096 Hz (one at 4096 Hz is passed through untouched). Each
// sample is scaled by 32768, rounded and clipped to -32768..32767.
// Every failure, whatever raised it, is a RecordingError naming the file.
class RecordingStream {
public:
    // Opens and checks the file and decodes up to its first sample: throws
    // for a missing or unreadable file, one that is not audio, a rate
    // outside RecordingMinRate..RecordingMaxRate, or one without samples.
    explicit RecordingStream(const std::string& path);
    ~RecordingStream();
    RecordingStream(const RecordingStream&) = delete;
    RecordingStream& operator=(const RecordingStream&) = delete;

    // Up to `count` next samples; fewer only at the end of the recording,
    // 0 after it. Throws on a read error.
    std::size_t read(std::int16_t* out, std::size_t count);
    // Back to the first sample, as if just opened.
    void rewind();

    const std::string& path() const;
    int fileRate() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The whole recording (see RecordingStream), for recordings of at most
// RecordingMaxWholeSamples samples at 4096 Hz; longer ones are refused.
std::vector<std::int16_t> readRecording(const std::string& path);

} // namespace korvelo
