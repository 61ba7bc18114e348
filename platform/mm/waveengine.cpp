// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mm/waveengine.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace korvelo {

// Turns a continuous byte stream into filled headers for one open handle. Callers queue headers
// with addBuffer() and the source's callback copies bytes into them in deliver(). Both sides meet
// in m_open, which is guarded by m_mutex. Finished headers are gathered in a local vector under
// the lock and posted only after it is released. A caller opens, prepares and queues headers and
// calls start(); reset() empties the queue, without which close() refuses while headers wait.
WaveEngine::WaveEngine(std::unique_ptr<CaptureSource> source, Post post)
    : m_source(std::move(source)), m_post(std::move(post))
{
}

WaveEngine::~WaveEngine()
{
    // The callbacks given to run() capture this, and m_source is declared first, so it is
    // destroyed last. Halting here comes before the mutex, m_post and m_open are gone.
    m_source->halt();
}

bool WaveEngine::isOpen(HWAVEIN handle) const
{
    // Reads m_open without locking, so the caller must hold m_mutex. With no device open, no
    // handle matches.
    return m_open && m_open->handle == handle;
}

MMRESULT WaveEngine::query(UINT, const WAVEFORMATEX& format, DWORD)
{
    return m_source->query(format);
}

MMRESULT WaveEngine::open(HWAVEIN* handle, UINT, const WAVEFORMATEX& format,
                          DWORD_PTR callback, DWORD_PTR, DWORD)
{
    {
        std::lock_guard lock(m_mutex);
        // m_opening covers the unlocked stretch below, when m_open is still empty.
        if (m_open || m_opening)
            return MMSYSERR_ALLOCATED;
        m_opening = true;
        m_lostWhileOpening = false;
    }
    // Not under the lock: the source's thread takes it in deliver().
    const MMRESULT r = m_source->run(
        format, [this](const std::byte* data, std::size_t bytes) { deliver(data, bytes); },
        [this] { lost(); });
    std::lock_guard lock(m_mutex);
    // Cleared under the same lock that sets m_open below, so lost() never falls between the two
    // and misses a break. Clearing it before the result check lets a failed open be tried again.
    m_opening = false;
    if (r != MMSYSERR_NOERROR)
        return r;
    // A stream that broke before this open was made gives back at once.
    OpenDevice device{HWAVEIN{m_nextHandle++}, HWND{callback}, format, false, m_lostWhileOpening, {}};
    // Zero is skipped when the counter wraps, so no open gets a null handle.
    if (m_nextHandle == 0)
        m_nextHandle = 1;
    *handle = device.handle;
    m_open = std::move(device);
    return MMSYSERR_NOERROR;
}

MMRESULT WaveEngine::prepare(HWAVEIN handle, WAVEHDR& header)
{
    return setPrepared(handle, header, true);
}

MMRESULT WaveEngine::unprepare(HWAVEIN handle, WAVEHDR& header)
{
    return setPrepared(handle, header, false);
}

