// SPDX-License-Identifier: GPL-3.0-or-later
// A recording as the input device: its samples are handed out at 4096 per
// second of wall-clock time, looping, as a microphone would deliver them.
// The file is decoded as it plays, so its length costs no memory. At each
// end it is opened again by its name, so a file that was replaced, or cut
// short and written again, plays as it is now; one that stays empty or
// unreadable is a lost device, with a line saying why.

#include "platform/recording/recording.h"
#include "platform/mm/wavebackend.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace korvelo {

namespace {

constexpr auto Tick = std::chrono::milliseconds(4);
// A file that cannot be opened again, or gives nothing, is tried this
// often, and taken as lost after this long.
constexpr auto ReopenInterval = std::chrono::milliseconds(250);
constexpr auto EmptyBound = std::chrono::seconds(8);

class RecordingCaptureSource final : public CaptureSource {
public:
    RecordingCaptureSource(std::string path, std::unique_ptr<RecordingStream> stream)
        : m_path(std::move(path)), m_stream(std::move(stream))
    {
    }
    ~RecordingCaptureSource() override { halt(); }

    MMRESULT query(const WAVEFORMATEX& format) override
    {
        const bool ok = format.nChannels == 1 && format.nSamplesPerSec == WaveRate
            && (format.wBitsPerSample == 16 || format.wBitsPerSample == 8);
        return ok ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
    }

    // A file that stayed empty is lost; the next open plays it again if it
    // has samples by then.
    MMRESULT run(const WAVEFORMATEX& format, Deliver deliver, Lost lost) override
    {
        const MMRESULT r = query(format);
        if (r != MMSYSERR_NOERROR)
            return r;
        bool gone = false;
        {
            std::lock_guard lock(m_mutex);
            gone = m_gone;
        }
        if (gone) {
            // The capture thread is the stream's only reader: it ends first.
            halt();
            std::lock_guard lock(m_mutex);
            reopen();
            if (!m_stream)
                return MMSYSERR_BADDEVICEID;
            m_gone = false;
            m_emptySince.reset();
        }
        {
            std::lock_guard lock(m_mutex);
            if (m_thread.joinable() && format.wBitsPerSample == m_bits) {
                m_deliver = std::move(deliver);
                m_lost = std::move(lost);
                return MMSYSERR_NOERROR;
            }
        }
        halt();
        std::lock_guard lock(m_mutex);
        m_bits = format.wBitsPerSample;
        m_deliver = std::move(deliver);
        m_lost = std::move(lost);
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
        m_lost = nullptr;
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
            Lost lost;
            if (!m_gone && m_emptySince && Clock::now() - *m_emptySince >= EmptyBound) {
                m_gone = true;
                lost = m_lost;
                std::fprintf(stderr, "%s: %s: the input recording has given no samples for %lld s (%s)\n",
                             program_invocation_short_name, m_path.c_str(),
                             static_cast<long long>(EmptyBound.count()), m_why.c_str());
            }
            lock.unlock();
            if (lost)
                lost();
            else if (deliver && !chunk.empty() && !m_gone)
                deliver(chunk.data(), chunk.size());
            lock.lock();
        }
    }

    // The file opened again by its name (replaced, or cut and written
    // again). When that fails (why is kept), the stream open before, if
    // any, starts again: a file removed from its folder still plays.
    void reopen()
    {
        m_lastTry = std::chrono::steady_clock::now();
        m_fresh = true;
        try {
            m_stream = std::make_unique<RecordingStream>(m_path);
            return;
        } catch (const RecordingError& e) {
            m_why = e.what();
        }
        try {
            if (m_stream)
                m_stream->rewind();
        } catch (const RecordingError&) {
            m_stream.reset();
        }
    }

    // The next `count` samples of the recording into m_pcm, from its start
    // again at its end; silence where the file gives none, while it is
    // tried again every ReopenInterval.
    void nextSamples(std::size_t count)
    {
        m_pcm.assign(count, 0);
        std::size_t done = 0;
        while (done < count) {
            if (!m_stream) {
                if (std::chrono::steady_clock::now() - m_lastTry < ReopenInterval)
                    break;
                reopen();
                if (!m_stream)
                    break;
            }
            std::size_t got = 0;
            try {
                got = m_stream->read(m_pcm.data() + done, count - done);
            } catch (const RecordingError& e) {
                m_why = e.what();
                got = 0;
            }
            done += got;
            if (got > 0) {
                m_fresh = false;
                m_emptySince.reset();
            }
            if (done == count)
                break;
            if (got == 0 && m_fresh) {
                // Nothing even from its start: tried again later by name.
                if (m_why.empty())
                    m_why = m_path + ": no samples";
                m_stream.reset();
                break;
            }
            reopen();
        }
        if (!m_stream && !m_emptySince)
            m_emptySince = std::chrono::steady_clock::now();
    }

    // Only the capture thread reads the stream; a new thread starts after
    // the old one has been joined.
    const std::string m_path;
    std::unique_ptr<RecordingStream> m_stream;
    bool m_fresh = true;  // nothing read since it was opened
    std::chrono::steady_clock::time_point m_lastTry{};
    std::optional<std::chrono::steady_clock::time_point> m_emptySince;
    std::string m_why;
    bool m_gone = false;  // taken as lost; under m_mutex
    Lost m_lost;
    std::vector<std::int16_t> m_pcm;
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
    return std::make_unique<RecordingCaptureSource>(path, std::make_unique<RecordingStream>(path));
}

} // namespace korvelo
