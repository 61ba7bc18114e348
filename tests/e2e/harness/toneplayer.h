// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sound played into the test sink while the tuner listens: a pacat of its
// own for raw samples, and a steady tone fed to one from a thread.

#include "tests/support/process.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace korvelo::e2e {

// The end-to-end tests run their processes through the tests' one runner.
using namespace korvelo::test;

// The rate of the samples a player writes.
inline constexpr int PlayRate = 44100;

// A client playing raw mono samples from its stdin into the test sink.
// A playback stream with a short latency makes the sink, and with it the
// monitor the tuner records from, run in short chunks: so a client plays
// only while it is needed, with the latency its use asks for.
inline Process startPacat(const std::string& log, int latencyMs)
{
    return Process::start({"pacat", "--playback", "--raw", "--format=s16le", "--rate=" + std::to_string(PlayRate),
                           "--channels=1", "--device=" + envOr("KORVELO_TEST_PLAY_SINK"),
                           "--latency-msec=" + std::to_string(latencyMs)},
                          {}, log, true);
}

// A steady tone through a pacat of its own, fed from a thread until
// stopped; the pipe's back-pressure paces it.
class TonePlayer {
public:
    TonePlayer(std::string log, double hz) : m_log(std::move(log)), m_hz(hz) {}
    ~TonePlayer() { stop(); }
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    // Plays the tone, going on with it when it plays already. False when
    // pacat cannot be started.
    bool start(double amplitude)
    {
        if (m_thread.joinable() && !m_broken && amplitude == m_amplitude)
            return true;
        stop();
        m_amplitude = amplitude;
        // Latency matters nothing for a steady tone; a long one wakes the
        // sound server least.
        try {
            m_pacat = startPacat(m_log, 100);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tone player: %s\n", e.what());
            return false;
        }
        // A whole number of periods per chunk: the chunks join without a step.
        constexpr int Chunk = PlayRate / 10;
        std::vector<std::int16_t> chunk(Chunk);
        for (int i = 0; i < Chunk; ++i)
            chunk[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
                std::lround(amplitude * std::sin(2.0 * std::numbers::pi * m_hz * i / PlayRate)));
        m_stop = false;
        m_broken = false;
        m_thread = std::thread([this, chunk = std::move(chunk)] {
            while (!m_stop) {
                if (!m_pacat.writeStdin(chunk.data(), chunk.size() * sizeof(std::int16_t))) {
                    m_broken = true;
                    return;
                }
            }
        });
        // A new playback stream is heard only after about two seconds.
        std::this_thread::sleep_for(WarmUp);
        return true;
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_pacat.pid() > 0) {
            // pacat plays what it holds (its latency's worth) and ends.
            m_pacat.closeStdin();
            m_pacat.wait(std::chrono::seconds(3));
            m_pacat = Process();
        }
    }
    bool broken() const { return m_broken; }

private:
    static constexpr auto WarmUp = std::chrono::seconds(3);
    std::string m_log;
    double m_hz;
    double m_amplitude = 0;
    Process m_pacat;
    std::thread m_thread;
    std::atomic<bool> m_stop{true};
    std::atomic<bool> m_broken{false};
};

} // namespace korvelo::e2e