// A queued header belongs to the device: neither prepared nor unprepared.
MMRESULT WaveEngine::setPrepared(HWAVEIN handle, WAVEHDR& header, bool prepared)
{
    std::lock_guard lock(m_mutex);
    if (!isOpen(handle))
        return MMSYSERR_INVALHANDLE;
    if (header.dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    if (prepared)
        header.dwFlags |= WHDR_PREPARED;
    else
        header.dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveEngine::addBuffer(HWAVEIN handle, WAVEHDR& header)
{
    std::vector<WaveNotification> given;
    {
        std::lock_guard lock(m_mutex);
        if (!isOpen(handle))
            return MMSYSERR_INVALHANDLE;
        if (!(header.dwFlags & WHDR_PREPARED))
            return WAVERR_UNPREPARED;
        if (header.dwFlags & WHDR_INQUEUE)
            return WAVERR_STILLPLAYING;
        // Only whole blocks fit: with nBlockAlign 4, 4096 bytes pass, while 4098 leave 2 over and
        // are refused. Otherwise the next header would begin in the middle of a block.
        if (header.dwBufferLength % m_open->format.nBlockAlign != 0)
            return MMSYSERR_INVALPARAM;
        // WHDR_PREPARED survives, so a returned header can be queued again without another
        // prepare().
        header.dwFlags = (header.dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        header.dwBytesRecorded = 0;
        header.lpNext = nullptr;
        // Only the pointer is kept; the header and its data must stay alive until given back.
        m_open->queue.push_back(&header);
        // Nothing will fill it on a lost stream: back at once, as the
        // stream's end gave back the others.
        if (m_open->lost)
            giveBackLocked(given);
    }
    // Posted unlocked, since a receiver that calls back into the engine would otherwise block on
    // m_mutex.
    for (const auto& n : given)
        m_post(n);
    return MMSYSERR_NOERROR;
}

MMRESULT WaveEngine::start(HWAVEIN handle)
{
    std::lock_guard lock(m_mutex);
    if (!isOpen(handle))
        return MMSYSERR_INVALHANDLE;
    m_open->started = true;
    return MMSYSERR_NOERROR;
}

void WaveEngine::giveBackLocked(std::vector<WaveNotification>& given)
{
    // Oldest first, with dwBytesRecorded untouched, so a partly filled header tells how much it
    // holds.
    for (WAVEHDR* h : m_open->queue) {
        h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        given.push_back({m_open->target, MM_WIM_DATA, m_open->handle, h});
    }
    m_open->queue.clear();
}

MMRESULT WaveEngine::reset(HWAVEIN handle)
{
    std::vector<WaveNotification> given;
    {
        std::lock_guard lock(m_mutex);
        if (!isOpen(handle))
            return MMSYSERR_INVALHANDLE;
        // Headers queued after this wait unfilled until the next start(), unless the stream is
        // lost.
        m_open->started = false;
        giveBackLocked(given);
    }
    for (const auto& n : given)
        m_post(n);
    return MMSYSERR_NOERROR;
}

void WaveEngine::lost()
{
    std::vector<WaveNotification> given;
    {
        std::lock_guard lock(m_mutex);
        if (!m_open) {
            // Between the stream's start and the device made of it.
            if (m_opening)
                m_lostWhileOpening = true;
            return;
        }
        // Stays set until close() discards the device; reset() and start() do not clear it.
        m_open->lost = true;
        giveBackLocked(given);
    }
    for (const auto& n : given)
        m_post(n);
}

MMRESULT WaveEngine::close(HWAVEIN handle)
{
    std::lock_guard lock(m_mutex);
    if (!isOpen(handle))
        return MMSYSERR_INVALHANDLE;
    if (!m_open->queue.empty())
        return WAVERR_STILLPLAYING;
    // The stream underneath keeps running for a while so the next open is
    // cheap; the source closes it when no open follows.
    m_open.reset();
    m_source->release();
    return MMSYSERR_NOERROR;
}

void WaveEngine::deliver(const std::byte* data, std::size_t bytes)
{
    std::vector<WaveNotification> done;
    {
        std::lock_guard lock(m_mutex);
        if (!m_open || !m_open->started)
            return;
        // One delivery can finish several headers: 1000 bytes into three of 400 complete two and
        // leave 200 in the third, which stays at the front for the next call.
        while (bytes > 0 && !m_open->queue.empty()) {
            WAVEHDR* h = m_open->queue.front();
            // Cannot wrap below zero, because each copy is capped at the room left.
            const std::size_t room = h->dwBufferLength - h->dwBytesRecorded;
            const std::size_t n = std::min(room, bytes);
            std::memcpy(h->lpData + h->dwBytesRecorded, data, n);
            h->dwBytesRecorded += static_cast<DWORD>(n);
            data += n;
            bytes -= n;
            if (h->dwBytesRecorded == h->dwBufferLength) {
                h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
                m_open->queue.pop_front();
                done.push_back({m_open->target, MM_WIM_DATA, m_open->handle, h});
            }
        }
    }
    for (const auto& n : done)
        m_post(n);
}

} // namespace korvelo
