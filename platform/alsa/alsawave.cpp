// SPDX-License-Identifier: GPL-3.0-or-later
// Capture from an ALSA PCM. One stream runs underneath the logical opens and
// closes: reopening through a sound server takes tens of milliseconds, longer
// than a listening block.

#include "platform/alsa/alsaerrors.h"
#include "platform/mm/boundedcall.h"
#include "platform/mm/wavebackend.h"

#include <alsa/asoundlib.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace korvelo {

namespace {

// One read per listening block (128 frames, 31.25 ms at 4096 Hz): the
// block completes with the read that ends it either way, and shorter
// periods only wake this thread and the sound server's client thread more
// often. (Through the sound server's plugin a period is at least 128 bytes:
// 64 frames of 16-bit mono is the shortest there is.)
constexpr snd_pcm_uframes_t PeriodFrames = 128;
constexpr snd_pcm_uframes_t BufferFrames = 1024;
// The longest the capture thread waits for samples before it looks at its
// stop flag and the idle time again.
constexpr int WaitMilliseconds = 100;
// How long halt() waits for the loop to end and the PCM to close before
// leaving the thread to end on its own: a stopped sound server must not hold
// up the end of the program.
constexpr auto EndTimeout = std::chrono::milliseconds(300);
// How long an open may wait for the sound server. A server that takes
// longer is taken as not there.
constexpr auto OpenTimeout = std::chrono::seconds(2);
// The read loop beats at least every WaitMilliseconds. One that has missed
// its beats this long sits in a call into a sound server that has gone (the
// plugin waiting on a lock of the dead connection): its stream is taken as
// lost and the loop is left behind.
constexpr auto StuckTimeout = std::chrono::seconds(2);
// How often the watch looks at the beat.
constexpr auto WatchInterval = std::chrono::milliseconds(500);
// A stream nobody has opened for this long is closed, so an idle tuner (or
// one stopped) does not keep the microphone busy.
constexpr auto IdleTimeout = std::chrono::seconds(10);

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

bool sameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b)
{
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels
        && a.nSamplesPerSec == b.nSamplesPerSec && a.wBitsPerSample == b.wBitsPerSample;
}

