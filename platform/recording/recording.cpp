// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/recording/recording.h"

#include "platform/recording/openfailure.h"

#include <fcntl.h>
#include <sndfile.h>
#include <soxr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

namespace korvelo {

namespace {

// Decodes an audio file with libsndfile into mono 16-bit samples at 4096 Hz, with soxr converting
// other rates. decode() fills `mono` with one averaged block, refill() turns that into `ready`,
// and read() copies from `ready` to the caller. Both buffers keep a used index, so a call can stop
// partway and the next one goes on from there. The constructor runs open() and then prime(), which
// the reads depend on. Failures go through fail(), and guarded() converts what the libraries or
// the allocator throw.
[[noreturn]] void fail(const std::string& path, const std::string& what)
{
    throw RecordingError(path + ": " + what);
}

// libsndfile's messages end with a full stop and sometimes a newline; the
// error must stay on one line.
std::string oneLine(std::string text)
{
    // Line breaks become spaces first, so the trimming below can remove them too: "Bad file.\n"
    // ends as "Bad file".
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

// Owns one descriptor and closes it on destruction. Copying is deleted because two owners would
// close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Decoded frames per block: a fixed number of values whatever the number of
// channels, so a file claiming the most channels libsndfile allows still
// needs little memory.
constexpr std::size_t BlockValues = 1 << 16;

} // namespace

struct RecordingStream::Impl {
    std::string path;
    // Outlives `file`: the destructor body runs sf_close before the members are destroyed.
    std::unique_ptr<FileDescriptor> fd;
    SNDFILE* file = nullptr;
    SF_INFO info{};
    std::size_t channels = 1;
    std::size_t blockFrames = 0;
    soxr_t resampler = nullptr;

    std::vector<double> frames;  // one decoded block, interleaved
    std::vector<double> mono;    // that block averaged to mono
    // The samples from monoUsed up to monoCount are still to be converted; when the two are equal
    // the block is used up.
    std::size_t monoUsed = 0;
    std::size_t monoCount = 0;
    std::vector<double> resampled;
    std::vector<std::int16_t> ready;  // samples not yet handed out
    std::size_t readyUsed = 0;
    // Two flags, because soxr can still hold samples after the file has ended: inputEnded stops
    // decoding, outputEnded stops refill().
    bool inputEnded = false;
    bool outputEnded = false;
    bool anyInput = false;

    ~Impl()
    {
        if (resampler)
            soxr_delete(resampler);
        if (file)
            sf_close(file);
    }

    void open()
    {
        // O_NONBLOCK: opening a pipe or a device could otherwise wait for
        // ever for a writer. Opening before asking what the file is leaves
        // no gap in which it could be swapped.
        const int raw = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (raw < 0)
            fail(path, recordingOpenFailure(std::error_code(errno, std::generic_category())));
        fd = std::make_unique<FileDescriptor>(raw);
        struct stat st {};
        if (::fstat(raw, &st) != 0)
            fail(path, recordingOpenFailure(std::error_code(errno, std::generic_category())));
        if (S_ISDIR(st.st_mode))
            fail(path, "is a directory, not a recording");
        if (!S_ISREG(st.st_mode))
            fail(path, "not a regular file");

        // SF_FALSE leaves the descriptor with `fd`, so sf_close does not close it.
        file = sf_open_fd(raw, SFM_READ, &info, SF_FALSE);
        // There is no handle to ask after a failed open; a null one gives libsndfile's error for
        // that open.
        if (!file)
            fail(path, "not a readable audio file (" + oneLine(sf_strerror(nullptr)) + ")");
        if (info.channels < 1 || info.samplerate < 1)
            fail(path, "not a readable audio file (no channels or no sample rate)");
        if (info.samplerate < RecordingMinRate || info.samplerate > RecordingMaxRate)
            fail(path, "the sample rate " + std::to_string(info.samplerate)
                           + " Hz is outside the usable range " + std::to_string(RecordingMinRate)
                           + " to " + std::to_string(RecordingMaxRate) + " Hz");

        channels = static_cast<std::size_t>(info.channels);
        // Stereo gives 65536 / 2 = 32768 frames. The lower bound of 1 keeps a block from being
        // empty if there are more channels than BlockValues.
        blockFrames = std::max<std::size_t>(1, BlockValues / channels);
        frames.resize(blockFrames * channels);
        mono.resize(blockFrames);
        if (info.samplerate != RecordingRate) {
            const double ratio = static_cast<double>(RecordingRate) / info.samplerate;
            // Room for the output of about one block: mono at 44100 Hz gives 65536 * 4096 / 44100,
            // rounded up to 6087, plus 64. Output beyond that is not lost, as refill() offers soxr
            // the input it has not taken again.
            resampled.resize(static_cast<std::size_t>(std::ceil(static_cast<double>(blockFrames) * ratio)) + 64);
            makeResampler();
        }
        ready.reserve(std::max(blockFrames, resampled.size()));
    }

