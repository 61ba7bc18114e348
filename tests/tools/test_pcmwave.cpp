// SPDX-License-Identifier: GPL-3.0-or-later
// Our PCM WAV reader (the Windows build's) against the libsndfile reader
// (the Linux build's): the same samples for every file both read, and a
// clear refusal of what it does not read.

#include "platform/recording/pcmwave.h"
#include "platform/recording/recording.h"
#include "testfiles.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace korvelo {
namespace {

// Compares two readers of WAV recordings on the same files, and checks the exact error for files
// that one of them turns down. The first suite writes a generated signal through libsndfile, takes
// readRecording's samples as the truth, and holds readPcmWave and the block-wise PcmWaveReader to
// them sample for sample. The second suite builds one bad file per row, some through libsndfile
// and some byte by byte from a hand-made header, and expects the constructor to throw. A last test
// cuts a file off in the middle of a sample.
struct WaveCase {
    const char* name;
    int channels;
    int subtype;  // SF_FORMAT_PCM_16 or SF_FORMAT_PCM_U8
    int frames;
    friend void PrintTo(const WaveCase& c, std::ostream* os) { *os << c.name; }
};

// A tone with full-scale peaks, odd values and a different signal in each
// channel, so averaging and rounding halves are exercised.
std::vector<double> frames(const WaveCase& c)
{
    // Interleaved: the samples of one frame stand together, channel by channel.
    std::vector<double> out;
    for (int n = 0; n < c.frames; ++n) {
        for (int ch = 0; ch < c.channels; ++ch) {
            // The second term is a sawtooth of at most 0.03 either way, (0..10 - 5) / 5 * 0.03, so
            // with the 0.97 sine the sum stays within full scale.
            double v = 0.97 * std::sin(0.0123 * n * (ch + 1)) + 0.03 * ((n * 7 + ch * 3) % 11 - 5) / 5.0;
            // Frame 0 is included, so the one-frame case is a full-scale sample too. The first
            // value is 32767/32768; averaged with the other channel's -1.0 it gives -1/65536, half
            // a 16-bit step, which shows up any difference in rounding.
            if (n % 97 == 0)
                v = ch % 2 ? -1.0 : 0.999969482421875;
            out.push_back(v);
        }
    }
    return out;
}

class PcmWaveSameSamples : public ::testing::TestWithParam<WaveCase> {
protected:
    test::TempDir m_dir;
};

TEST_P(PcmWaveSameSamples, AsLibsndfileReadsThem)
{
    const WaveCase& c = GetParam();
    const std::string path = m_dir.file("case.wav");
    test::writeSamplesDouble(path, RecordingRate, c.channels, frames(c), SF_FORMAT_WAV | c.subtype);
    const std::vector<std::int16_t> expected = readRecording(path);
    // One value per frame whatever the channel count: the channels have been mixed down and no
    // resampling has changed the length.
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(c.frames));
    EXPECT_EQ(readPcmWave(path), expected);

