// A recording as the input device: its samples are handed out at 4096 per
// second of wall-clock time, looping, as a microphone would deliver them.
// The file is decoded as it plays, so its length costs no memory.

#include "platform/recording/recording.h"
#include "wavebackend.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace korvelo {

namespace {

constexpr auto Tick = std::chrono::milliseconds(4);

class RecordingCaptureSource final : public CaptureSource {
public:
    explicit RecordingCaptureSource(std::unique_ptr<RecordingStream> stream) : m_stream(std::move(stream)) {}
    ~RecordingCaptureSource() override { halt(); }

    MMRESULT query(const WAVEFORMATEX& format) override
    {
        const bool ok = format.nChannels == 1 && format.nSamplesPerSec == WaveRate
            && (format.wBitsPerSample == 16 || format.wBitsPerSample == 8);
        return ok ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
    }

    // A file never goes away: `lost` is never called.
    MMRESULT run(const WAVEFORMATEX& format, Deliver deliver, Lost) override
    {
        const MMRESULT r = query(format);
        if (r != MMSYSERR_NOERROR)
            return r;
        {
            std::lock_guard lock(m_mutex);
            if (m_thread.joinable() && format.wBitsPerSample == m_bits) {
                m_deliver = std::move(deliver);
                return MMSYSERR_NOERROR;
            }
        }
        halt();
        std::lock_guard lock(m_mutex);
        m_bits = format.wBitsPerSample;
        m_deliver = std::move(deliver);
        m_stop = false;
        m_thread = std::thread([this] { loop(); });
        return MMSYSERR_NOERROR;
    }

    void halt() override
    {
        std::thread t;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            t = std::move(m_thread);
        }
        m_wake.notify_all();
        if (t.joinable())
            t.join();
        std::lock_guard lock(m_mutex);
        m_deliver = nullptr;
    }

private:
    void loop()
    {
        using Clock = std::chrono::steady_clock;
        const auto begin = Clock::now();
        std::uint64_t sent = 0;
        std::vector<std::byte> chunk;
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            m_wake.wait_for(lock, Tick, [this] { return m_stop.load(); });
            if (m_stop)
                break;
            const auto elapsed = Clock::now() - begin;
            const auto due = static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()
                * WaveRate / 1000000);
            // After a long stall (the process stopped, the machine
            // suspended) drop what is owed beyond a second, as a sound card
            // overrunning its buffer would, rather than deliver it at once.
            // The recording goes on where it was: skipping ahead in it would
            // mean decoding all that was dropped.
            if (due > sent + WaveRate)
                sent = due - WaveRate;
            const auto count = static_cast<std::size_t>(due - sent);
            sent = due;
            lock.unlock();
            nextSamples(count);
            lock.lock();
            if (m_stop)
                break;
            chunk.clear();
            for (const std::int16_t s : m_pcm) {
                const auto u = static_cast<std::uint16_t>(s);
                if (m_bits == 16) {
                    chunk.push_back(static_cast<std::byte>(u & 0xFF));
                    chunk.push_back(static_cast<std::byte>(u >> 8));
                } else {
                    // Unsigned 8-bit: the high byte moved to silence at 128.
                    chunk.push_back(static_cast<std::byte>((u >> 8) ^ 0x80));
                }
            }
            Deliver deliver = m_deliver;
            lock.unlock();
            if (deliver && !chunk.empty())
                deliver(chunk.data(), chunk.size());
            lock.lock();
        }
    }

    // The next `count` samples of the recording into m_pcm, from its start
    // again at its end. A file that fails while it plays (changed or cut
    // short on disk) is started again; one that gives nothing even from its
    // start is silence, so the cycle never waits on it.
    void nextSamples(std::size_t count)
    {
        m_pcm.assign(count, 0);
        std::size_t done = 0;
        bool restarted = false;
        while (done < count && !m_silent) {
            std::size_t got = 0;
            try {
                got = m_stream->read(m_pcm.data() + done, count - done);
            } catch (const RecordingError&) {
                got = 0;
            }
            done += got;
            if (done == count)
                break;
            if (got == 0 && restarted) {
                m_silent = true;
                break;
            }
            try {
                m_stream->rewind();
            } catch (const RecordingError&) {
                m_silent = true;
            }
            restarted = got == 0;
        }
    }

    // Only the capture thread reads the stream; a new thread starts after
    // the old one has been joined.
    const std::unique_ptr<RecordingStream> m_stream;
    std::vector<std::int16_t> m_pcm;
    bool m_silent = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    WORD m_bits = 0;
    Deliver m_deliver;
};

} // namespace

std::unique_ptr<CaptureSource> makeRecordingCaptureSource(const std::string& path)
{
    // Throws RecordingError naming the file; the selection reports it.
    return std::make_unique<RecordingCaptureSource>(std::make_unique<RecordingStream>(path));
}

} // namespace korvelo