    void makeResampler()
    {
        // One channel of doubles in and out: decode() has already averaged the channels, and
        // rounding to 16 bits waits until after resampling.
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t error = nullptr;
        resampler = soxr_create(info.samplerate, RecordingRate, 1, &error, &io, &quality, nullptr);
        if (error || !resampler)
            fail(path, std::string("cannot resample to 4096 Hz: ") + (error ? error : "no resampler"));
    }

    // Decodes the next block into `mono`; false at the end of the file.
    bool decode()
    {
        const sf_count_t got = sf_readf_double(file, frames.data(), static_cast<sf_count_t>(blockFrames));
        // Zero frames can mean the end or a failure; sf_error tells them apart, so a damaged file
        // is not taken for a short one.
        if (got <= 0) {
            if (sf_error(file) != SF_ERR_NO_ERROR)
                fail(path, "read error (" + oneLine(sf_strerror(file)) + ")");
            return false;
        }
        const auto n = static_cast<std::size_t>(got);
        for (std::size_t f = 0; f < n; ++f) {
            const double* frame = frames.data() + f * channels;
            double sum = 0.0;
            for (std::size_t c = 0; c < channels; ++c)
                sum += frame[c];
            // Stereo values 0.5 and -0.25 average to 0.125, which recordingSample turns into 4096.
            mono[f] = channels == 1 ? sum : sum / static_cast<double>(channels);
        }
        monoUsed = 0;
        monoCount = n;
        anyInput = true;
        return true;
    }

    // Fills `ready` with the next samples; false when there are none left.
    bool refill()
    {
        ready.clear();
        readyUsed = 0;
        // Goes round again when soxr takes input without giving output yet, so true always comes
        // with at least one sample in `ready`.
        while (!outputEnded) {
            // decode() overwrites `mono`, so it runs only once the block is used up, and not again
            // after the end.
            if (monoUsed == monoCount && !inputEnded && !decode())
                inputEnded = true;
            if (!resampler) {
                if (inputEnded) {
                    outputEnded = true;
                    break;
                }
                for (std::size_t i = monoUsed; i < monoCount; ++i)
                    ready.push_back(recordingSample(mono[i]));
                monoUsed = monoCount;
                return true;
            }
            // Past the end of the input soxr is given nothing, which asks it
            // for the samples it still holds.
            const double* in = inputEnded ? nullptr : mono.data() + monoUsed;
            const std::size_t inCount = inputEnded ? 0 : monoCount - monoUsed;
            std::size_t inDone = 0;
            std::size_t outDone = 0;
            const soxr_error_t error = soxr_process(resampler, in, inCount, &inDone, resampled.data(),
                                                    resampled.size(), &outDone);
            if (error)
                fail(path, std::string("cannot resample to 4096 Hz: ") + error);
            // soxr may take only part of the input; the rest stays in `mono` for the next call.
            monoUsed += inDone;
            if (outDone > 0) {
                for (std::size_t i = 0; i < outDone; ++i)
                    ready.push_back(recordingSample(resampled[i]));
                return true;
            }
            // No output after the end of input means soxr is drained. Before the end, a call that
            // neither takes nor gives anything would repeat forever, so it is an error.
            if (inputEnded)
                outputEnded = true;
            else if (inDone == 0)
                fail(path, "cannot resample to 4096 Hz: the resampler takes no more input");
        }
        return false;
    }

