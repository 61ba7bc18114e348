// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Continuous capture for the stage view: the wave input opened once, a few
// short buffers kept queued, each given back full passed on and queued
// again, until stopped. The classic window's one-block-per-open cycle is
// untouched by it. On our layer the buffers come back through its
// notification sink; on Windows through winmm's callback, which posts each
// to a message window of the owner's thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvelo {

class StreamInput {
public:
    // Runs a call later on the thread that owns this object (the GUI thread).
    // Windows needs none: its message window is on that thread already.
    using Post = std::function<void(std::function<void()>)>;
    using Samples = std::function<void(const std::int16_t* samples, std::size_t count)>;
    // Why the stream stopped by itself (a lost device); it is closed then.
    using Failure = std::function<void(const std::string& message)>;

    StreamInput(Post post, Samples samples, Failure failure);
    ~StreamInput();
    StreamInput(const StreamInput&) = delete;
    StreamInput& operator=(const StreamInput&) = delete;

    // Opens the wave input (16 bits, else 8) and starts it. False, with the
    // message in *error, when it cannot be opened.
    bool start(std::string* error);
    // Resets and closes; buffers still on their way back are ignored.
    void stop();
    bool running() const { return m_running; }
    // The wave-input device the next start() opens, by the system's number;
    // the wave mapper unless chosen. Our layer takes the mapper only (its
    // device is selectCaptureDevice's).
    void setDevice(unsigned number) { m_device = number; }
    static constexpr unsigned Mapper = ~0u;

    static constexpr std::size_t BufferSamples = 128;
    static constexpr std::size_t Buffers = 6;

private:
    struct Buffer;
    void returned(void* header, std::uint64_t session);
    void fail(const std::string& message);

    Post m_post;
    Samples m_samples;
    Failure m_failure;
    std::vector<std::unique_ptr<Buffer>> m_buffers;
    std::vector<std::int16_t> m_converted;
    std::uintptr_t m_handle = 0;
    int m_bits = 16;
    unsigned m_device = Mapper;
    bool m_running = false;
    std::atomic<std::uint64_t> m_session{0};  // read by the sink on the capture thread
    struct Sink;
    std::unique_ptr<Sink> m_sink;
};

#if !defined(_WIN32) || defined(KORVELO_MM_LAYER)
// Chooses the ALSA capture device the wave input opens next ("default", a
// source's device); the stream must be stopped. (Windows: setDevice.)
bool selectCaptureDevice(const std::string& device, std::string* error);
#endif

} // namespace korvelo
