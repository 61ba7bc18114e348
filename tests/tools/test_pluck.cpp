// SPDX-License-Identifier: GPL-3.0-or-later
// The plucked-string generator: its pitch is exact, its layout in time is as
// asked, and bad options are refused.

#include "core/classic/fftunit.h"
#include "pitch.h"
#include "tools/pluck/pluck.h"
#include "platform/recording/recording.h"
#include "tests/support/process.h"
#include "testfiles.h"
#include "core/classic/tunings.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>

namespace korvelo {
namespace {

using test::cents;
using test::phaseFrequency;
using test::runProcess;
using test::TempDir;

// Checks the plucked-string generator at two levels: the model, by calling synthesizePluck in this
// process with a PluckParams, and the command-line program, by running it and reading back the
// file it wrote. Pitch is judged in cents with phaseFrequency, partials by demodulating at their
// own frequency, and noise by subtracting a clean pluck from a noisy one. The program tests write
// into a temporary directory made for the row or the test, so a file that exists afterwards came
// from that run. One test passes the program's output on to the tuner's own FFT analysis, and the
// last one holds the file against the model sample by sample.
struct SoundFile {
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<double> frames;  // interleaved

    // Picks one channel out by stepping a whole frame at a time: channel 1 of a stereo file is
    // samples 1, 3, 5 and so on.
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
    // With no handle to ask, sf_strerror(nullptr) gives the reason of the last failed open.
    if (!file)
        throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    SoundFile s;
    s.rate = info.samplerate;
    s.channels = info.channels;
    s.format = info.format;
    // sf_readf_double counts frames, not samples, so the buffer must hold frames times channels.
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
    // The length follows from the parameters alone: 2.5 s at 4096 Hz is 10240 samples.
    ASSERT_EQ(x.size(), static_cast<std::size_t>(2.5 * params.rate));
    const double measured = phaseFrequency(x, params.rate, f, 0.1, 1.0, 0.5);
    // At 82.41 Hz a hundredth of a cent is about 0.0005 Hz.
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
    // The measurement is given f, not the detuned frequency, so the tenth of a cent has to come
    // out of the samples.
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
    // The first row gives only a frequency, so its other numbers pin the program's defaults: 44100
    // Hz, one channel, 2 s a pluck and a gap of 0.5 s. The last row asks for 3 plucks of 2
    // frequencies, so the list starts again from its beginning.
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
        // The last row's args leave the rate out; it is added here.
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
        // A gap stands between plucks and not after the last: 3 plucks of 1.5 s with 2 gaps of 0.3
        // s are 5.1 s, or 244800 frames at 48000 Hz.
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

        // The peak is taken over the whole file, as no row sets an amplitude of its own.
        double peak = 0.0;
        for (const double v : mono)
            peak = std::max(peak, std::abs(v));
        EXPECT_NEAR(peak, 0.5, 0.001) << "default amplitude";

