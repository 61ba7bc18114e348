// SPDX-License-Identifier: GPL-3.0-or-later
#include "craftedrecordings.h"

#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace korvelo::test {

// The path is good only while dir lives, as its destructor removes the folder.
std::string saved(const TempDir& dir, const char* name, const std::string& bytes)
{
    const auto path = dir.file(name);
    test::writeText(path, bytes);
    return path;
}

namespace {

// 16-bit samples of a tone that changes every frame, so no decoder can
// take the data for silence.
std::string tone16(std::size_t values)
{
    Bytes b;
    // Runs from -1000 up in steps of 37 and wraps below 1000: value 54 is 998, value 55 is -965.
    for (std::size_t i = 0; i < values; ++i)
        b.le(static_cast<std::uint16_t>(static_cast<std::int16_t>((i * 37) % 2000) - 1000), 2);
    return b.str();
}

} // namespace

// claimedDataBytes changes only the data chunk's size field; the RIFF size still counts the bytes
// really there. chunkBeforeData goes in as it is, so it must bring its own id and size.
std::string wav16(std::uint32_t rate, std::uint16_t channels, std::size_t frames,
                  std::optional<std::uint32_t> claimedDataBytes, const std::string& chunkBeforeData)
{
    const std::string data = tone16(frames * channels);
    Bytes fmt;
    fmt.le(1, 2).le(channels, 2).le(rate, 4).le(std::uint64_t{rate} * channels * 2 & 0xFFFFFFFF, 4)
        .le(channels * 2u, 2).le(16, 2);
    Bytes body;
    body.text("WAVE").text("fmt ").le(16, 4).raw(fmt.str()).raw(chunkBeforeData).text("data")
        .le(claimedDataBytes.value_or(static_cast<std::uint32_t>(data.size())), 4).raw(data);
    return Bytes().text("RIFF").le(body.str().size(), 4).raw(body.str()).str();
}

std::string flacClaimingFrames()
{
    // From the top bit down: 20 bits of rate, 3 of channels less one, 5 of bits per sample less
    // one, 36 of frame count. Hence 0 means mono and 15 means 16 bits.
    const std::uint64_t packed = (std::uint64_t{44100} << 44) | (std::uint64_t{0} << 41)
                                 | (std::uint64_t{15} << 36) | ((std::uint64_t{1} << 36) - 1);
    return Bytes().text("fLaC").be(0x80000022, 4).be(4096, 2).be(4096, 2).zeros(6).be(packed, 8)
        .zeros(16).str();
}

std::string aiffClaimingFrames()
{
    Bytes comm;
    // The rate is an 80-bit float: exponent 0x400E less the bias 16383 is 15, and 0xAC44 (44100)
    // leads the mantissa, whose other 6 bytes are zero.
    comm.be(1, 2).be(0xFFFFFFFF, 4).be(16, 2).be(0x400EAC44, 4).zeros(6);  // 44100 Hz
    std::string samples;
    for (int i = 0; i < 10; ++i)
        samples += Bytes().be(static_cast<std::uint16_t>(i * 1000), 2).str();
    Bytes body;
    // The SSND size covers the two 4-byte zero fields as well as the samples: 8 + 20 = 28.
    body.text("AIFF").text("COMM").be(18, 4).raw(comm.str()).text("SSND")
        .be(8 + samples.size(), 4).be(0, 4).be(0, 4).raw(samples);
    return Bytes().text("FORM").be(body.str().size(), 4).raw(body.str()).str();
}

namespace {

// Works from the high bit down, starting at zero with no final inversion. The page's own checksum
// field must be zero when this is called.
std::uint32_t oggCrc(const std::string& page)
{
    std::uint32_t crc = 0;
    for (const char c : page) {
        // Through unsigned char, or a byte above 0x7F would sign-extend and flip the higher bits
        // too.
        crc ^= static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

} // namespace

std::string oggClaimingLength(const TempDir& dir)
{
    const auto path = dir.file("real.ogg");
    std::vector<double> frames;
    for (int n = 0; n < 20 * 8000; ++n)
        frames.push_back(0.4 * std::sin(2.0 * std::numbers::pi * 110.0 * n / 8000.0)
                         * std::exp(-(n % 16000) / 8000.0));
    test::writeSamplesDouble(path, 8000, 1, frames, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto last = bytes.rfind("OggS");
    if (last == std::string::npos || last + 27 > bytes.size())
        throw std::runtime_error("no Ogg page written");
    const auto segments = static_cast<unsigned char>(bytes[last + 26]);
    // A page is 27 fixed bytes, a table of segment lengths, then the segments: two of 255 and 40
    // bytes make 27 + 2 + 295 = 324.
    std::size_t size = 27 + segments;
    for (std::size_t i = 0; i < segments; ++i)
        size += static_cast<unsigned char>(bytes[last + 27 + i]);
    std::string page = bytes.substr(last, size);
    page.replace(6, 8, Bytes().le(0x7FFFFFFFFFFFFFFFull, 8).str());
    // The old checksum is cleared first, since the new one is computed over the page with this
    // field zero and the new end position already in place.
    page.replace(22, 4, std::string(4, '\0'));
    page.replace(22, 4, Bytes().le(oggCrc(page), 4).str());
    bytes.replace(last, size, page);
    return bytes;
}

} // namespace korvelo::test
