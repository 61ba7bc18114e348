// A recording as the input device: its samples are handed out at 4096 per
// second of wall-clock time, looping, as a microphone would deliver them.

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
    explicit RecordingCaptureSource(std::vector<std::int16_t> samples) : m_samples(std::move(samples)) {}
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
            if (due > sent + WaveRate) {
                const std::uint64_t skipped = due - sent - WaveRate;
                m_position = (m_position + skipped % m_samples.size()) % m_samples.size();
                sent += skipped;
            }
            chunk.clear();
            for (; sent < due; ++sent) {
                const std::int16_t s = m_samples[m_position];
                m_position = (m_position + 1) % m_samples.size();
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

    const std::vector<std::int16_t> m_samples;
    std::size_t m_position = 0;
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
    auto samples = readRecording(path);
    if (samples.empty())
        throw RecordingError(path + ": no samples");
    return std::make_unique<RecordingCaptureSource>(std::move(samples));
}

} // namespace korvelo