        for (std::size_t p = 0; p < n; ++p) {
            // Each pluck begins one length and one gap after the one before: in the 48000 Hz row
            // the second starts at 1.8 s, frame 86400.
            const double start = row.silenceBefore + static_cast<double>(p) * (row.seconds + row.gap);
            const auto first = static_cast<std::size_t>(std::llround(start * row.rate));
            const auto length = static_cast<std::size_t>(std::llround(row.seconds * row.rate));
            std::vector<double> pluck(mono.begin() + static_cast<std::ptrdiff_t>(first),
                                      mono.begin() + static_cast<std::ptrdiff_t>(first + length));
            const double f = row.pluckFreqs[p];
            const double measured = phaseFrequency(pluck, row.rate, f, 0.05, 0.8, 0.5);
            // Ten times the tolerance of the model's test, as these samples have been rounded to
            // 16 bits.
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
        // Each string is tried at two file rates; readRecording has to bring both to the rate the
        // analysis expects.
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
        // The loop below reads samples 128 to 2175, so fewer than 2176 would run past the end.
        ASSERT_GE(samples.size(), 128u + 2048u);

        const auto fft = FFTUnit::create();
        // 32768 is the level of silence here: the loop adds the same offset, which moves 16-bit
        // samples from -32768..32767 to 0..65535.
        fft->Re.fill(32768.0f);
        fft->Im.fill(0.0f);
        for (std::int32_t i = 0; i < 2048; ++i)
            fft->Re[i] = static_cast<float>(samples[static_cast<std::size_t>(128 + i)] + 32768);
        fft->FFT();
        // The target is the string's nominal frequency, not the one played, so the detuning in the
        // last four rows is found by the analysis and not handed to it. It must be set before
        // FindFrequency.
        fft->TargetFreq = TuningFreqs(1, row.string);
        const auto estimate = fft->FindFrequency();
        ASSERT_TRUE(estimate);
        const double measured = static_cast<double>(toSingle(*estimate));
        EXPECT_NEAR(cents(measured, reference), row.detuneCents, 2.0)
            << "string " << row.string << " at " << row.rate << " Hz, measured " << measured;
    }
}

TEST(PluckProgram, AmplitudeSetsThePeak)
{
    // One run per level, each in a directory of its own.
    for (const double amplitude : {0.05, 0.3, 0.9}) {
        TempDir dir;
        const auto path = dir.file("a.wav");
        const auto run = runProcess(pluckProgram(),
                                    {"--amplitude", std::to_string(amplitude), "--seconds", "0.5", path});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        double peak = 0.0;
        for (const double v : readSoundFile(path).frames)
            peak = std::max(peak, std::abs(v));
        // One and a half steps of a 16-bit sample.
        EXPECT_NEAR(peak, amplitude, 1.5 / 32768);
    }
}

TEST(PluckProgram, FormatFollowsTheFileName)
{
    struct Row {
        const char* name;
        int major;
    };
    // The upper-case name checks that the ending is recognised whatever its case.
    for (const Row row : {Row{"p.flac", SF_FORMAT_FLAC}, Row{"p.ogg", SF_FORMAT_OGG},
                          Row{"p.WAV", SF_FORMAT_WAV}}) {
        TempDir dir;
        const auto path = dir.file(row.name);
        const auto run = runProcess(pluckProgram(), {"--seconds", "0.5", path});
        ASSERT_EQ(run.exitCode, 0) << row.name << ": " << run.err;
        // The mask drops the sample encoding, which differs between these formats, and leaves the
        // container type.
        EXPECT_EQ(readSoundFile(path).format & SF_FORMAT_TYPEMASK, row.major) << row.name;
    }
}

TEST(PluckProgram, BadOptionsAreRefusedNamingTheOption)
{
    // `named` is the text that standard error must contain, so that the user learns which option
    // was wrong.
    struct Row {
        std::vector<std::string> args;
        const char* named;
        int status;
    };
    // OUT, OTHER and OUT.mp9 are placeholders that the loop turns into paths in the temporary
    // directory. 3000 Hz is refused at a rate of 4096 because it lies above half the rate, 2048
    // Hz. The last three rows have options that are fine one by one; it is their product that is
    // too large, for example 600 s * 384000 Hz = 230400000 samples of silence.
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
        {{"--harmonics", "0,0", "OUT"}, "--harmonics", 2},
        {{"--harmonics", "1,-0.5", "OUT"}, "--harmonics", 2},
        {{"--harmonics", "1,", "OUT"}, "--harmonics", 2},
        {{"--inharmonicity", "-1e-4", "OUT"}, "--inharmonicity", 2},
        {{"--inharmonicity", "0.5", "OUT"}, "--inharmonicity", 2},
        {{"--snr", "inf", "OUT"}, "--snr", 2},
        {{"--snr", "loud", "OUT"}, "--snr", 2},
        {{"--snr", "-60", "OUT"}, "--snr", 2},
        {{"--seed", "-1", "OUT"}, "--seed", 2},
        {{"--clip", "0", "OUT"}, "--clip", 2},
        {{"--clip", "1.5", "OUT"}, "--clip", 2},
        // Tiny but positive: the count of partials up to the highest would
        // not fit any integer.
        {{"--freq", "5e-324", "OUT"}, "--freq", 2},
        {{"--freq", "9.99", "OUT"}, "--freq", 2},
        // Hundreds of gigabytes, and a few: refused before anything is made.
        {{"--plucks", "1000", "--seconds", "600", "--gap", "600", "OUT"}, "samples", 2},
        {{"--rate", "384000", "--channels", "8", "--seconds", "600", "OUT"}, "samples", 2},
        {{"--silence-before", "600", "--rate", "384000", "OUT"}, "samples", 2},
    };
    for (const auto& row : rows) {
        TempDir dir;
        std::vector<std::string> args;
        for (const auto& a : row.args)
            args.push_back(a == "OUT" ? dir.file("out.wav") : a == "OTHER" ? dir.file("b.wav")
                           : a == "OUT.mp9" ? dir.file("out.mp9") : a);
        // Far below what making any of these would take.
        const auto run = runProcess(pluckProgram(), args, 10.0);
        EXPECT_EQ(run.exitCode, row.status) << row.named;
        EXPECT_NE(run.err.find(row.named), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
        // A refusal must come before the output is created, or an empty or partial file would be
        // left behind.
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav"))) << row.named;
    }
}

// The ends of the ranges the help states: 10 Hz is "10 Hz or above" and is
// made at 10 Hz; a decay is a time, so neither infinity nor nan is one.
TEST(PluckProgram, TheStatedRangesEndWhereTheHelpSays)
{
    const auto help = runProcess(pluckProgram(), {"--help"});
    ASSERT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("10 Hz or above"), std::string::npos) << help.out;

