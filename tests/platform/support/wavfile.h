/*
 * Writes a 44-byte header and then the samples, low byte first whatever the byte order of the
 * host, replacing a file already at the path.
 */
#pragma once
// Writes a mono 16-bit PCM WAV file, enough for a recording input in tests.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace korvelo::test {

inline bool writeWav16(const std::string& path, const std::vector<std::int16_t>& samples, std::uint32_t rate)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    auto u32 = [f](std::uint32_t v) {
        const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    auto u16 = [f](std::uint16_t v) {
        const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
        std::fwrite(b, 1, 2, f);
    };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // This size leaves out the 8 bytes of the RIFF tag and of the size itself, so 36 of the 44
    // header bytes count. Ten samples give 20 data bytes and 56 here.
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    // Bytes per second: one channel of 2-byte samples, so 48000 Hz gives 96000.
    u32(rate * 2);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(dataBytes);
    for (std::int16_t s : samples)
        u16(static_cast<std::uint16_t>(s));
    return std::fclose(f) == 0;
}

} // namespace korvelo::test
