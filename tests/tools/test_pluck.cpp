// The plucked-string generator: its pitch is exact, its layout in time is as
// asked, and bad options are refused.

#include "core/fftunit.h"
#include "pitch.h"
#include "tools/pluck/pluck.h"
#include "platform/recording/recording.h"
#include "subprocess.h"
#include "testfiles.h"
#include "core/tunings.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>

namespace korvelo {
namespace {

using test::cents;
using test::phaseFrequency;
using test::runProcess;
using test::TempDir;

struct SoundFile {
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<double> frames;  // interleaved

    std::vector<double> channel(int c) const
    {
        std::vector<double> out;
        for (std::size_t i = static_cast<std::size_t>(c); i < frames.size();
             i += static_cast<std::size_t>(channels))
            out.push_back(frames[i]);
        return out;
    }
};

SoundFile readSoundFile(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    SoundFile s;
    s.rate = info.samplerate;
    s.channels = info.channels;
    s.format = info.format;
    s.frames.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_double(file, s.frames.data(), info.frames);
    sf_close(file);
    return s;
}

struct PitchCase {
    double freq;
    int rate;
    friend void PrintTo(const PitchCase& c, std::ostream* os)
    {
        *os << c.freq << " Hz at " << c.rate << " Hz";
    }
};

class PluckPitch : public ::testing::TestWithParam<PitchCase> {};

// The model itself, before any quantisation to a file.
TEST_P(PluckPitch, FundamentalIsExactlyTheAskedFrequency)
{
    PluckParams params;
    params.rate = GetParam().rate;
    params.seconds = 2.5;
    const double f = GetParam().freq;
    const auto x = synthesizePluck(params, f);
    ASSERT_EQ(x.size(), static_cast<std::size_t>(2.5 * params.rate));
    const double measured = phaseFrequency(x, params.rate, f, 0.1, 1.0, 0.5);
    EXPECT_NEAR(cents(measured, f), 0.0, 0.01) << "measured " << measured << " Hz";
}

// The measurement sees a detuning of a tenth of a cent, so the check above
// would catch a generator that misses by that much.
TEST_P(PluckPitch, MeasurementResolvesATenthOfACent)
{
    PluckParams params;
    params.rate = GetParam().rate;
    params.seconds = 2.5;
    const double f = GetParam().freq;
    const double detuned = f * std::exp2(0.1 / 1200.0);
    const auto x = synthesizePluck(params, detuned);
    const double measured = phaseFrequency(x, params.rate, f, 0.1, 1.0, 0.5);
    EXPECT_NEAR(cents(measured, f), 0.1, 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, PluckPitch,
    ::testing::Values(PitchCase{82.41, 44100}, PitchCase{110.0, 44100}, PitchCase{146.83, 44100},
                      PitchCase{196.0, 48000}, PitchCase{246.94, 44100}, PitchCase{329.63, 44100},
                      PitchCase{61.74, 44100}, PitchCase{82.41, 4096}, PitchCase{329.63, 4096},
                      PitchCase{440.0, 8000}, PitchCase{1000.3, 96000}));

std::string pluckProgram()
{
    return KORVELO_PLUCK_PATH;
}

// The program's file: 16-bit samples at the asked rate, every channel the
// same, the plucks where the options put them, each at its frequency.
TEST(PluckProgram, FileLayoutAndPitchOfEachPluck)
{
    struct Row {
        std::vector<std::string> args;
        int rate, channels;
        double silenceBefore, seconds, gap;
        std::vector<double> pluckFreqs;  // in order in the file
    };
    const Row rows[] = {
        {{"--freq", "82.41"}, 44100, 1, 0.0, 2.0, 0.5, {82.41}},
        {{"--freq", "110", "--rate", "4096", "--seconds", "1.5"}, 4096, 1, 0.0, 1.5, 0.5, {110.0}},
        {{"--freq", "146.83", "--channels", "2", "--silence-before", "0.25"},
         44100, 2, 0.25, 2.0, 0.5, {146.83}},
        {{"--freq", "82.41,110,146.83", "--seconds", "1.5", "--gap", "0.3", "--rate", "48000"},
         48000, 1, 0.0, 1.5, 0.3, {82.41, 110.0, 146.83}},
        {{"--freq", "196,246.94", "--plucks", "3", "--seconds", "1.5", "--gap", "0"},
         22050, 1, 0.0, 1.5, 0.0, {196.0, 246.94, 196.0}},
    };
    for (const auto& row : rows) {
        TempDir dir;
        const auto path = dir.file("pluck.wav");
        auto args = row.args;
        if (row.rate == 22050) {
            args.push_back("--rate");
            args.push_back("22050");
        }
        args.push_back(path);
        const auto run = runProcess(pluckProgram(), args);
        ASSERT_EQ(run.exitCode, 0) << run.err;

        const auto file = readSoundFile(path);
        EXPECT_EQ(file.rate, row.rate);
        ASSERT_EQ(file.channels, row.channels);
        EXPECT_EQ(file.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        const auto n = row.pluckFreqs.size();
        const double total = row.silenceBefore + static_cast<double>(n) * row.seconds
                             + static_cast<double>(n - 1) * row.gap;
        EXPECT_EQ(file.frames.size() / static_cast<std::size_t>(row.channels),
                  static_cast<std::size_t>(std::llround(total * row.rate)));

        const auto mono = file.channel(0);
        for (int c = 1; c < row.channels; ++c)
            EXPECT_EQ(file.channel(c), mono) << "channel " << c;

        // Nothing before the first pluck.
        const auto before = static_cast<std::size_t>(row.silenceBefore * row.rate);
        for (std::size_t i = 0; i < before; ++i)
            ASSERT_EQ(mono[i], 0.0) << "sample " << i << " before the first pluck";

        double peak = 0.0;
        for (const double v : mono)
            peak = std::max(peak, std::abs(v));
        EXPECT_NEAR(peak, 0.5, 0.001) << "default amplitude";

        for (std::size_t p = 0; p < n; ++p) {
            const double start = row.silenceBefore + static_cast<double>(p) * (row.seconds + row.gap);
            const auto first = static_cast<std::size_t>(std::llround(start * row.rate));
            const auto length = static_cast<std::size_t>(std::llround(row.seconds * row.rate));
            std::vector<double> pluck(mono.begin() + static_cast<std::ptrdiff_t>(first),
                                      mono.begin() + static_cast<std::ptrdiff_t>(first + length));
            const double f = row.pluckFreqs[p];
            const double measured = phaseFrequency(pluck, row.rate, f, 0.05, 0.8, 0.5);
            EXPECT_NEAR(cents(measured, f), 0.0, 0.1) << "pluck " << p << " of " << row.args[1];
        }
    }
}

// The tuner's own analysis of a pluck written by the program, on the block
// the cycle would record (after one 128-sample listening block). The
// centroid over a 2048-sample block has a bias of its own of up to about
// 1.5 cents on these strings, so the check is 2 cents around the detuning;
// the exactness of the pitch itself is checked above to 0.01 cent.
TEST(PluckProgram, CoreAnalysisReadsThePluckedPitch)
{
    struct Row {
        std::int32_t string;
        int rate;
        double detuneCents;
    };
    std::vector<Row> rows;
    for (std::int32_t s = 1; s <= StringCount; ++s) {
        rows.push_back({s, 4096, 0.0});
        rows.push_back({s, 44100, 0.0});
    }
    rows.push_back({1, 44100, 5.0});
    rows.push_back({2, 48000, -5.0});
    rows.push_back({3, 4096, 20.0});
    rows.push_back({6, 4096, -40.0});
    for (const auto& row : rows) {
        TempDir dir;
        const auto path = dir.file("string.wav");
        const double reference = TuningFreqs(1, row.string);
        const double freq = reference * std::exp2(row.detuneCents / 1200.0);
        const auto run = runProcess(pluckProgram(), {"--freq", std::to_string(freq), "--rate",
                                                     std::to_string(row.rate), "--seconds", "1",
                                                     path});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto samples = readRecording(path);
        ASSERT_GE(samples.size(), 128u + 2048u);

        FFTUnit::Re.fill(32768.0f);
        FFTUnit::Im.fill(0.0f);
        for (std::int32_t i = 0; i < 2048; ++i)
            FFTUnit::Re[i] = static_cast<float>(samples[static_cast<std::size_t>(128 + i)] + 32768);
        FFTUnit::FFT();
        FFTUnit::TargetFreq = TuningFreqs(1, row.string);
        const auto estimate = FFTUnit::FindFrequency();
        ASSERT_TRUE(estimate);
        const double measured = static_cast<double>(toSingle(*estimate));
        EXPECT_NEAR(cents(measured, reference), row.detuneCents, 2.0)
            << "string " << row.string << " at " << row.rate << " Hz, measured " << measured;
    }
}

TEST(PluckProgram, AmplitudeSetsThePeak)
{
    for (const double amplitude : {0.05, 0.3, 0.9}) {
        TempDir dir;
        const auto path = dir.file("a.wav");
        const auto run = runProcess(pluckProgram(),
                                    {"--amplitude", std::to_string(amplitude), "--seconds", "0.5", path});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        double peak = 0.0;
        for (const double v : readSoundFile(path).frames)
            peak = std::max(peak, std::abs(v));
        EXPECT_NEAR(peak, amplitude, 1.5 / 32768);
    }
}

TEST(PluckProgram, FormatFollowsTheFileName)
{
    struct Row {
        const char* name;
        int major;
    };
    for (const Row row : {Row{"p.flac", SF_FORMAT_FLAC}, Row{"p.ogg", SF_FORMAT_OGG},
                          Row{"p.WAV", SF_FORMAT_WAV}}) {
        TempDir dir;
        const auto path = dir.file(row.name);
        const auto run = runProcess(pluckProgram(), {"--seconds", "0.5", path});
        ASSERT_EQ(run.exitCode, 0) << row.name << ": " << run.err;
        EXPECT_EQ(readSoundFile(path).format & SF_FORMAT_TYPEMASK, row.major) << row.name;
    }
}

TEST(PluckProgram, BadOptionsAreRefusedNamingTheOption)
{
    struct Row {
        std::vector<std::string> args;
        const char* named;
        int status;
    };
    const Row rows[] = {
        {{"--freq", "abc", "OUT"}, "--freq", 2},
        {{"--freq", "0", "OUT"}, "--freq", 2},
        {{"--freq", "82.41,", "OUT"}, "--freq", 2},
        {{"--freq", "3000", "--rate", "4096", "OUT"}, "--freq", 2},
        {{"--rate", "44.1k", "OUT"}, "--rate", 2},
        {{"--channels", "0", "OUT"}, "--channels", 2},
        {{"--seconds", "-1", "OUT"}, "--seconds", 2},
        {{"--amplitude", "1.5", "OUT"}, "--amplitude", 2},
        {{"--gap", "nan", "OUT"}, "--gap", 2},
        {{"--plucks", "2.5", "OUT"}, "--plucks", 2},
        {{"--loud", "OUT"}, "--loud", 2},
        {{"--freq"}, "--freq", 2},
        {{}, "FILE", 2},
        {{"OUT", "OTHER"}, "FILE", 2},
        {{"OUT.mp9"}, "out.mp9", 2},
    };
    for (const auto& row : rows) {
        TempDir dir;
        std::vector<std::string> args;
        for (const auto& a : row.args)
            args.push_back(a == "OUT" ? dir.file("out.wav") : a == "OTHER" ? dir.file("b.wav")
                           : a == "OUT.mp9" ? dir.file("out.mp9") : a);
        const auto run = runProcess(pluckProgram(), args);
        EXPECT_EQ(run.exitCode, row.status) << row.named;
        EXPECT_NE(run.err.find(row.named), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav"))) << row.named;
    }
}

TEST(PluckProgram, HelpAndVersion)
{
    const auto help = runProcess(pluckProgram(), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--freq", "--rate", "--channels", "--seconds", "--plucks", "--gap",
                               "--amplitude", "--silence-before"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const auto version = runProcess(pluckProgram(), {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "korvelo-pluck " KORVELO_VERSION "\n");
}

} // namespace
} // namespace korvelo
