// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A reader of our own for PCM WAV recordings (RIFF, 8-bit unsigned or 16-bit
// signed samples, any number of channels), for builds without libsndfile.
// The samples come out as RecordingStream gives them for the same file:
// channels averaged in double precision, scaled by 32768 and rounded to
// nearest even. It does not resample: a rate other than 4096 Hz is refused.
// Every failure is a RecordingError naming the file.

#include "platform/recording/recording.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace korvelo {

class PcmWaveReader {
public:
    // Opens the file and reads its header: throws for a missing or
    // unreadable file, one that is not PCM WAV of 8 or 16 bits, another rate,
    // or one without samples.
    explicit PcmWaveReader(const std::string& path);

    // Up to `count` next samples; fewer only at the end, 0 after it.
    std::size_t read(std::int16_t* out, std::size_t count);
    void rewind();

    const std::string& path() const { return m_path; }
    int rate() const { return RecordingRate; }

private:
    std::string m_path;
    std::ifstream m_file;
    std::uint16_t m_channels = 0;
    std::uint16_t m_bits = 0;
    std::uint64_t m_dataStart = 0;
    std::uint64_t m_frames = 0;
    std::uint64_t m_next = 0;
    std::vector<unsigned char> m_chunk;
};

// The whole file through PcmWaveReader.
std::vector<std::int16_t> readPcmWave(const std::string& path);

} // namespace korvelo
