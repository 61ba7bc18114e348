// The recording reader: exact pass-through at the tuner's rate, channel
// averaging, resampling, the 16-bit scale, and the errors naming the file.

#include "platform/recording/recording.h"
#include "testfiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sndfile.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace korvelo {
namespace {

using test::TempDir;

std::vector<std::int16_t> rampAndExtremes()
{
    std::vector<std::int16_t> s{-32768, -32767, -1, 0, 1, 32766, 32767};
    for (int n = 0; n < 3000; ++n)
        s.push_back(static_cast<std::int16_t>(std::lround(
            12000.0 * std::sin(2.0 * std::numbers::pi * 82.41 * n / 4096.0) + (n % 7) - 3)));
    return s;
}

struct LosslessCase {
    const char* name;
    const char* file;
    int format;
    friend void PrintTo(const LosslessCase& c, std::ostream* os) { *os << c.name; }
};

class LosslessPassThrough : public ::testing::TestWithParam<LosslessCase> {};

TEST_P(LosslessPassThrough, SamplesAt4096HzComeBackUnchanged)
{
    TempDir dir;
    const auto path = dir.file(GetParam().file);
    const auto samples = rampAndExtremes();
    test::writeSamples16(path, RecordingRate, 1, samples, GetParam().format);
    EXPECT_EQ(readRecording(path), samples);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LosslessPassThrough,
    ::testing::Values(LosslessCase{"Wav16", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                      LosslessCase{"Flac16", "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                      LosslessCase{"Wav24", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                      LosslessCase{"Aiff16", "a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Float samples show the scale: x 32768, nearest with halves to even, clipped.
TEST(RecordingScale, FloatSamplesAreScaledRoundedAndClipped)
{
    struct Row {
        double in;
        std::int16_t out;
    };
    const Row rows[] = {
        {0.0, 0},           {0.25, 8192},        {-0.25, -8192},
        {0.5 / 32768, 0},   {1.5 / 32768, 2},    {2.5 / 32768, 2},
        {-1.5 / 32768, -2}, {-2.5 / 32768, -2},  {32767.0 / 32768, 32767},
        {1.0, 32767},       {1.7, 32767},        {-1.0, -32768},
        {-3.0, -32768},     {0.4 / 32768, 0},    {0.6 / 32768, 1},
    };
    std::vector<double> in;
    for (const auto& r : rows)
        in.push_back(r.in);

    TempDir dir;
    const auto path = dir.file("scale.wav");
    test::writeSamplesDouble(path, RecordingRate, 1, in, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
    const auto got = readRecording(path);
    ASSERT_EQ(got.size(), std::size(rows));
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], rows[i].out) << "input " << rows[i].in * 32768 << "/32768";
}

// At 4096 Hz nothing is resampled, so the average of the channels is exact.
TEST(RecordingChannels, ChannelsAreAveragedToMono)
{
    struct Row {
        int channels;
        std::vector<std::int16_t> frame;
        std::int16_t mono;
    };
    const Row rows[] = {
        {2, {100, 300}, 200},
        {2, {1000, -1000}, 0},
        {2, {-32768, 32767}, 0},     // -0.5 rounds to even
        {2, {3, 4}, 4},              // 3.5 rounds to even
        {2, {-32768, -32768}, -32768},
        {3, {1, 2, 4}, 2},
        {3, {30000, 30000, 30000}, 30000},
        {4, {100, 200, 300, 401}, 250},
        {6, {-6, -6, -6, -6, -6, 0}, -5},
    };
    for (const auto& row : rows) {
        TempDir dir;
        const auto path = dir.file("multi.wav");
        std::vector<std::int16_t> frames;
        for (int n = 0; n < 10; ++n)
            frames.insert(frames.end(), row.frame.begin(), row.frame.end());
        test::writeSamples16(path, RecordingRate, row.channels, frames);
        const auto got = readRecording(path);
        EXPECT_EQ(got, std::vector<std::int16_t>(10, row.mono))
            << row.channels << " channels, first value " << row.frame.front();
    }
}

struct ResampleCase {
    const char* name;
    int rate;
    std::vector<double> channelGains;  // each channel is gain x the tone
    double expectedGain;               // of the mono result
    friend void PrintTo(const ResampleCase& c, std::ostream* os) { *os << c.name; }
};

class Resampling : public ::testing::TestWithParam<ResampleCase> {};

TEST_P(Resampling, ToneArrivesAt4096HzWithTheChannelsAveraged)
{
    const auto& c = GetParam();
    constexpr double ToneHz = 110.0;
    constexpr double Seconds = 1.5;
    const auto channels = static_cast<int>(c.channelGains.size());
    const auto inFrames = static_cast<std::size_t>(Seconds * c.rate);
    std::vector<double> frames;
    for (std::size_t n = 0; n < inFrames; ++n) {
        const double tone = std::sin(2.0 * std::numbers::pi * ToneHz * static_cast<double>(n) / c.rate);
        for (const double g : c.channelGains)
            frames.push_back(g * tone);
    }
    TempDir dir;
    const auto path = dir.file("tone.wav");
    test::writeSamplesDouble(path, c.rate, channels, frames, SF_FORMAT_WAV | SF_FORMAT_FLOAT);

    const auto got = readRecording(path);
    const auto expectedLength = static_cast<std::size_t>(Seconds * RecordingRate);
    ASSERT_NEAR(static_cast<double>(got.size()), static_cast<double>(expectedLength), 1.0);

    // Away from the ends (where the filter has no history), sample n of the
    // result is the tone at time n / 4096 s, on the 16-bit scale.
    double worst = 0.0;
    for (std::size_t n = 200; n + 200 < got.size(); ++n) {
        const double want = c.expectedGain * 32768.0
                            * std::sin(2.0 * std::numbers::pi * ToneHz * static_cast<double>(n) / RecordingRate);
        worst = std::max(worst, std::abs(got[n] - want));
    }
    EXPECT_LT(worst, 4.0) << "largest deviation from the ideal tone, in 16-bit steps";
}

INSTANTIATE_TEST_SUITE_P(
    Rates, Resampling,
    ::testing::Values(ResampleCase{"Mono8000", 8000, {0.5}, 0.5},
                      ResampleCase{"Mono22050", 22050, {0.5}, 0.5},
                      ResampleCase{"Stereo44100", 44100, {0.6, 0.2}, 0.4},
                      ResampleCase{"StereoOpposite44100", 44100, {0.5, -0.5}, 0.0},
                      ResampleCase{"Stereo48000", 48000, {0.9, -0.1}, 0.4},
                      ResampleCase{"Three96000", 96000, {0.3, 0.3, 0.6}, 0.4},
                      ResampleCase{"Mono2048", 2048, {0.5}, 0.5}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct ErrorCase {
    const char* name;
    std::function<std::string(const TempDir&)> make;  // gives the path to read
    const char* reason;
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

class RecordingErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RecordingErrors, ThrowOneLineNamingTheFile)
{
    TempDir dir;
    const std::string path = GetParam().make(dir);
    // Caught as callers catch it, by the standard base class.
    try {
        readRecording(path);
        FAIL() << "no error for " << path;
    } catch (const std::runtime_error& e) {
        EXPECT_NE(dynamic_cast<const RecordingError*>(&e), nullptr) << "not a RecordingError: " << e.what();
        const std::string message = e.what();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RecordingErrors,
    ::testing::Values(
        ErrorCase{"Missing", [](const TempDir& d) { return d.file("absent.wav"); }, "no such file"},
        ErrorCase{"Text",
                  [](const TempDir& d) {
                      const auto p = d.file("notes.wav");
                      test::writeText(p, "E A D G B E\nthese are not samples\n");
                      return p;
                  },
                  "not a readable audio file"},
        ErrorCase{"EmptyFile",
                  [](const TempDir& d) {
                      const auto p = d.file("empty.flac");
                      test::writeText(p, "");
                      return p;
                  },
                  "not a readable audio file"},
        ErrorCase{"NoFrames",
                  [](const TempDir& d) {
                      const auto p = d.file("silent.wav");
                      test::writeSamples16(p, 44100, 2, {});
                      return p;
                  },
                  "no samples"},
        ErrorCase{"NoFramesAt4096",
                  [](const TempDir& d) {
                      const auto p = d.file("silent4096.wav");
                      test::writeSamples16(p, RecordingRate, 1, {});
                      return p;
                  },
                  "no samples"},
        ErrorCase{"Folder",
                  [](const TempDir& d) {
                      const auto p = d.file("sub.wav");
                      std::filesystem::create_directory(p);
                      return p;
                  },
                  "is a directory"},
        ErrorCase{"Pipe",
                  [](const TempDir& d) {
                      const auto p = d.file("pipe.wav");
                      if (mkfifo(p.c_str(), 0600) != 0)
                          throw std::runtime_error("mkfifo failed");
                      return p;
                  },
                  "not a regular file"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
} // namespace korvelo
