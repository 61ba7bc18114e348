// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The logical wave-input device shared by the streaming back ends: one open
// at a time, a queue of headers filled in order from a CaptureSource whose
// stream keeps running across logical opens and closes, so that a block
// completes one block's duration after its request. Bytes that arrive while
// no buffer is queued and started are dropped.

#include "platform/mm/wavebackend.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace korvelo {

class WaveEngine final : public WaveBackend {
public:
    using Post = std::function<void(const WaveNotification&)>;
    WaveEngine(std::unique_ptr<CaptureSource> source, Post post);
    ~WaveEngine() override;
    WaveEngine(const WaveEngine&) = delete;
    WaveEngine& operator=(const WaveEngine&) = delete;

    MMRESULT query(UINT deviceId, const WAVEFORMATEX& format, DWORD flags) override;
    MMRESULT open(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX& format,
                  DWORD_PTR callback, DWORD_PTR instance, DWORD flags) override;
    MMRESULT prepare(HWAVEIN handle, WAVEHDR& header) override;
    MMRESULT unprepare(HWAVEIN handle, WAVEHDR& header) override;
    MMRESULT addBuffer(HWAVEIN handle, WAVEHDR& header) override;
    MMRESULT start(HWAVEIN handle) override;
    MMRESULT reset(HWAVEIN handle) override;
    MMRESULT close(HWAVEIN handle) override;

    // Called by the source (any thread): bytes in the open format.
    void deliver(const std::byte* data, std::size_t bytes);
    // Called by the source (any thread) when its stream broke: every queued
    // buffer comes back done with what it holds, as after a reset, and so
    // does any queued later on this open. The next open opens the stream
    // afresh and answers why it cannot.
    void lost();

private:
    struct OpenDevice {
        HWAVEIN handle;
        HWND target;
        WAVEFORMATEX format;
        bool started = false;
        bool lost = false;
        std::deque<WAVEHDR*> queue;
    };
    bool isOpen(HWAVEIN handle) const;
    // Marks the queued buffers done and empties the queue; with m_mutex held.
    void giveBackLocked(std::vector<WaveNotification>& given);
    MMRESULT setPrepared(HWAVEIN handle, WAVEHDR& header, bool prepared);

    std::unique_ptr<CaptureSource> m_source;
    Post m_post;
    mutable std::mutex m_mutex;
    std::optional<OpenDevice> m_open;
    bool m_opening = false;  // an open is starting the source: a second one is refused
    bool m_lostWhileOpening = false;  // the stream broke while an open was starting it
    std::uintptr_t m_nextHandle = 1;
};

} // namespace korvelo
