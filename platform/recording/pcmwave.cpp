// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/recording/pcmwave.h"

#include "platform/recording/openfailure.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace korvelo {

namespace {

// Reads PCM WAV files of 8 or 16 bits as mono samples at the fixed recording rate. The constructor
// checks the file, walks its chunks for the format and the data, and throws when something does
// not fit, so a finished reader has at least one frame. After that, read and rewind keep the file
// position and m_next in step; moving one without the other would return the wrong samples.
// readPcmWave drains a reader of its own into one vector.
[[noreturn]] void fail(const std::string& path, const std::string& what)
{
    throw RecordingError(path + ": " + what);
}

std::uint32_t le32(const unsigned char* p)
{
    // Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16
           | std::uint32_t{p[3]} << 24;
}

std::uint16_t le16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

constexpr std::uint16_t FormatPcm = 1;
constexpr std::uint16_t FormatExtensible = 0xFFFE;
// The tail of the PCM sub-format GUID that follows its two-byte tag.
constexpr std::array<unsigned char, 14> PcmGuidTail{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
const std::string OnlyPcm = "this build reads PCM WAV recordings of 8 or 16 bits only";

} // namespace

PcmWaveReader::PcmWaveReader(const std::string& path) : m_path(path)
{
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec)
        fail(path, recordingOpenFailure(ec));
    if (!std::filesystem::exists(status))
        fail(path, "no such file");
    if (std::filesystem::is_directory(status))
        fail(path, "is a directory, not a recording");
    // Tested before the open, because opening a named pipe for reading can block until a writer
    // comes.
    if (!std::filesystem::is_regular_file(status))
        fail(path, "not a regular file");
    const std::uint64_t fileSize = std::filesystem::file_size(path, ec);
    if (ec)
        fail(path, "cannot be read (" + ec.message() + ")");

    // Cleared first so that a value left by an earlier call is not reported as the cause.
    errno = 0;
    m_file.open(path, std::ios::binary);
    if (!m_file)
        fail(path, errno != 0 ? recordingOpenFailure(std::error_code(errno, std::generic_category()))
                              : "cannot be opened");
    const auto readAt = [&](std::uint64_t at, unsigned char* out, std::size_t n) {
        // A short read leaves the stream failed, and a seek on a failed stream does nothing.
        m_file.clear();
        m_file.seekg(static_cast<std::streamoff>(at));
        m_file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
        return static_cast<std::size_t>(m_file.gcount()) == n;
    };