    void restart()
    {
        if (sf_seek(file, 0, SEEK_SET) < 0)
            fail(path, "cannot go back to the start (" + oneLine(sf_strerror(file)) + ")");
        if (resampler) {
            // The old resampler still holds samples from the earlier pass and may have been told
            // that its input ended, so a new one is made.
            soxr_delete(resampler);
            resampler = nullptr;
            makeResampler();
        }
        monoUsed = monoCount = 0;
        ready.clear();
        readyUsed = 0;
        inputEnded = outputEnded = false;
    }

    void prime()
    {
        // The samples found here stay in `ready` with readyUsed at 0, so the first read() returns
        // them.
        if (refill())
            return;
        if (anyInput)
            fail(path, "the recording is too short to give one sample at 4096 Hz");
        fail(path, "the recording holds no samples");
    }

    std::size_t read(std::int16_t* out, std::size_t count)
    {
        std::size_t done = 0;
        while (done < count) {
            // With 100 samples wanted and 30 left, 30 are copied, `ready` is refilled and the
            // other 70 follow.
            if (readyUsed == ready.size() && !refill())
                break;
            const std::size_t n = std::min(count - done, ready.size() - readyUsed);
            std::copy_n(ready.begin() + static_cast<std::ptrdiff_t>(readyUsed), n, out + done);
            readyUsed += n;
            done += n;
        }
        return done;
    }
};

namespace {

// Anything a library or the allocator throws becomes our error naming the
// file, so no caller has to know what the decoders may raise.
template <typename F>
auto guarded(const std::string& path, F&& f) -> decltype(f())
{
    try {
        // Our own error is caught first and passed on unchanged; the std::exception handler would
        // otherwise wrap it and name the file twice.
        return f();
    } catch (const RecordingError&) {
        throw;
    } catch (const std::bad_alloc&) {
        fail(path, "not enough memory to read it");
    } catch (const std::exception& e) {
        fail(path, std::string("cannot be read (") + oneLine(e.what()) + ")");
    } catch (...) {
        fail(path, "cannot be read (unknown error)");
    }
}

} // namespace

RecordingStream::RecordingStream(const std::string& path)
{
    guarded(path, [&] {
        m_impl = std::make_unique<Impl>();
        // Set before open(), whose error messages use it.
        m_impl->path = path;
        m_impl->open();
        m_impl->prime();
    });
}

// Defined here because unique_ptr needs the complete Impl to delete it.
RecordingStream::~RecordingStream() = default;

std::size_t RecordingStream::read(std::int16_t* out, std::size_t count)
{
    return guarded(m_impl->path, [&] { return m_impl->read(out, count); });
}

void RecordingStream::rewind()
{
    guarded(m_impl->path, [&] { m_impl->restart(); });
}

const std::string& RecordingStream::path() const
{
    return m_impl->path;
}

int RecordingStream::fileRate() const
{
    // The rate in the file's header, not the 4096 Hz that read() delivers.
    return m_impl->info.samplerate;
}

std::vector<std::int16_t> readRecording(const std::string& path)
{
    RecordingStream stream(path);
    return guarded(path, [&] {
        std::vector<std::int16_t> samples;
        std::vector<std::int16_t> block(1 << 16);
        for (;;) {
            const std::size_t got = stream.read(block.data(), block.size());
            if (got == 0)
                break;
            // Checked before the block is added, so `samples` never passes the limit; exactly
            // 16777216 samples are still accepted.
            if (samples.size() + got > RecordingMaxWholeSamples)
                fail(path, "too long to be read whole (more than "
                               + std::to_string(RecordingMaxWholeSamples / RecordingRate / 60)
                               + " minutes at 4096 Hz)");
            samples.insert(samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
        }
        return samples;
    });
}

} // namespace korvelo
