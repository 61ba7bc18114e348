// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tests' one player of sound into the test sink: a recording through
// paplay, a pacat of its own for raw samples, and a steady tone fed to one
// from a thread.

#include "tests/support/serverobjects.h"
#include "tests/support/process.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace korvelo::test {

// The rate of the samples a player writes.
inline constexpr int PlayRate = 44100;

// A client playing raw mono samples from its stdin into the test sink.
// A playback stream with a short latency makes the sink, and with it the
// monitor the tuner records from, run in short chunks: so a client plays
// only while it is needed, with the latency its use asks for. With a
// processTimeMs the server asks for more only once that much has played.
inline Process startPacat(const std::string& log, int latencyMs, int processTimeMs = 0)
{
    std::vector<std::string> argv{"pacat", "--playback", "--raw", "--format=s16le",
                                  "--rate=" + std::to_string(PlayRate), "--channels=1",
                                  "--device=" + envOr("KORVELO_TEST_PLAY_SINK"),
                                  "--latency-msec=" + std::to_string(latencyMs)};
    if (processTimeMs > 0)
        argv.push_back("--process-time-msec=" + std::to_string(processTimeMs));
    return Process::start(argv, {}, log, true);
}

// The same for a sound that goes on (a steady tone): the sink still runs in
// chunks of sinkLatencyMs, but the client keeps four seconds queued in the
// server and is asked for more only when two are left, so a busy machine
// cannot starve it into gaps, as it can a client that refills every few
// milliseconds. The server sets the sink's latency to half of what the
// queue holds beyond two requests: (4000 - 2 * request) / 2.
inline Process startQueuedPacat(const std::string& log, int sinkLatencyMs)
{
    constexpr int QueueMs = 4000;
    return startPacat(log, QueueMs, QueueMs / 2 - sinkLatencyMs);
}

// A recording played into a sink (the test sink unless named); latencyMs 0
// keeps paplay's own, which makes the monitor deliver in bursts.
inline Process playFile(const std::string& file, const std::string& sink = {}, int latencyMs = 0)
{
    std::vector<std::string> argv{"paplay", "--device=" + (sink.empty() ? envOr("KORVELO_TEST_PLAY_SINK") : sink)};
    if (latencyMs > 0)
        argv.push_back("--latency-msec=" + std::to_string(latencyMs));
    argv.push_back(file);
    return Process::start(argv);
}

// A steady tone of whole hertz through a pacat of its own, fed from a
// thread until stopped; the pipe's back-pressure paces it. warmUp is how
// long after the stream is listed start() still waits: what plays is heard
// by a recorder already running, but a new stream is heard only after about
// two seconds by one that measures from its first block.
class TonePlayer {
public:
    TonePlayer(std::string log, int hz, std::chrono::milliseconds warmUp = {})
        : m_log(std::move(log)), m_hz(hz), m_warmUp(warmUp)
    {
    }
    ~TonePlayer() { stop(); }
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    // Plays the tone, going on with it when it plays already. False when
    // pacat cannot be started or the server lists no stream of it in 10 s.
    bool start(double amplitude)
    {
        if (m_thread.joinable() && !m_broken && amplitude == m_amplitude)
            return true;
        stop();
        m_amplitude = amplitude;
        std::signal(SIGPIPE, SIG_IGN);  // a player that dies ends the feed, not the test
        // A steady tone needs no short chunks: 30 ms wakes the sound server
        // seldom and still keeps the monitor steady.
        try {
            m_pacat = startQueuedPacat(m_log, 30);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tone player: %s\n", e.what());
            return false;
        }
        // One second of a whole-hertz tone: the chunks join without a step.
        std::vector<std::int16_t> chunk(PlayRate);
        for (int i = 0; i < PlayRate; ++i)
            chunk[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
                std::lround(amplitude * std::sin(2.0 * std::numbers::pi * m_hz * i / PlayRate)));
        m_stop = false;
        m_broken = false;
        m_thread = std::thread([this, chunk = std::move(chunk)] {
            while (!m_stop) {
                if (!m_pacat.writeStdin(chunk.data(), chunk.size() * sizeof(std::int16_t))) {
                    m_broken = !m_stop;  // not the end stop() makes
                    return;
                }
            }
        });
        if (!waitForServerObject("sink-inputs", m_pacat.pid(), std::chrono::seconds(10))) {
            std::fprintf(stderr, "tone player: the server lists no stream of pacat\n");
            stop();
            return false;
        }
        std::this_thread::sleep_for(m_warmUp);
        return true;
    }
    void stop()
    {
        m_stop = true;
        // pacat is ended, not drained: it holds seconds of the tone, which
        // would go on playing. The feed, blocked on the full pipe, then
        // fails its write and ends.
        if (m_pacat.pid() > 0)
            m_pacat.signal(SIGTERM);
        if (m_thread.joinable())
            m_thread.join();
        if (m_pacat.pid() > 0) {
            m_pacat.stop();
            m_pacat = Process();
        }
    }
    bool broken() const { return m_broken; }

private:
    std::string m_log;
    int m_hz;
    std::chrono::milliseconds m_warmUp;
    double m_amplitude = 0;
    Process m_pacat;
    std::thread m_thread;
    std::atomic<bool> m_stop{true};
    std::atomic<bool> m_broken{false};
};

} // namespace korvelo::test
