// SPDX-License-Identifier: GPL-3.0-or-later
// The listening cadence on the real back end, against the sound server
// (scripts/sound-server.sh): blocks completed per second, the delay from
// each Capture(128) to its notification, and the CPU time the process
// spends per second of listening. Without a server those benchmarks skip.

#include "bench/percentile.h"
#include "bench/measured.h"
#include "devices/devicestate.h"
#include "devices/messageandhalt.h"

#include "platform/mm/eventqueue.h"
#include "platform/fake/fakewave.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace korvelo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr HWND Window{1};

bool realAudio()
{
    const char* v = std::getenv("KORVELO_REAL_AUDIO");
    return v && std::string(v) == "1";
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The devices set up as at start-up, torn down afterwards.
struct Tuner {
    DeviceState devices;
    EventQueue queue;
    std::vector<std::string> messages;
    bool ok = false;

    explicit Tuner(const WaveBackendOptions& options)
    {
        setShowMessage([this](const std::string& m) { messages.push_back(m); });
        if (waveSelectBackend(options) != MMSYSERR_NOERROR)
            return;
        waveSetNotificationSink(&queue);
        devices.WaveInp = std::make_unique<TWaveInp>(devices);
        devices.WaveInp->ProbeFormat(Window);
        ok = devices.WaveInp->LastResult == 0;
    }
    ~Tuner()
    {
        waveSetNotificationSink(nullptr);
        devices.Wav.reset();
        devices.WaveInp.reset();
        setShowMessage(nullptr);
        waveSelectBackend({"fake", "", ""});
    }
};

// The devices on the ALSA back end against the sound server, or nullptr
// with the benchmark skipped and the reason given.
std::unique_ptr<Tuner> serverTuner(benchmark::State& state)
{
    if (!realAudio()) {
        bench::couldNotMeasure(state, "no sound server (KORVELO_REAL_AUDIO is not 1)");
        return nullptr;
    }
    auto tuner = std::make_unique<Tuner>(WaveBackendOptions{"alsa", "", ""});
    if (!tuner->ok) {
        bench::couldNotMeasure(state, "the probe failed");
        return nullptr;
    }
    return tuner;
}

// Listens as the capture cycle does for a few seconds: Capture(128), wait
// for MM_WIM_DATA, Close, next block.
void BM_ListeningCadence(benchmark::State& state)
{
    const auto server = serverTuner(state);
    if (!server)
        return;
    Tuner& tuner = *server;
    // Warm the stream up: a server's first stream can be slow to start.
    tuner.devices.WaveInp->Capture(128);
    tuner.queue.wait(std::chrono::seconds(5));
    tuner.devices.WaveInp->Close();
    tuner.queue.wait(std::chrono::milliseconds(50));

    std::vector<double> delays;
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        const double cpuBegin = cpuSeconds();
        while (Clock::now() - begin < std::chrono::seconds(3)) {
            const auto asked = Clock::now();
            tuner.devices.WaveInp->Capture(128);
            const auto n = tuner.queue.wait(std::chrono::seconds(2));
            const auto arrived = Clock::now();
            tuner.devices.WaveInp->Close();
            if (!n) {
                bench::couldNotMeasure(state, "a block never completed");
                return;
            }
            delays.push_back(std::chrono::duration<double, std::milli>(arrived - asked).count());
        }
        wall += std::chrono::duration<double>(Clock::now() - begin).count();
        cpu += cpuSeconds() - cpuBegin;
    }
    state.counters["blocks_per_s"] = static_cast<double>(delays.size()) / wall;
    state.counters["delay_median_ms"] = bench::percentile(delays, 0.5);
    state.counters["delay_p95_ms"] = bench::percentile(delays, 0.95);
    state.counters["cpu_ms_per_s"] = 1000 * cpu / wall;
    state.counters["messages"] = static_cast<double>(tuner.messages.size());
}
BENCHMARK(BM_ListeningCadence)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// What one block's open, prepare, queue, start, unprepare, reset and close
// cost on the running stream, without waiting for the samples.
void BM_AlsaBlockOpenClose(benchmark::State& state)
{
    const auto server = serverTuner(state);
    if (!server)
        return;
    Tuner& tuner = *server;
    for (auto _ : state) {
        tuner.devices.WaveInp->Capture(128);
        tuner.devices.WaveInp->Close();
        tuner.queue.clear();
    }
}
BENCHMARK(BM_AlsaBlockOpenClose)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same block on the scripted fake: the cost of the layer itself.
void BM_FakeBlockCycle(benchmark::State& state)
{
    Tuner tuner({"fake", "", ""});
    FakeWaveBackend* fake = waveFakeBackend();
    const std::vector<std::int16_t> sound(128, 5);
    for (auto _ : state) {
        tuner.devices.WaveInp->Capture(128);
        fake->feedSamples16(sound);
        fake->deliverNotifications();
        benchmark::DoNotOptimize(tuner.queue.tryTake());
        tuner.devices.WaveInp->Close();
        if (state.iterations() % 1024 == 0) {
            state.PauseTiming();
            fake->clearCalls();  // the log would grow without end
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_FakeBlockCycle)->Unit(benchmark::kMicrosecond);

} // namespace

KORVELO_BENCH_MAIN("bench_platform");