// Opens and configures `device` for `format`; the PCM answers exactly that
// format or the open fails.
MMRESULT openPcm(const std::string& device, const WAVEFORMATEX& format, Pcm& out,
                 snd_pcm_uframes_t& period)
{
    snd_pcm_format_t sampleFormat;
    if (format.wBitsPerSample == 16)
        sampleFormat = SND_PCM_FORMAT_S16_LE;
    else if (format.wBitsPerSample == 8)
        sampleFormat = SND_PCM_FORMAT_U8;
    else
        return WAVERR_BADFORMAT;

    silenceAlsaDiagnostics();
    snd_pcm_t* raw = nullptr;
    int err = snd_pcm_open(&raw, device.c_str(), SND_PCM_STREAM_CAPTURE, 0);
    if (err < 0)
        return mapAlsaError(err, AlsaStep::Open);
    Pcm pcm(raw);

    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    if ((err = snd_pcm_hw_params_any(pcm.get(), hw)) < 0)
        return mapAlsaError(err, AlsaStep::Open);
    if ((err = snd_pcm_hw_params_set_access(pcm.get(), hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0
        || (err = snd_pcm_hw_params_set_format(pcm.get(), hw, sampleFormat)) < 0
        || (err = snd_pcm_hw_params_set_channels(pcm.get(), hw, format.nChannels)) < 0
        || (err = snd_pcm_hw_params_set_rate(pcm.get(), hw, format.nSamplesPerSec, 0)) < 0)
        return mapAlsaError(err, AlsaStep::Format);
    snd_pcm_uframes_t buffer = BufferFrames;
    period = PeriodFrames;
    int dir = 0;
    snd_pcm_hw_params_set_period_size_near(pcm.get(), hw, &period, &dir);
    snd_pcm_hw_params_set_buffer_size_near(pcm.get(), hw, &buffer);
    if ((err = snd_pcm_hw_params(pcm.get(), hw)) < 0)
        return mapAlsaError(err, AlsaStep::Format);
    unsigned rate = 0;
    dir = 0;
    if (snd_pcm_hw_params_get_rate(hw, &rate, &dir) < 0 || rate != format.nSamplesPerSec || dir != 0)
        return WAVERR_BADFORMAT;
    snd_pcm_hw_params_get_period_size(hw, &period, &dir);

    out = std::move(pcm);
    return MMSYSERR_NOERROR;
}

struct Opened {
    MMRESULT result = MMSYSERR_NOERROR;
    Pcm pcm;
    snd_pcm_uframes_t period = 0;
};

// openPcm and the start of the stream within OpenTimeout: a server that
// accepts the connection but never answers (stopped) would hold them for
// good. A late PCM is closed by the thread that opened it.
Opened openWithin(const std::string& device, const WAVEFORMATEX& format)
{
    auto opened = callWithin(OpenTimeout, [device, format] {
        Opened o;
        o.result = openPcm(device, format, o.pcm, o.period);
        if (o.result != MMSYSERR_NOERROR)
            return o;
        // Reads take what is there and never wait past the loop's own wait.
        int err = snd_pcm_nonblock(o.pcm.get(), 1);
        if (err >= 0)
            err = snd_pcm_start(o.pcm.get());
        if (err < 0) {
            o.result = mapAlsaError(err, AlsaStep::Other);
            o.pcm.reset();
        }
        return o;
    });
    if (!opened) {
        Opened late;
        late.result = mapAlsaError(-ETIMEDOUT, AlsaStep::Open);
        return late;
    }
    return std::move(*opened);
}

using Clock = std::chrono::steady_clock;

// Named so a per-thread look at the process (top -H, /proc) tells the
// capture loop and its watch from the window's thread.
void nameThisThread(const char* name)
{
    pthread_setname_np(pthread_self(), name);
}

// What the capture thread and its watch share with the source. A thread
// left behind keeps it alive, so it never touches a destroyed source.
struct Stream {
    std::mutex mutex;  // guards everything below
    std::condition_variable changed;  // running or stop changed
    WAVEFORMATEX format{};
    CaptureSource::Deliver deliver;
    CaptureSource::Lost lost;
    // False once the stream has ended: idle, broken, stuck or halted. A
    // loop that finds it false delivers nothing more.
    bool running = true;
    bool released = false;
    Clock::time_point releasedAt;
    Clock::time_point beat = Clock::now();
    std::atomic<bool> stop{false};
    // Held while `deliver` or `lost` is called: halt() takes it to know that
    // no call is in progress.
    std::mutex calling;
};

class AlsaCaptureSource final : public CaptureSource {
public:
    explicit AlsaCaptureSource(std::string device) : m_device(std::move(device)) {}
    ~AlsaCaptureSource() override { halt(); }

    MMRESULT query(const WAVEFORMATEX& format) override
    {
        if (const auto stream = current()) {
            std::lock_guard lock(stream->mutex);
            if (stream->running && sameFormat(format, stream->format))
                return MMSYSERR_NOERROR;
        }
        return openWithin(m_device, format).result;
    }

    MMRESULT run(const WAVEFORMATEX& format, Deliver deliver, Lost lost) override
    {
        // One run or halt at a time: a second caller waits for the first.
        std::lock_guard control(m_control);
        if (m_stream) {
            std::lock_guard lock(m_stream->mutex);
            if (m_stream->running && sameFormat(format, m_stream->format)) {
                m_stream->deliver = std::move(deliver);
                m_stream->lost = std::move(lost);
                m_stream->released = false;
                return MMSYSERR_NOERROR;
            }
        }
        haltLocked();
        Opened opened = openWithin(m_device, format);
        if (opened.result != MMSYSERR_NOERROR)
            return opened.result;
        auto stream = std::make_shared<Stream>();
        stream->format = format;
        stream->deliver = std::move(deliver);
        stream->lost = std::move(lost);
        std::promise<void> ended;
        std::future<void> endedFuture = ended.get_future();
        std::thread thread;
        try {
            std::thread([stream] {
                nameThisThread("korvelo-watch");
                watch(*stream);
            }).detach();
            thread = std::thread([stream, pcm = std::move(opened.pcm), period = opened.period,
                                  e = std::move(ended)]() mutable {
                nameThisThread("korvelo-capture");
                loop(*stream, pcm.get(), period);
                pcm.reset();
                e.set_value();
            });
        } catch (const std::system_error&) {
            // No thread to be had: the watch, if it runs, ends with the stream.
            stream->stop = true;
            std::lock_guard lock(stream->mutex);
            stream->running = false;
            stream->changed.notify_all();
            return MMSYSERR_NOMEM;
        }
        {
            std::lock_guard lock(m_mutex);
            m_stream = std::move(stream);
        }
        m_thread = std::move(thread);
        m_ended = std::move(endedFuture);
        return MMSYSERR_NOERROR;
    }

    void halt() override
    {
        std::lock_guard control(m_control);
        haltLocked();
    }

    void release() override
    {
        if (const auto stream = current()) {
            std::lock_guard lock(stream->mutex);
            stream->released = true;
            stream->releasedAt = std::chrono::steady_clock::now();
        }
    }

private:
    std::shared_ptr<Stream> current()
    {
        std::lock_guard lock(m_mutex);
        return m_stream;
    }

    // With m_control held.
    void haltLocked()
    {
        std::shared_ptr<Stream> stream;
        {
            std::lock_guard lock(m_mutex);
            stream = std::move(m_stream);
        }
        if (!stream)
            return;
        stream->stop = true;
        {
            std::lock_guard lock(stream->mutex);
            stream->deliver = nullptr;
            stream->lost = nullptr;
            stream->changed.notify_all();
        }
        // A call already under way ends; none starts after this.
        { std::lock_guard calling(stream->calling); }
        // The loop ends within its wait and the PCM closes, unless the
        // server has stopped answering: then the thread is left to end on
        // its own, owning all it touches.
        if (m_ended.valid() && m_ended.wait_for(EndTimeout) == std::future_status::ready)
            m_thread.join();
        else if (m_thread.joinable())
            m_thread.detach();
        m_ended = {};
    }

    // Ends the stream once, for whoever sees the end first: the loop (idle,
    // broken, halted) or the watch (stuck). A stream that broke or got stuck
    // without being halted tells the engine, which gives its buffers back;
    // the next run() opens a new one.
    static void end(Stream& stream, bool broken)
    {
        Lost lost;
        {
            std::lock_guard lock(stream.mutex);
            if (!stream.running)
                return;
            stream.running = false;
            stream.changed.notify_all();
            if (broken && !stream.stop)
                lost = stream.lost;
        }
        if (lost) {
            std::lock_guard calling(stream.calling);
            if (!stream.stop)
                lost();
        }
    }

    static void loop(Stream& stream, snd_pcm_t* pcm, snd_pcm_uframes_t period)
    {
        end(stream, !read(stream, pcm, period));
    }

    // Ends a stream whose loop has stopped beating; returns when the stream
    // has ended in any way.
    static void watch(Stream& stream)
    {
        std::unique_lock lock(stream.mutex);
        while (stream.running && !stream.stop) {
            stream.changed.wait_for(lock, WatchInterval);
            if (stream.running && !stream.stop && Clock::now() - stream.beat > StuckTimeout) {
                lock.unlock();
                end(stream, true);
                return;
            }
        }
    }

    // Reads until halted (true), idle for too long (true), ended by the
    // watch (true) or broken (false).
    static bool read(Stream& stream, snd_pcm_t* pcm, snd_pcm_uframes_t period)
    {
        const unsigned frameBytes = stream.format.nBlockAlign;
        std::vector<std::byte> buffer(period * frameBytes);
        // A stalled server may never send another period: waiting with a
        // timeout keeps halt() and the idle close bounded whatever it does.
        while (!stream.stop) {
            const int ready = snd_pcm_wait(pcm, WaitMilliseconds);
            snd_pcm_sframes_t n = 0;
            if (ready < 0)
                n = ready;
            else if (ready > 0)
                n = snd_pcm_readi(pcm, buffer.data(), period);
            if (n < 0 && n != -EAGAIN) {
                // An overrun (e.g. the process was stopped) restarts the stream.
                if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0 || snd_pcm_start(pcm) < 0)
                    return stream.stop;
                continue;
            }
            std::lock_guard calling(stream.calling);
            Deliver deliver;
            {
                std::lock_guard lock(stream.mutex);
                if (!stream.running)
                    return true;
                const auto now = Clock::now();
                stream.beat = now;
                if (stream.released && now - stream.releasedAt > IdleTimeout) {
                    // Decided under the lock, so a run() either keeps this
                    // stream or finds it ended and opens a new one.
                    stream.running = false;
                    stream.changed.notify_all();
                    return true;
                }
                deliver = stream.deliver;
            }
            if (deliver && n > 0 && !stream.stop)
                deliver(buffer.data(), static_cast<std::size_t>(n) * frameBytes);
        }
        return true;
    }

    const std::string m_device;
    std::mutex m_control;  // serialises run() and halt()
    std::mutex m_mutex;    // guards m_stream
    std::shared_ptr<Stream> m_stream;
    std::thread m_thread;  // with m_control held
    std::future<void> m_ended;
};

} // namespace

std::unique_ptr<CaptureSource> makeAlsaCaptureSource(const std::string& device)
{
    return std::make_unique<AlsaCaptureSource>(device);
}

} // namespace korvelo
