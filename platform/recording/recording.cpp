#include "recording.h"

#include <sndfile.h>
#include <soxr.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace korvelo {

namespace {

struct SndFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndFilePtr = std::unique_ptr<SNDFILE, SndFileCloser>;

[[noreturn]] void fail(const std::string& path, const std::string& what)
{
    throw RecordingError(path + ": " + what);
}

// libsndfile's messages end with a full stop and sometimes a newline; the
// error must stay on one line.
std::string oneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

std::int16_t toSample16(double value)
{
    if (std::isnan(value))
        return 0;
    const double scaled = std::nearbyint(value * 32768.0);
    if (scaled >= 32767.0)
        return 32767;
    if (scaled <= -32768.0)
        return -32768;
    return static_cast<std::int16_t>(scaled);
}

std::vector<double> resample(const std::string& path, const std::vector<double>& in,
                             double inputRate)
{
    const double ratio = RecordingRate / inputRate;
    const auto expected = static_cast<std::size_t>(
        std::llround(static_cast<double>(in.size()) * ratio));
    std::vector<double> out(expected);
    if (expected == 0)
        return out;

    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    std::size_t done = 0;
    const soxr_error_t error = soxr_oneshot(inputRate, RecordingRate, 1, in.data(), in.size(),
                                            nullptr, out.data(), out.size(), &done, &io,
                                            &quality, nullptr);
    if (error)
        fail(path, std::string("cannot resample to 4096 Hz: ") + error);
    out.resize(done);
    return out;
}

} // namespace

std::vector<std::int16_t> readRecording(const std::string& path)
{
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status))
        fail(path, "no such file");
    if (std::filesystem::is_directory(status))
        fail(path, "is a directory, not a recording");
    // Opening a pipe or a device could wait for ever for a writer.
    if (!std::filesystem::is_regular_file(status))
        fail(path, "not a regular file");

    SF_INFO info{};
    SndFilePtr file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file)
        fail(path, "not a readable audio file (" + oneLine(sf_strerror(nullptr)) + ")");
    if (info.channels < 1 || info.samplerate < 1)
        fail(path, "not a readable audio file (no channels or no sample rate)");

    // Read in chunks: the frame count of some formats is only an estimate.
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<double> mono;
    if (info.frames > 0)
        mono.reserve(static_cast<std::size_t>(info.frames));
    constexpr sf_count_t ChunkFrames = 4096;
    std::vector<double> chunk(static_cast<std::size_t>(ChunkFrames) * channels);
    for (;;) {
        const sf_count_t got = sf_readf_double(file.get(), chunk.data(), ChunkFrames);
        if (got <= 0)
            break;
        for (sf_count_t f = 0; f < got; ++f) {
            const double* frame = chunk.data() + static_cast<std::size_t>(f) * channels;
            double sum = 0.0;
            for (std::size_t c = 0; c < channels; ++c)
                sum += frame[c];
            mono.push_back(channels == 1 ? sum : sum / static_cast<double>(channels));
        }
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR)
        fail(path, "read error (" + oneLine(sf_strerror(file.get())) + ")");
    if (mono.empty())
        fail(path, "the recording holds no samples");

    if (info.samplerate != RecordingRate) {
        mono = resample(path, mono, info.samplerate);
        if (mono.empty())
            fail(path, "the recording is too short to give one sample at 4096 Hz");
    }

    std::vector<std::int16_t> samples;
    samples.reserve(mono.size());
    for (const double v : mono)
        samples.push_back(toSample16(v));
    return samples;
}

} // namespace korvelo
