// SPDX-License-Identifier: GPL-3.0-or-later
// The recordings where libsndfile and soxr are not there (the Windows
// build): PCM WAV at 4096 Hz through our own reader.

#include "platform/recording/pcmwave.h"
#include "platform/recording/recording.h"

namespace korvelo {

// Serves recordings through PcmWaveReader alone. A stream owns one reader and passes every call
// straight to it, so position, mixing to mono and failures are the reader's. readRecording opens a
// reader of its own and collects its blocks, apart from any stream.
struct RecordingStream::Impl {
    explicit Impl(const std::string& path) : reader(path) {}
    PcmWaveReader reader;
};

RecordingStream::RecordingStream(const std::string& path) : m_impl(std::make_unique<Impl>(path)) {}

// Defaulted here, where Impl is complete, because deleting it needs its full definition.
RecordingStream::~RecordingStream() = default;

std::size_t RecordingStream::read(std::int16_t* out, std::size_t count)
{
    return m_impl->reader.read(out, count);
}

void RecordingStream::rewind()
{
    m_impl->reader.rewind();
}

const std::string& RecordingStream::path() const
{
    return m_impl->reader.path();
}

int RecordingStream::fileRate() const
{
    return m_impl->reader.rate();
}

std::vector<std::int16_t> readRecording(const std::string& path)
{
    PcmWaveReader reader(path);
    std::vector<std::int16_t> samples;
    std::vector<std::int16_t> block(1 << 16);
    while (const std::size_t got = reader.read(block.data(), block.size())) {
        // Tested before the block is added, so the vector never grows past the limit; a recording
        // of exactly that length still passes.
        if (samples.size() + got > RecordingMaxWholeSamples)
            throw RecordingError(path + ": too long to be read whole (more than "
                                 + std::to_string(RecordingMaxWholeSamples / RecordingRate / 60)
                                 + " minutes at 4096 Hz)");
        samples.insert(samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
    }
    return samples;
}

} // namespace korvelo