    // Block by block, and again after going back to the start.
    PcmWaveReader reader(path);
    std::vector<std::int16_t> got;
    // No case's frame count is a multiple of 333, so each pass ends in a short block: 5000 frames
    // are 15 full blocks and 5 more.
    std::vector<std::int16_t> block(333);
    for (int pass = 0; pass < 2; ++pass) {
        got.clear();
        // A read of 0 marks the end. Only the first n values are appended, since the rest of the
        // block still holds the previous read's samples.
        while (const std::size_t n = reader.read(block.data(), block.size()))
            got.insert(got.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(got, expected) << "pass " << pass;
        // The second pass depends on this; without it the reader would still be at the end and
        // give nothing.
        reader.rewind();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PcmWaveSameSamples,
                         ::testing::Values(WaveCase{"Mono16", 1, SF_FORMAT_PCM_16, 5000},
                                           WaveCase{"Stereo16", 2, SF_FORMAT_PCM_16, 4097},
                                           WaveCase{"ThreeChannels16", 3, SF_FORMAT_PCM_16, 2048},
                                           WaveCase{"Mono8", 1, SF_FORMAT_PCM_U8, 3001},
                                           WaveCase{"Stereo8", 2, SF_FORMAT_PCM_U8, 2500},
                                           WaveCase{"OneFrame", 1, SF_FORMAT_PCM_16, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

// One bad file: `write` makes it at the given path, and `message` is the expected error without
// the path in front. A plain function pointer is enough because the lambdas in the table capture
// nothing.
struct Refusal {
    const char* name;
    void (*write)(const std::string& path);
    const char* message;
    friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
};

void writeBytes(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps bytes of value 10 as they are on Windows. The temporary stream closes at
    // the end of the statement, so the file is complete when the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A RIFF WAVE header for one fmt chunk and a data chunk of `dataBytes`.
std::string header(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                   std::uint32_t dataBytes)
{
    std::string h;
    // Low byte first, as RIFF wants: 4096 through put32 becomes 00 10 00 00.
    const auto put16 = [&](std::uint32_t v) { h += static_cast<char>(v & 0xFF); h += static_cast<char>(v >> 8 & 0xFF); };
    const auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    h += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data chunk's head make 36. The whole header is 44 bytes.
    put32(36 + dataBytes);
    h += "WAVEfmt ";
    put32(16);
    put16(tag);
    put16(channels);
    put32(rate);
    put32(rate * channels * bits / 8);
    put16(channels * bits / 8);
    put16(bits);
    h += "data";
    put32(dataBytes);
    return h;
}

// NoDataChunk keeps the first 36 bytes, which is exactly the RIFF head (12) and the complete fmt
// chunk (24), so the data chunk is the one thing it lacks. Missing writes nothing at all.
const Refusal Refusals[] = {
    {"AnotherRate", [](const std::string& p) { test::writeSamples16(p, 8000, 1, std::vector<std::int16_t>(100, 5)); },
     "recorded at 8000 Hz: this build reads 4096 Hz recordings only (it has no resampler)"},
    {"Float", [](const std::string& p) { test::writeSamplesDouble(p, 4096, 1, std::vector<double>(100, 0.5), SF_FORMAT_WAV | SF_FORMAT_FLOAT); },
     "not PCM (format 3): this build reads PCM WAV recordings of 8 or 16 bits only"},
    {"TwentyFourBits", [](const std::string& p) { test::writeSamplesDouble(p, 4096, 1, std::vector<double>(100, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_24); },
     "24-bit samples: this build reads PCM WAV recordings of 8 or 16 bits only"},
    {"NoSamples", [](const std::string& p) { writeBytes(p, header(1, 1, 4096, 16, 0)); },
     "the recording holds no samples"},
    {"NotRiff", [](const std::string& p) { test::writeText(p, "hello, this is text\n"); },
     "not a readable audio file (not RIFF WAVE)"},
    {"NoDataChunk", [](const std::string& p) { writeBytes(p, header(1, 1, 4096, 16, 0).substr(0, 36)); },
     "not a readable audio file (no data chunk)"},
    {"BlockSizeDisagrees", [](const std::string& p) {
         std::string h = header(1, 2, 4096, 16, 8) + std::string(8, '\0');
         // Offset 32 is the low byte of the block size: 12 bytes of RIFF head, 8 of chunk head,
         // then 12 of tag, channels, rate and byte rate. The correct value would be 4.
         h[32] = 3;  // block align 3 for two 16-bit channels
         writeBytes(p, h);
     },
     "not a readable audio file (channels and block size do not agree)"},
    {"Missing", [](const std::string&) {}, "no such file"},
};

class PcmWaveRefuses : public ::testing::TestWithParam<Refusal> {
protected:
    test::TempDir m_dir;
};

TEST_P(PcmWaveRefuses, WithOneLineNamingTheFile)
{
    const std::string path = m_dir.file("refused.wav");
    GetParam().write(path);
    try {
        PcmWaveReader reader(path);
        // Reached only if the constructor did not throw; an exception of another type is not
        // caught below and fails the test as well.
        FAIL() << "read without complaint";
    } catch (const RecordingError& e) {
        // The whole text is compared, so changing a message in the reader means changing it in the
        // table.
        EXPECT_EQ(std::string(e.what()), path + ": " + GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PcmWaveRefuses, ::testing::ValuesIn(Refusals),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(PcmWaveCutShort, ADataChunkCutByTheEndOfTheFileGivesWhatIsThere)
{
    test::TempDir dir;
    const std::string path = dir.file("cut.wav");
    // Claims 100 samples, holds 3 and half of a fourth.
    writeBytes(path, header(1, 1, 4096, 16, 200) + std::string("\x01\x00\xff\xff\x00\x80\x07", 7));
    // Little-endian pairs: 01 00 is 1, ff ff is -1, 00 80 is -32768, and the lone 07 is dropped.
    // The string above is given its length, 7, because it contains zero bytes that would otherwise
    // end it early.
    EXPECT_EQ(readPcmWave(path), (std::vector<std::int16_t>{1, -1, -32768}));
}

} // namespace
} // namespace korvelo
