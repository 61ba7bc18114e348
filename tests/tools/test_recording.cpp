// SPDX-License-Identifier: GPL-3.0-or-later
// The recording reader: exact pass-through at the tuner's rate, channel
// averaging, resampling, the 16-bit scale, and the errors naming the file.

#include "platform/recording/pcmwave.h"
#include "platform/recording/recording.h"
#include "craftedrecordings.h"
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

// Seven edge values around zero and both 16-bit limits, then 3000 samples of a sine. The sine
// peaks at 12000 and the n % 7 term shifts it by -3 to 3, so the cast to 16 bits can't overflow
// and neighbouring samples rarely follow a smooth curve. Any gain, filter or off-by-one in the
// reader would show up.
std::vector<std::int16_t> rampAndExtremes()
{
    std::vector<std::int16_t> s{-32768, -32767, -1, 0, 1, 32766, 32767};
    for (int n = 0; n < 3000; ++n)
        s.push_back(static_cast<std::int16_t>(std::lround(
            12000.0 * std::sin(2.0 * std::numbers::pi * 82.41 * n / 4096.0) + (n % 7) - 3)));
    return s;
}

// One container and sample format. The file name's extension matches the container, and the format
// is the libsndfile major type or-ed with its subtype.
struct LosslessCase {
    const char* name;
    const char* file;
    int format;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name in failure
    // messages instead of the bytes of the struct.
    friend void PrintTo(const LosslessCase& c, std::ostream* os) { *os << c.name; }
};

class LosslessPassThrough : public ::testing::TestWithParam<LosslessCase> {};