    struct Row {
        std::vector<std::string> args;
        int status;
        const char* says;  // on stderr when refused
    };
    // `says` stays empty in the accepted rows, where it is not looked at.
    const Row rows[] = {
        {{"--freq", "10"}, 0, ""},
        {{"--freq", "10,82.41"}, 0, ""},
        {{"--freq", "9.999999"}, 2, "--freq: each frequency must be at least 10 Hz"},
        {{"--decay", "1e6"}, 0, ""},
        {{"--decay", "inf"}, 2, "--decay: must be a finite number of seconds above 0"},
        {{"--decay", "-inf"}, 2, "--decay: must be a finite number of seconds above 0"},
        {{"--decay", "nan"}, 2, "--decay: must be a finite number of seconds above 0"},
        {{"--decay", "0"}, 2, "--decay: must be a finite number of seconds above 0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args[0] + " " + row.args[1]);
        TempDir dir;
        auto args = row.args;
        // Half a second at 4096 Hz is 2048 frames, which keeps each accepted run short.
        for (const char* a : {"--rate", "4096", "--seconds", "0.5"})
            args.push_back(a);
        args.push_back(dir.file("out.wav"));
        const auto run = runProcess(pluckProgram(), args, 10.0);
        EXPECT_EQ(run.exitCode, row.status) << run.err;
        // The file exists exactly when the run succeeded.
        EXPECT_EQ(std::filesystem::exists(dir.file("out.wav")), row.status == 0);
        if (row.status != 0) {
            // rfind with position 0 can match only at the very start, so this asks whether the
            // message begins with the program's name and the stated text.
            EXPECT_EQ(run.err.rfind(std::string("korvelo-pluck: ") + row.says, 0), 0u) << run.err;
        }
    }

    // The lowest frequency is made at its pitch: a steady sine of 10 Hz.
    TempDir dir;
    const auto path = dir.file("ten.wav");
    // A single harmonic makes it a sine, and a decay of a million seconds leaves its level
    // practically constant over the 4 s, which hold 40 periods.
    const auto run = runProcess(pluckProgram(), {"--freq", "10", "--harmonics", "1", "--decay", "1e6",
                                                 "--rate", "4096", "--seconds", "4", path});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto ten = readSoundFile(path).channel(0);
    EXPECT_NEAR(cents(phaseFrequency(ten, 4096, 10.0, 0.5, 2.0, 1.0), 10.0), 0.0, 0.1);
}

// The size limit the help states, 2^26 samples, counted over every part of
// the recording and every channel; one frame more is refused.
TEST(PluckLimits, TheRecordingsSizeIsCheckedAgainstTheStatedLimit)
{
    // 2^26, as a double so that it compares directly with the count pluckSampleCount returns.
    constexpr double Limit = 67108864.0;
    struct Row {
        const char* name;
        PluckParams params;
        bool accepted;
    };
    // Starts from the default parameters and applies one change, so that each row below states
    // only what matters to it.
    auto with = [](auto change) {
        PluckParams p;
        change(p);
        return p;
    };
    // The rate of 65536 is 2^16, so the products are exact: 512 s are 2^25 frames, and 1/65536 s
    // is a single frame. One frame of silence over 4 channels adds 4 samples. The last row sets no
    // pluck count, so its 3 frequencies mean 3 plucks: 3 * 341.5 * 65536 = 67141632, which is
    // 32768 over the limit.
    const Row rows[] = {
        {"exactly the limit: 2 plucks of 2^25 frames",
         with([](PluckParams& p) { p.rate = 65536; p.seconds = 512; p.plucks = 2; p.gap = 0; }), true},
        {"one gap frame more",
         with([](PluckParams& p) { p.rate = 65536; p.seconds = 512; p.plucks = 2; p.gap = 1.0 / 65536; }),
         false},
        {"the limit over 4 channels",
         with([](PluckParams& p) { p.rate = 65536; p.seconds = 256; p.channels = 4; }), true},
        {"one frame of silence more over 4 channels",
         with([](PluckParams& p) { p.rate = 65536; p.seconds = 256; p.channels = 4; p.silenceBefore = 1.0 / 65536; }),
         false},
        {"one pluck a frequency, 3 frequencies",
         with([](PluckParams& p) { p.rate = 65536; p.seconds = 341.5; p.gap = 0; p.freqs = {100, 200, 300}; }),
         false},
    };
    for (const Row& row : rows) {
        if (row.accepted) {
            EXPECT_NO_THROW(checkPluckParams(row.params)) << row.name;
            // Accepted rows sit exactly on the limit, so a check that used "at least" in place of
            // "more than" would fail here.
            EXPECT_EQ(pluckSampleCount(row.params), Limit) << row.name;
        } else {
            EXPECT_THROW(checkPluckParams(row.params), std::invalid_argument) << row.name;
        }
    }
}

TEST(PluckProgram, HelpAndVersion)
{
    const auto help = runProcess(pluckProgram(), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--freq", "--rate", "--channels", "--seconds", "--plucks", "--gap",
                               "--amplitude", "--silence-before", "--harmonics", "--inharmonicity",
                               "--snr", "--seed", "--clip"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const auto version = runProcess(pluckProgram(), {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Compares the first line with its newline. If there were no newline, npos + 1 wraps to 0 and
    // the empty string fails the comparison.
    EXPECT_EQ(version.out.substr(0, version.out.find('\n') + 1), "korvelo-pluck " KORVELO_VERSION "\n");
    EXPECT_NE(version.out.find("\nLicense GPL-3.0-or-later: GNU GPL version 3 or later"), std::string::npos)
        << version.out;
}

// The harder kinds of pluck: partials weighted as asked, a stiff string's
// stretched partials, noise at a known ratio, clipping.

// Steady partials (no decay to speak of), so amplitudes can be compared.
PluckParams steady(int rate = 4096)
{
    PluckParams params;
    params.rate = rate;
    params.seconds = 2.0;
    params.decay = 1e6;
    return params;
}

// The magnitude of the signal demodulated at `hz` over its whole length. Its scale does not matter
// to the caller, which divides by a reference measured in the same way.
double amplitudeAt(const std::vector<double>& x, double rate, double hz)
{
    return std::abs(test::demodulate(x, rate, hz, 0, x.size()));
}

TEST(PluckKinds, HarmonicsSetThePartialsAmplitudes)
{
    struct Row {
        std::vector<double> harmonics;
        double freq;
    };
    // Weights are listed from the first partial up, so index k belongs to partial k + 1.
    const Row rows[] = {
        {{1.0}, 110.0},                   // a sine
        {{0.1, 1.0}, 82.41},              // the second partial 20 dB above the first
        {{0.0, 1.0, 0.5, 0.25}, 98.0},    // no fundamental at all
        {{1.0, 0.0, 0.3}, 146.83},
    };
    for (const auto& row : rows) {
        PluckParams params = steady();
        params.harmonics = row.harmonics;
        const auto x = synthesizePluck(params, row.freq);
        const double rate = params.rate;
        // The strongest asked partial is the reference.
        std::size_t loudest = 0;
        for (std::size_t k = 0; k < row.harmonics.size(); ++k)
            loudest = row.harmonics[k] > row.harmonics[loudest] ? k : loudest;
        // The measured amplitude for a weight of 1. Taking the strongest partial avoids dividing
        // by zero in the row without a fundamental; for {0.1, 1.0} it is the second partial, at
        // 164.82 Hz.
        const double unit = amplitudeAt(x, rate, row.freq * static_cast<double>(loudest + 1))
                            / row.harmonics[loudest];
        // Goes two partials past the list, where nothing may sound: the sine at 110 Hz is also
        // checked at 220 and 330 Hz.
        for (std::size_t k = 0; k < row.harmonics.size() + 2; ++k) {
            const double asked = k < row.harmonics.size() ? row.harmonics[k] : 0.0;
            EXPECT_NEAR(amplitudeAt(x, rate, row.freq * static_cast<double>(k + 1)) / unit, asked, 2e-3)
                << "partial " << k + 1 << " of " << row.freq << " Hz";
        }
    }
}

TEST(PluckKinds, StiffStringStretchesThePartialsAndKeepsTheFirst)
{
    // With 0 the string is ideal and the formula below gives plain multiples of f.
    for (const double b : {0.0, 1e-4, 4e-4}) {
        PluckParams params = steady(44100);
        params.inharmonicity = b;
        const double f = 82.41;
        const auto x = synthesizePluck(params, f);
        EXPECT_NEAR(cents(phaseFrequency(x, params.rate, f, 0.1, 1.0, 0.5), f), 0.0, 0.01) << b;
        for (const int k : {2, 5, 9}) {
            // Dividing by sqrt(1 + b) makes partial 1 come out at f itself, so stiffness does not
            // move the pitch. For k = 9 and b = 4e-4 the result is about 753.5 Hz where 9 * f is
            // 741.7 Hz, some 27 cents sharp.
            const double expected = k * (f / std::sqrt(1.0 + b)) * std::sqrt(1.0 + b * k * k);
            EXPECT_DOUBLE_EQ(partialFrequency(params, f, k), expected);
            // Isolated from its neighbours by a demodulation at its own place.
            const double measured = phaseFrequency(x, params.rate, expected, 0.1, 1.0, 0.5);
            EXPECT_NEAR(cents(measured, expected), 0.0, 0.02) << "partial " << k << ", B " << b;
            if (b > 0.0) {
                // The first-order size of the stretch, less a tenth, because the true value grows
                // a little more slowly: for k = 9 and b = 4e-4 the estimate is 27.7 cents, the
                // bound 24.9 and the actual stretch 27.3.
                EXPECT_GT(cents(expected, k * f), 1200.0 / std::log(2.0) * b * (k * k - 1) / 2.0 * 0.9);
            }
        }
    }
}

// The noise is what is left after the clean pluck is fitted out of the
// noisy one; its power stands the asked ratio below the pluck's over the
// first half second.
TEST(PluckKinds, NoiseStandsAtTheAskedRatio)
{
    for (const double snr : {30.0, 20.0, 15.0, 0.0}) {
        PluckParams clean;
        clean.rate = 8000;
        // A copy of the clean parameters, so that the two signals differ only through the noise
        // settings.
        PluckParams noisy = clean;
        noisy.snrDb = snr;
        noisy.seed = 9;
        const auto x = synthesizePluck(clean, 110.0);
        const auto y = synthesizePluck(noisy, 110.0);
        ASSERT_EQ(x.size(), y.size());
        double xy = 0.0, xx = 0.0;
        for (std::size_t n = 0; n < x.size(); ++n) {
            xy += x[n] * y[n];
            xx += x[n] * x[n];
        }
        // The least-squares factor that fits the clean pluck to the noisy one. It is needed
        // because the noisy signal is also brought to the asked peak, so its pluck part is not at
        // the clean one's level; a plain difference would count that as noise.
        const double gain = xy / xx;
        // The signal's power is taken over the start alone, as a pluck fades; the noise is
        // averaged over the whole length.
        const std::size_t head = 4000;  // half a second
        double signal = 0.0, noise = 0.0;
        for (std::size_t n = 0; n < head; ++n)
            signal += gain * x[n] * gain * x[n];
        for (std::size_t n = 0; n < x.size(); ++n)
            noise += (y[n] - gain * x[n]) * (y[n] - gain * x[n]);
        // Each sum is divided by its own number of samples before the ratio is taken: 20 dB is a
        // power ratio of 100, and 0 dB means equal powers.
        const double measured = 10.0 * std::log10((signal / static_cast<double>(head))
                                                  / (noise / static_cast<double>(x.size())));
        EXPECT_NEAR(measured, snr, 0.15) << snr << " dB";
        double peak = 0.0;
        for (const double v : y)
            peak = std::max(peak, std::abs(v));
        // The peak counts the noise too, so adding noise does not push the output above the
        // amplitude.
        EXPECT_NEAR(peak, clean.amplitude, 1e-12);
    }
}

TEST(PluckKinds, NoiseIsGaussianAndFollowsTheSeed)
{
    // A fixed seed gives the same 200000 values on each run, so the limits below cannot fail by
    // chance from one run to the next.
    NoiseSource source(42);
    constexpr int Count = 200000;
    double m1 = 0.0, m2 = 0.0, m4 = 0.0;
    for (int i = 0; i < Count; ++i) {
        const double v = source.next();
        m1 += v;
        m2 += v * v;
        m4 += v * v * v * v;
    }
    EXPECT_NEAR(m1 / Count, 0.0, 0.01);
    EXPECT_NEAR(m2 / Count, 1.0, 0.01);
    // The fourth moment tells the shape: it is 3 for a Gaussian of variance 1, while an even
    // spread of the same variance would give 1.8.
    EXPECT_NEAR(m4 / Count, 3.0, 0.06);

    PluckParams params;
    params.rate = 8000;
    params.snrDb = 20.0;
    const auto a = synthesizePluck(params, 110.0);
    // The same parameters must give the same samples, bit for bit; the two checks that follow
    // change only the third argument and then only the seed.
    EXPECT_EQ(synthesizePluck(params, 110.0), a);
    EXPECT_NE(synthesizePluck(params, 110.0, 1), a) << "each pluck its own noise";
    params.seed = 2;
    EXPECT_NE(synthesizePluck(params, 110.0), a);
}

TEST(PluckKinds, ClippingFlattensThePeaksAtTheAmplitude)
{
    for (const double clip : {1.0, 0.7, 0.3}) {
        PluckParams params;
        params.rate = 8000;
        params.clip = clip;
        const auto x = synthesizePluck(params, 82.41);
        std::size_t atPeak = 0;
        double peak = 0.0;
        for (const double v : x) {
            peak = std::max(peak, std::abs(v));
            // Counts the samples that lie on the flat tops, within rounding of the amplitude.
            atPeak += std::abs(v) >= params.amplitude * (1.0 - 1e-12) ? 1 : 0;
        }
        // Holds for each clip value: clipping changes how much of the wave is flat, not how high
        // it reaches.
        EXPECT_NEAR(peak, params.amplitude, 1e-12);
        if (clip == 1.0) {
            // Unclipped, only the highest sample, or two equal ones, can touch the amplitude.
            EXPECT_LE(atPeak, 2u);
        } else {
            // The lower the clip, the wider the flat parts, so 0.3 must show far more such samples
            // than 0.7.
            EXPECT_GT(atPeak, clip < 0.5 ? 2000u : 50u) << clip;
        }
        // The pitch survives: clipping a periodic wave keeps its period.
        EXPECT_NEAR(cents(phaseFrequency(x, params.rate, 82.41, 0.1, 0.8, 0.5), 82.41), 0.0, 0.05)
            << clip;
    }
}

// Through the program: the options reach the model, and a seed makes the
// same file again.
TEST(PluckProgram, KindsReachTheFileAndRepeatExactly)
{
    TempDir dir;
    const std::vector<std::string> kinds{"--harmonics", "0.1,1,0.5", "--inharmonicity", "1e-4",
                                         "--snr", "20", "--clip", "0.8", "--rate", "8000",
                                         "--seconds", "1"};
    // Runs the program with the shared options plus `extra` and returns the samples of the file.
    // The file name goes last, after the options. The status is checked with EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    const auto write = [&](const std::string& name, std::vector<std::string> extra) {
        auto args = kinds;
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(dir.file(name));
        const auto run = runProcess(pluckProgram(), args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return readSoundFile(dir.file(name)).frames;
    };
    // Equal seeds must match exactly and another seed must differ, which also shows that --seed
    // reaches the noise.
    const auto first = write("a.wav", {"--seed", "5"});
    EXPECT_EQ(write("b.wav", {"--seed", "5"}), first);
    EXPECT_NE(write("c.wav", {"--seed", "6"}), first);

    // The same settings as the options above, written out by hand; a change to one list must be
    // made in the other.
    PluckParams params;
    params.rate = 8000;
    params.seconds = 1.0;
    params.harmonics = {0.1, 1.0, 0.5};
    params.inharmonicity = 1e-4;
    params.snrDb = 20.0;
    params.clip = 0.8;
    params.seed = 5;
    // The runs above pass no --freq, so this also relies on 82.41 Hz being the program's default.
    const auto model = synthesizePluck(params, 82.41);
    ASSERT_EQ(first.size(), model.size());
    // Each sample may differ by up to one 16-bit step, the cost of writing the model's doubles to
    // the file.
    for (std::size_t n = 0; n < model.size(); ++n)
        ASSERT_NEAR(first[n], model[n], 1.0 / 32768) << "sample " << n;
}

} // namespace
} // namespace korvelo