    std::array<unsigned char, 12> riff{};
    if (!readAt(0, riff.data(), riff.size()) || std::memcmp(riff.data(), "RIFF", 4) != 0
        || std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
        fail(path, "not a readable audio file (not RIFF WAVE)");

    // Walk the chunks; a data chunk cut short by the end of the file counts
    // with what is there, as a recorder that was stopped leaves it.
    bool haveFormat = false;
    bool haveData = false;
    std::uint32_t rate = 0;
    std::uint64_t dataBytes = 0;
    std::uint64_t at = 12;
    // Fewer than eight bytes left cannot hold a chunk header and end the walk without an error. It
    // goes on past the data, so the format may also follow it.
    while (at + 8 <= fileSize) {
        std::array<unsigned char, 8> head{};
        if (!readAt(at, head.data(), head.size()))
            fail(path, "read error");
        const std::uint32_t size = le32(head.data() + 4);
        const std::uint64_t body = at + 8;
        if (std::memcmp(head.data(), "fmt ", 4) == 0) {
            // The lower limit covers the plain fields read below, the upper one keeps a damaged
            // size from causing a huge allocation.
            if (size < 16 || size > 1024)
                fail(path, "not a readable audio file (a format chunk of " + std::to_string(size) + " bytes)");
            std::vector<unsigned char> fmt(size);
            if (!readAt(body, fmt.data(), fmt.size()))
                fail(path, "not a readable audio file (format chunk cut short)");
            std::uint16_t tag = le16(fmt.data());
            // The size test comes first: the sub-format fills bytes 24 to 39, and a shorter chunk
            // would be read past its end.
            if (tag == FormatExtensible
                && (size < 40 || le16(fmt.data() + 24) != FormatPcm
                    || std::memcmp(fmt.data() + 26, PcmGuidTail.data(), PcmGuidTail.size()) != 0))
                fail(path, "not PCM: " + OnlyPcm);
            if (tag == FormatExtensible)
                tag = FormatPcm;
            if (tag != FormatPcm)
                fail(path, "not PCM (format " + std::to_string(tag) + "): " + OnlyPcm);
            m_channels = le16(fmt.data() + 2);
            rate = le32(fmt.data() + 4);
            const std::uint16_t blockAlign = le16(fmt.data() + 12);
            m_bits = le16(fmt.data() + 14);
            if (m_bits != 8 && m_bits != 16)
                fail(path, std::to_string(m_bits) + "-bit samples: " + OnlyPcm);
            // This also keeps the frame size above zero, which the division for m_frames relies
            // on. 16-bit stereo must state 4.
            if (m_channels < 1 || blockAlign != m_channels * (m_bits / 8))
                fail(path, "not a readable audio file (channels and block size do not agree)");
            haveFormat = true;
        } else if (std::memcmp(head.data(), "data", 4) == 0 && !haveData) {
            m_dataStart = body;
            // The loop's condition keeps body within fileSize, so the difference cannot wrap. In a
            // file of 1000 bytes with body at 44, a stated size of 4000 counts as 956.
            dataBytes = std::min<std::uint64_t>(size, fileSize - body);
            haveData = true;
        }
        // Chunks are padded to an even size.
        at = body + size + (size & 1u);
    }
    if (!haveFormat)
        fail(path, "not a readable audio file (no format chunk)");
    if (!haveData)
        fail(path, "not a readable audio file (no data chunk)");
    if (rate != RecordingRate)
        fail(path, "recorded at " + std::to_string(rate)
                       + " Hz: this build reads 4096 Hz recordings only (it has no resampler)");
    // A partial last frame is dropped: 10 bytes of 16-bit stereo make two frames.
    m_frames = dataBytes / (std::uint64_t{m_channels} * (m_bits / 8));
    if (m_frames == 0)
        fail(path, "the recording holds no samples");
    rewind();
}

void PcmWaveReader::rewind()
{
    m_next = 0;
    m_file.clear();
    m_file.seekg(static_cast<std::streamoff>(m_dataStart));
    if (!m_file)
        fail(m_path, "cannot go back to the start");
}

std::size_t PcmWaveReader::read(std::int16_t* out, std::size_t count)
{
    const std::size_t frameBytes = std::size_t{m_channels} * (m_bits / 8);
    // Fewer than `count` come back only at the end, and 0 once nothing is left. With 70000 frames,
    // calls for 65536 return 65536, 4464 and 0.
    const std::size_t frames = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_frames - m_next));
    if (frames == 0)
        return 0;
    m_chunk.resize(frames * frameBytes);
    m_file.read(reinterpret_cast<char*>(m_chunk.data()), static_cast<std::streamsize>(m_chunk.size()));
    if (static_cast<std::size_t>(m_file.gcount()) != m_chunk.size())
        fail(m_path, "read error");
    for (std::size_t f = 0; f < frames; ++f) {
        const unsigned char* frame = m_chunk.data() + f * frameBytes;
        double sum = 0.0;
        for (std::size_t c = 0; c < m_channels; ++c) {
            // 8-bit samples are unsigned with silence at 128, 16-bit ones signed; both scale to -1
            // up to just under 1. Stereo 16384 and -8192 become 0.5 and -0.25, and their mean is
            // 0.125.
            sum += m_bits == 16 ? static_cast<std::int16_t>(le16(frame + 2 * c)) / 32768.0
                                : (frame[c] - 128) / 128.0;
        }
        out[f] = recordingSample(m_channels == 1 ? sum : sum / static_cast<double>(m_channels));
    }
    m_next += frames;
    return frames;
}

std::vector<std::int16_t> readPcmWave(const std::string& path)
{
    PcmWaveReader reader(path);
    std::vector<std::int16_t> samples;
    std::vector<std::int16_t> block(1 << 16);
    while (const std::size_t got = reader.read(block.data(), block.size()))
        samples.insert(samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
    return samples;
}

} // namespace korvelo
