// Capture from an ALSA PCM. One stream runs underneath the logical opens and
// closes: reopening through a sound server takes tens of milliseconds, longer
// than a listening block.

#include "alsaerrors.h"
#include "wavebackend.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace korvelo {

namespace {

// About 8 ms per read: small against a 31.25 ms listening block.
constexpr snd_pcm_uframes_t PeriodFrames = 32;
constexpr snd_pcm_uframes_t BufferFrames = 1024;
// The longest the capture thread waits for samples before it looks at its
// stop flag and the idle time again.
constexpr int WaitMilliseconds = 100;
// How long halt() waits for the PCM to close before leaving it to close on
// its own.
constexpr auto CloseTimeout = std::chrono::seconds(1);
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

class AlsaCaptureSource final : public CaptureSource {
public:
    explicit AlsaCaptureSource(std::string device) : m_device(std::move(device)) {}
    ~AlsaCaptureSource() override { halt(); }

    MMRESULT query(const WAVEFORMATEX& format) override
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_running && !m_failed && sameFormat(format, m_format))
                return MMSYSERR_NOERROR;
        }
        Pcm pcm;
        snd_pcm_uframes_t period = 0;
        return openPcm(m_device, format, pcm, period);
    }

    MMRESULT run(const WAVEFORMATEX& format, Deliver deliver) override
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_running && !m_failed && sameFormat(format, m_format)) {
                m_deliver = std::move(deliver);
                m_released = false;
                return MMSYSERR_NOERROR;
            }
        }
        halt();
        Pcm pcm;
        snd_pcm_uframes_t period = 0;
        const MMRESULT r = openPcm(m_device, format, pcm, period);
        if (r != MMSYSERR_NOERROR)
            return r;
        // Reads take what is there and never wait past the loop's own wait.
        int err = snd_pcm_nonblock(pcm.get(), 1);
        if (err >= 0)
            err = snd_pcm_start(pcm.get());
        if (err < 0)
            return mapAlsaError(err, AlsaStep::Other);
        std::lock_guard lock(m_mutex);
        m_format = format;
        m_deliver = std::move(deliver);
        m_failed = false;
        m_released = false;
        m_stop = false;
        m_running = true;
        m_loopDone = false;
        std::promise<void> closed;
        m_closed = closed.get_future();
        // After loop() the thread touches only what it owns: a close that
        // hangs on the server can then be left behind by halt().
        m_thread = std::thread([this, p = std::move(pcm), period, c = std::move(closed)]() mutable {
            loop(p.get(), period);
            p.reset();
            c.set_value();
        });
        return MMSYSERR_NOERROR;
    }

    void halt() override
    {
        std::thread t;
        std::future<void> closed;
        {
            std::unique_lock lock(m_mutex);
            m_stop = true;
            t = std::move(m_thread);
            closed = std::move(m_closed);
            // Bounded by the loop's wait: no deliver runs after this.
            m_loopEnded.wait(lock, [this] { return m_loopDone; });
        }
        if (t.joinable()) {
            // Closing a PCM waits on the sound server; a server that has
            // stopped answering must not keep the program from ending.
            if (!closed.valid() || closed.wait_for(CloseTimeout) == std::future_status::ready)
                t.join();
            else
                t.detach();
        }
        std::lock_guard lock(m_mutex);
        m_running = false;
        m_deliver = nullptr;
    }

    void release() override
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_releasedAt = std::chrono::steady_clock::now();
    }

private:
    void loop(snd_pcm_t* pcm, snd_pcm_uframes_t period)
    {
        const bool idle = read(pcm, period);
        std::lock_guard lock(m_mutex);
        // A stream that broke (server gone) is reopened by the next open.
        if (!idle && !m_stop)
            m_failed = true;
        m_loopDone = true;
        m_loopEnded.notify_all();
    }

    // Reads until halted or broken (false) or idle for too long (true).
    bool read(snd_pcm_t* pcm, snd_pcm_uframes_t period)
    {
        const unsigned frameBytes = m_format.nBlockAlign;
        std::vector<std::byte> buffer(period * frameBytes);
        // A stalled server may never send another period: waiting with a
        // timeout keeps halt() and the idle close bounded whatever it does.
        while (!m_stop) {
            const int ready = snd_pcm_wait(pcm, WaitMilliseconds);
            snd_pcm_sframes_t n = 0;
            if (ready < 0)
                n = ready;
            else if (ready > 0)
                n = snd_pcm_readi(pcm, buffer.data(), period);
            if (n < 0 && n != -EAGAIN) {
                // An overrun (e.g. the process was stopped) restarts the stream.
                if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0 || snd_pcm_start(pcm) < 0)
                    break;
                continue;
            }
            Deliver deliver;
            {
                std::lock_guard lock(m_mutex);
                if (m_released && std::chrono::steady_clock::now() - m_releasedAt > IdleTimeout) {
                    // Decided under the lock, so a run() either keeps this
                    // stream or finds it stopped and opens a new one.
                    m_running = false;
                    return true;
                }
                deliver = m_deliver;
            }
            if (deliver && n > 0)
                deliver(buffer.data(), static_cast<std::size_t>(n) * frameBytes);
        }
        return false;
    }

    const std::string m_device;
    std::mutex m_mutex;
    std::thread m_thread;
    std::future<void> m_closed;
    std::condition_variable m_loopEnded;
    bool m_loopDone = true;
    std::atomic<bool> m_stop{false};
    bool m_running = false;
    bool m_failed = false;
    bool m_released = false;
    std::chrono::steady_clock::time_point m_releasedAt;
    WAVEFORMATEX m_format{};
    Deliver m_deliver;
};

} // namespace

std::unique_ptr<CaptureSource> makeAlsaCaptureSource(const std::string& device)
{
    return std::make_unique<AlsaCaptureSource>(device);
}

} // namespace korvelo