TEST_P(LosslessPassThrough, SamplesAt4096HzComeBackUnchanged)
{
    TempDir dir;
    const auto path = dir.file(GetParam().file);
    const auto samples = rampAndExtremes();
    // Written at RecordingRate with one channel, so neither resampling nor averaging applies and
    // equality can be exact. In the 24-bit row each 16-bit value has to survive the trip to the
    // wider format and back.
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
    // The halves are the telling rows: 1.5 and 2.5 steps both give 2, and 0.5 gives 0, which
    // neither truncation nor rounding halves away from zero would produce. 1.0 scales to 32768,
    // one past the largest value, so it clips to 32767, while -1.0 is exactly -32768 and fits.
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
    // Stored as doubles so that inputs beyond full scale, such as 1.7 and -3.0, and fractions of a
    // 16-bit step reach the reader as they are. An integer format would round or clip them on
    // writing.
    test::writeSamplesDouble(path, RecordingRate, 1, in, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
    const auto got = readRecording(path);
    // Fatal on a mismatch, because the loop below indexes rows by the length of the result.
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
    // Three channels of 30000 sum to 90000, so the sum needs more than 16 bits before it is
    // divided. The uneven rows check the rounding: 7 / 3 = 2.33 gives 2 and 1001 / 4 = 250.25
    // gives 250.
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
        // Ten equal interleaved frames must give ten equal mono samples. A reader that mistook
        // samples for frames would return the wrong count, even in rows whose channels all hold
        // one value.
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
    // This is the mean of channelGains, kept by hand beside them: {0.6, 0.2} gives 0.4, and {0.3,
    // 0.3, 0.6} gives 1.2 / 3 = 0.4. A new row must keep the two in step.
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
    // At 22050 Hz this is 33075 frames. Whatever the input rate, 1.5 s should come out as 6144
    // samples at 4096 Hz, give or take the one sample allowed below for rounding at the ends.
    const auto inFrames = static_cast<std::size_t>(Seconds * c.rate);
    std::vector<double> frames;
    for (std::size_t n = 0; n < inFrames; ++n) {
        const double tone = std::sin(2.0 * std::numbers::pi * ToneHz * static_cast<double>(n) / c.rate);
        // Samples are interleaved, so the channels of one frame are pushed together before the
        // next time step.
        for (const double g : c.channelGains)
            frames.push_back(g * tone);
    }
    TempDir dir;
    const auto path = dir.file("tone.wav");
    // Float samples keep the source free of 16-bit rounding, so nearly all of the measured
    // deviation comes from the reader.
    test::writeSamplesDouble(path, c.rate, channels, frames, SF_FORMAT_WAV | SF_FORMAT_FLOAT);

    const auto got = readRecording(path);
    const auto expectedLength = static_cast<std::size_t>(Seconds * RecordingRate);
    ASSERT_NEAR(static_cast<double>(got.size()), static_cast<double>(expectedLength), 1.0);

    // Away from the ends (where the filter has no history), sample n of the
    // result is the tone at time n / 4096 s, on the 16-bit scale.
    double worst = 0.0;
    // Skips 200 samples, about 49 ms, at either end. The bound is written as n + 200 < size
    // because size - 200 is unsigned and would wrap to a huge number on a short result.
    for (std::size_t n = 200; n + 200 < got.size(); ++n) {
        const double want = c.expectedGain * 32768.0
                            * std::sin(2.0 * std::numbers::pi * ToneHz * static_cast<double>(n) / RecordingRate);
        worst = std::max(worst, std::abs(got[n] - want));
    }
    // Four steps against a peak of 0.4 x 32768 = 13107 is about 0.03 %, tight enough to catch a
    // wrong phase, gain or rate. In the row with opposite channels the wanted tone is zero, so
    // this bounds what is left after they cancel.
    EXPECT_LT(worst, 4.0) << "largest deviation from the ideal tone, in 16-bit steps";
}

// The 2048 Hz row is the one that raises the rate, the others lower it. The 110 Hz tone lies below
// half of either rate in every row, so a correct resampler has to keep it.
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
    // Builds the input inside the test's own temporary folder, so the returned path is good only
    // while that TempDir lives.
    std::function<std::string(const TempDir&)> make;  // gives the path to read
    const char* reason;
    bool ourPcmReaderToo = false;  // the reader of builds without libsndfile says the same
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

class RecordingErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RecordingErrors, ThrowOneLineNamingTheFile)
{
    TempDir dir;
    const std::string path = GetParam().make(dir);
    // The lambdas hold path by reference, which works because it is declared before the list and
    // outlives it. The PCM reader joins only for rows whose wording both readers share.
    std::vector<std::pair<const char*, std::function<void()>>> readers{
        {"libsndfile reader", [&] { readRecording(path); }}};
    if (GetParam().ourPcmReaderToo)
        readers.emplace_back("our PCM reader", [&] { readPcmWave(path); });
    for (const auto& [reader, read] : readers) {
        SCOPED_TRACE(reader);
        // Caught as callers catch it, by the standard base class.
        try {
            read();
            // Records the failure without leaving the loop, so the second reader is still tried
            // when the first one throws nothing.
            ADD_FAILURE() << "no error for " << path;
        } catch (const std::runtime_error& e) {
            // Caught by reference, so the object keeps its real type and the cast can tell a
            // RecordingError from another runtime_error with similar text.
            EXPECT_NE(dynamic_cast<const RecordingError*>(&e), nullptr) << "not a RecordingError: " << e.what();
            const std::string message = e.what();
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RecordingErrors,
    ::testing::Values(
        ErrorCase{"Missing", [](const TempDir& d) { return d.file("absent.wav"); }, "no such file", true},
        ErrorCase{"PathThroughAFile",
                  [](const TempDir& d) {
                      // A plain file stands where the path needs a folder, so the lookup fails
                      // with "not a directory" rather than "no such file", and the message must
                      // tell the two apart.
                      test::writeText(d.file("plain"), "x");
                      return d.file("plain/in.wav");
                  },
                  "a part of the path is not a folder", true},
        ErrorCase{"SymbolicLinkLoop",
                  [](const TempDir& d) {
                      // The target is relative to the link's own folder, so the link names itself
                      // and following it never arrives at a file.
                      std::filesystem::create_symlink("loop.wav", d.file("loop.wav"));
                      return d.file("loop.wav");
                  },
                  "symbolic link loop", true},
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
                      // A header without frames at 44100 Hz stereo, which would need resampling
                      // and averaging. The next row is the same at 4096 Hz mono, where neither is
                      // needed, so both routes must notice that nothing came out.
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
                  "is a directory", true},
        ErrorCase{"Pipe",
                  [](const TempDir& d) {
                      const auto p = d.file("pipe.wav");
                      // Opening a pipe for reading normally blocks until a writer appears, and
                      // none does here. A reader that opened it plainly before looking at its type
                      // would hang this test, which has no time limit of its own.
                      if (mkfifo(p.c_str(), 0600) != 0)
                          throw std::runtime_error("mkfifo failed");
                      return p;
                  },
                  "not a regular file", true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
} // namespace korvelo

// ---- crafted recordings: bounded work whatever a file claims -----------

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVELO_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The check is nested because a compiler without __has_feature can't parse the call, even behind a
// defined() test on the same line.
#define KORVELO_TEST_SANITIZED 1
#endif
#endif

namespace korvelo {
namespace {

using test::aiffClaimingFrames;
using test::Bytes;
using test::flacClaimingFrames;
using test::oggClaimingLength;
using test::saved;
using test::TempDir;
using test::wav16;

// What libsndfile itself says of a file: the crafted rows check that they
// make the claim they are meant to.
sf_count_t claimedFrames(const std::string& path)
{
    // libsndfile wants this struct zeroed before a file is opened for reading. The -1 below
    // matches no claim a row expects, so a file that can't be opened fails the row's own check.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return -1;
    sf_close(file);
    return info.frames;
}

struct Outcome {
    bool ended = false;     // the child finished within the bound
    int signal = 0;         // or was ended by this signal
    bool refused = false;
    std::string message;    // the RecordingError's text when refused
    std::size_t samples = 0;
};

// Reads the whole recording block by block in a child process with a CPU
// limit and, where the build does not reserve address space of its own
// (the sanitizers do), at most 64 MB more address space than it started
// with: a reader that sizes anything from a header, or takes minutes,
// ends the child instead of passing.
// The reader a row is for: RecordingStream as the build has it, or our own
// PCM reader (the Windows build's) where libsndfile reads the Linux one.
enum class Reader { Stream, OurPcm };

// Samples of the whole recording, read block by block.
template <typename R>
std::size_t readAll(const std::string& path)
{
    // The block size is fixed, so memory does not grow with the recording, and a read of 0 samples
    // ends the loop. The count comes from samples delivered, not from a length in the header.
    R reader(path);
    std::vector<std::int16_t> block(4096);
    std::size_t total = 0;
    while (const std::size_t got = reader.read(block.data(), block.size()))
        total += got;
    return total;
}

// The child sends one letter and a text through the pipe: R with the sample count, E with the
// RecordingError, X with another exception. End of file on the pipe tells the parent that the
// child is done, and the wait status tells how it ended.
Outcome readBounded(const std::string& path, bool unprivileged, Reader reader)
{
    // Each side closes the end it does not use. If the parent kept the write end open, its read
    // would never see end of file and every row would run to the deadline.
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // The group is dropped before the user, since a process that has given up root can no longer
    // change its group. Failed preparation leaves by exit status 3 or 4, which the parent puts in
    // its message. The child ends with _exit so that it doesn't run the test program's exit
    // handlers or flush its copied buffers.
    if (pid == 0) {
        ::close(fds[0]);
        // A permission test means nothing to root, who may read anything.
        if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        // This counts CPU time, so it stops a reader that is busy. One that blocks or sleeps uses
        // none and is stopped by the parent's 60 s deadline instead.
        const rlimit cpu{20, 20};
        ::setrlimit(RLIMIT_CPU, &cpu);
#ifndef KORVELO_TEST_SANITIZED
        // The first number in statm is the process's total virtual size in pages. RLIMIT_AS covers
        // what is already mapped, so the bound is that size plus 64 MB. An allocation past it
        // makes operator new throw std::bad_alloc, which comes back as an X answer.
        std::size_t pages = 0;
        if (std::ifstream statm("/proc/self/statm"); !(statm >> pages))
            ::_exit(4);
        const auto bound = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE))
                           + (rlim_t{64} << 20);
        const rlimit as{bound, bound};
        ::setrlimit(RLIMIT_AS, &as);
#endif
        std::string answer;
        try {
            const std::size_t total = reader == Reader::OurPcm ? readAll<PcmWaveReader>(path)
                                                               : readAll<RecordingStream>(path);
            answer = "R" + std::to_string(total);
        } catch (const RecordingError& e) {
            // RecordingError must be caught before std::exception, or each proper refusal would be
            // reported as X and fail its row.
            answer = std::string("E") + e.what();
        } catch (const std::exception& e) {
            answer = std::string("X") + e.what();
        }
        const char* p = answer.data();
        std::size_t left = answer.size();
        // A write to a pipe may take only part of the bytes, so the rest is sent in further
        // rounds.
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0)
                break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool eof = false;
    while (!eof && std::chrono::steady_clock::now() < deadline) {
        // Waiting in slices of 200 ms lets the loop look at the deadline even when the child sends
        // nothing. A child that has died closes the pipe, which also wakes poll, and the read then
        // returns 0.
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        char buf[512];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            eof = true;
        else
            answer.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    // Without an end of file the child may still be running, and waitpid would then block for as
    // long as it does.
    if (!eof)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);

    Outcome o;
    o.ended = eof;
    o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (!answer.empty() && answer[0] == 'R') {
        o.samples = std::stoull(answer.substr(1));
    } else if (!answer.empty() && answer[0] == 'E') {
        o.refused = true;
        o.message = answer.substr(1);
    } else {
        // Covers X answers, a child killed before it answered, and the exits with 3 or 4. The
        // message is filled while refused stays false, so the outcome passes neither as a refusal
        // nor as a read.
        o.message = "no answer from the reader: '" + answer + "', exit status "
                    + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return o;
}

struct CraftedCase {
    const char* name;
    // Runs in the test process before the fork, so the files belong to the user running the tests
    // even when the child gives up root.
    std::function<std::string(const TempDir&)> make;  // gives the path to read
    const char* refusedWith;    // part of the message; nullptr: read
    std::size_t minSamples = 0; // when read: how many samples at 4096 Hz
    std::size_t maxSamples = 0;
    bool unprivileged = false;
    Reader reader = Reader::Stream;
    friend void PrintTo(const CraftedCase& c, std::ostream* os) { *os << c.name; }
};

// A 4096 Hz mono PCM WAV of 100 frames whose format chunk claims `claimed`
// bytes and holds `present` (the 16 of the PCM fields, then zeros).
std::string wavWithFormatChunk(std::uint32_t claimed, std::size_t present)
{
    Bytes fmt;
    // PCM, one channel, 4096 Hz, 8192 bytes per second, 2 bytes per frame, 16 bits: 16 bytes in
    // all. present must be at least 16, because present - 16 is unsigned and would wrap.
    fmt.le(1, 2).le(1, 2).le(4096, 4).le(8192, 4).le(2, 2).le(16, 2).zeros(present - 16);
    // The padding byte is not counted in the claimed size: a chunk of 1025 bytes takes 1026, and
    // "data" begins at the even offset.
    if (present % 2 != 0)
        fmt.zeros(1);  // chunks keep to even offsets
    Bytes data;
    for (int i = 0; i < 100; ++i)
        data.le(static_cast<std::uint16_t>(i * 300), 2);
    Bytes body;
    body.text("WAVE").text("fmt ").le(claimed, 4).raw(fmt.str()).text("data").le(data.str().size(), 4)
        .raw(data.str());
    // The RIFF size is taken from the bytes really present, so when claimed differs from present
    // the format chunk is the only part that lies.
    return Bytes().text("RIFF").le(body.str().size(), 4).raw(body.str()).str();
}

class CraftedRecordings : public ::testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedRecordings, AreRefusedOrReadWithinBounds)
{
    const auto& c = GetParam();
    TempDir dir;
    const std::string path = c.make(dir);
    // A child that has dropped root needs search permission on the temporary folder to get to the
    // file. With it, the refusal comes from the file or folder the row locked.
    if (c.unprivileged)
        std::filesystem::permissions(dir.file(""), std::filesystem::perms::owner_all
                                                       | std::filesystem::perms::group_exec
                                                       | std::filesystem::perms::others_exec);
    const Outcome o = readBounded(path, c.unprivileged, c.reader);
    // Folders the row closed are opened again so the temporary folder goes.
    for (const auto& entry : std::filesystem::directory_iterator(dir.file(""))) {
        // The error code matters for the row with a link loop: is_directory follows links and
        // would throw there. This runs before the assertions, because a failed ASSERT leaves the
        // function and would skip it.
        std::error_code ec;
        if (entry.is_directory(ec))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all);
    }
    // The order of the checks matters. A child killed at the deadline also carries a signal, so
    // the timeout is reported first, and the answer is looked at only after a normal end.
    ASSERT_TRUE(o.ended) << "the reader was still at work after 60 s";
    ASSERT_EQ(o.signal, 0) << "the reader died of signal " << o.signal
                           << (o.signal == SIGXCPU ? " (its CPU time ran out)" : "");
    if (c.refusedWith) {
        ASSERT_TRUE(o.refused) << "read " << o.samples << " samples; " << o.message;
        EXPECT_NE(o.message.find(path), std::string::npos) << o.message;
        EXPECT_NE(o.message.find(c.refusedWith), std::string::npos) << o.message;
        EXPECT_EQ(o.message.find('\n'), std::string::npos) << o.message;
    } else {
        ASSERT_FALSE(o.refused) << o.message;
        // An X answer or a missing one is not a refusal, so the line above lets it through. Its
        // message is what gives it away here.
        ASSERT_TRUE(o.message.empty()) << o.message;
        EXPECT_GE(o.samples, c.minSamples);
        EXPECT_LE(o.samples, c.maxSamples);
    }
}

// The two numbers in rows that are read bound the samples at 4096 Hz. At the floor, 1000 frames at
// 1000 Hz last 1 s, so about 4096 are due; at the ceiling, 76800 frames at 768000 Hz last 0.1 s,
// so about 410. The 1 Hz row shows why a floor is needed: its 200 KB last 100000 s and would grow
// to 409.6 million samples.
INSTANTIATE_TEST_SUITE_P(
    Files, CraftedRecordings,
    ::testing::Values(
        CraftedCase{"Flac42BytesClaiming2To36Frames",
                    [](const TempDir& d) {
                        const auto p = saved(d, "claims.flac", flacClaimingFrames());
                        // 42 bytes are just the FLAC marker, one block header and the 34-byte
                        // stream information, so no audio follows. The frame count there is a
                        // 36-bit field, here with all bits set.
                        EXPECT_EQ(std::filesystem::file_size(p), 42u);
                        EXPECT_EQ(claimedFrames(p), (sf_count_t{1} << 36) - 1);
                        return p;
                    },
                    "holds no samples"},
        CraftedCase{"OggLengthInt64Max",
                    [](const TempDir& d) {
                        const auto p = saved(d, "claims.ogg", oggClaimingLength(d));
                        // Confirms that libsndfile passes the claim on. The stream itself holds
                        // about 20 s, so the reader has to go by what it decodes: anything sized
                        // or multiplied from this length would overflow or exhaust memory.
                        EXPECT_EQ(claimedFrames(p), INT64_MAX);
                        return p;
                    },
                    nullptr, 19 * 4096, 21 * 4096},
        CraftedCase{"WavOneHertz200KB",
                    [](const TempDir& d) { return saved(d, "slow.wav", wav16(1, 1, 100000)); },
                    "sample rate 1 Hz"},
        CraftedCase{"WavJustBelowTheFloor",
                    [](const TempDir& d) { return saved(d, "r999.wav", wav16(999, 1, 1000)); },
                    "sample rate 999 Hz"},
        CraftedCase{"WavAtTheFloor",
                    [](const TempDir& d) { return saved(d, "r1000.wav", wav16(1000, 1, 1000)); },
                    nullptr, 4090, 4102},
        CraftedCase{"WavAtTheCeiling",
                    [](const TempDir& d) { return saved(d, "r768k.wav", wav16(768000, 1, 76800)); },
                    nullptr, 405, 415},
        CraftedCase{"WavJustAboveTheCeiling",
                    [](const TempDir& d) { return saved(d, "r768k1.wav", wav16(768001, 1, 1000)); },
                    "sample rate 768001 Hz"},
        CraftedCase{"WavRateTwoGigahertz",
                    [](const TempDir& d) { return saved(d, "r2g.wav", wav16(0x7FFFFFFF, 1, 1000)); },
                    "sample rate 2147483647 Hz"},
        CraftedCase{"WavDataClaiming4GB",
                    [](const TempDir& d) {
                        // The data chunk claims 4294967280 bytes but 1000 mono frames take 2000.
                        // The reader must stop at the end of the file and return exactly those
                        // 1000.
                        return saved(d, "long.wav", wav16(4096, 1, 1000, 0xFFFFFFF0));
                    },
                    nullptr, 1000, 1000},
        CraftedCase{"WavChunkClaiming4GBBeforeTheData",
                    [](const TempDir& d) {
                        // The LIST chunk holds 4 bytes but claims nearly 4 GB, so skipping it by
                        // its size leads past the end of the file and the samples behind it are
                        // never found.
                        const auto list = Bytes().text("LIST").le(0xFFFFFFF0, 4).text("INFO").str();
                        return saved(d, "list.wav", wav16(4096, 1, 100, std::nullopt, list));
                    },
                    "not a readable audio file"},
        // Our reader reads the format chunk whole: its claim is bounded
        // before anything is sized from it.
        CraftedCase{"OurReaderFormatChunkClaiming3GB",
                    [](const TempDir& d) { return saved(d, "fmt3g.wav", wavWithFormatChunk(0xC0000000, 16)); },
                    "a format chunk of 3221225472 bytes", 0, 0, false, Reader::OurPcm},
        CraftedCase{"OurReaderFormatChunkOf1025Bytes",
                    [](const TempDir& d) { return saved(d, "fmt1025.wav", wavWithFormatChunk(1025, 1025)); },
                    "a format chunk of 1025 bytes", 0, 0, false, Reader::OurPcm},
        CraftedCase{"OurReaderFormatChunkOf1024Bytes",
                    [](const TempDir& d) { return saved(d, "fmt1024.wav", wavWithFormatChunk(1024, 1024)); },
                    nullptr, 100, 100, false, Reader::OurPcm},
        CraftedCase{"Wav1024Channels",
                    [](const TempDir& d) { return saved(d, "wide.wav", wav16(4096, 1024, 20)); },
                    nullptr, 20, 20},
        CraftedCase{"Wav2000Channels",
                    [](const TempDir& d) { return saved(d, "wider.wav", wav16(4096, 2000, 2)); },
                    "not a readable audio file"},
        CraftedCase{"AiffClaiming2To32Frames",
                    [](const TempDir& d) { return saved(d, "claims.aiff", aiffClaimingFrames()); },
                    nullptr, 0, 10},
        CraftedCase{"FlacCutShort",
                    [](const TempDir& d) {
                        // The whole file is 10 s, or 40960 samples at 4096 Hz, so the upper bound
                        // of 41000 says that half a file can't yield more than the whole. The
                        // lower bound of 0 leaves open how much is recovered before the cut.
                        const auto whole = d.file("whole.flac");
                        test::writeSamples16(whole, 44100, 1, std::vector<std::int16_t>(441000, 3000),
                                             SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
                        std::filesystem::resize_file(whole, std::filesystem::file_size(whole) / 2);
                        return whole;
                    },
                    nullptr, 0, 41000},
        CraftedCase{"PermissionDenied",
                    [](const TempDir& d) {
                        const auto p = saved(d, "locked.wav", wav16(4096, 1, 100));
                        std::filesystem::permissions(p, std::filesystem::perms::none);
                        return p;
                    },
                    "permission denied", 0, 0, true},
        CraftedCase{"SymbolicLinkLoop",
                    [](const TempDir& d) {
                        const auto p = d.file("loop.wav");
                        std::filesystem::create_symlink("loop.wav", p);
                        return p;
                    },
                    "symbolic link"},
        CraftedCase{"FolderWithoutSearchPermission",
                    [](const TempDir& d) {
                        const auto sub = d.file("closed");
                        std::filesystem::create_directory(sub);
                        saved(d, "closed/in.wav", wav16(4096, 1, 100));
                        // The file is saved first, since the folder can't be entered afterwards.
                        // Read permission without search permission lets the owner list the names
                        // but not open what is inside, so the refusal comes from the folder while
                        // the file's own mode is untouched.
                        std::filesystem::permissions(sub, std::filesystem::perms::owner_read);
                        return sub + "/in.wav";
                    },
                    "permission denied", 0, 0, true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
} // namespace korvelo
