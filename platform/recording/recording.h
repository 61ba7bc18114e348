#pragma once
// Reading a recording as the tuner hears it: mono, 4096 samples per second,
// signed 16-bit values.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvelo {

inline constexpr int RecordingRate = 4096;

// A recording that cannot be used; the message is one line naming the file.
class RecordingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads any file libsndfile reads. Several channels are averaged to mono; a
// file at another rate is resampled to 4096 Hz (one at 4096 Hz is passed
// through untouched). Each sample is scaled by 32768, rounded and clipped to
// -32768..32767. Throws RecordingError for a missing file, a file that is not
// audio, or one without samples.
std::vector<std::int16_t> readRecording(const std::string& path);

} // namespace korvelo
