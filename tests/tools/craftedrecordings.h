// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Recordings put together byte by byte, each making a claim a reader must
// not believe: more frames, a longer length or other fields than the data
// holds. The reader's table test and its benchmark read the same files.

#include "testfiles.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace korvelo::test {

// Bytes of a file put together field by field.
class Bytes {
public:
    Bytes& text(const char* s)
    {
        m_data.append(s, std::strlen(s));
        return *this;
    }
    Bytes& le(std::uint64_t v, int size)
    {
        for (int i = 0; i < size; ++i)
            m_data.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& be(std::uint64_t v, int size)
    {
        for (int i = size - 1; i >= 0; --i)
            m_data.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& zeros(std::size_t n)
    {
        m_data.append(n, '\0');
        return *this;
    }
    Bytes& raw(const std::string& s)
    {
        m_data += s;
        return *this;
    }
    const std::string& str() const { return m_data; }

private:
    std::string m_data;
};

// Writes bytes to the file `name` in dir; gives its path.
std::string saved(const TempDir& dir, const char* name, const std::string& bytes);

// A PCM WAV of a 16-bit tone with the header's fields as given: the data
// size may claim more than there is, and a chunk may come before the data.
std::string wav16(std::uint32_t rate, std::uint16_t channels, std::size_t frames,
                  std::optional<std::uint32_t> claimedDataBytes = std::nullopt,
                  const std::string& chunkBeforeData = {});

// The 42 bytes of a FLAC stream that is all header: one STREAMINFO block
// saying 44.1 kHz, mono, 16 bits and 2^36 - 1 frames, and no frame at all.
std::string flacClaimingFrames();

// An AIFF whose COMM chunk claims 2^32 - 1 frames over ten real ones.
std::string aiffClaimingFrames();

// An Ogg Vorbis file of 20 s whose last page claims to end at sample
// INT64_MAX, with its checksum made right (written through dir).
std::string oggClaimingLength(const TempDir& dir);

} // namespace korvelo::test
