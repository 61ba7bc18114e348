// From pluck to needle on the real program: the time from the first sample
// of a pluck reaching the sound server to the needle being on the screen,
// and what the tuner costs while it listens.
//
// Needs the test display and sound server (bench/e2e/pluck_to_needle.sh
// starts both); without them it says so and exits 0.

#include "tests/e2e/harness/needlecheck.h"
#include "tests/e2e/harness/process.h"
#include "tests/e2e/harness/tuner.h"
#include "tests/e2e/harness/xsession.h"

#include "core/capturecycle.h"
#include "core/fftunit.h"
#include "core/tunings.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace korvelo::e2e {
namespace {

constexpr int PlayRate = 44100;
// Two pitches in turn, so each needle lands away from the one before.
constexpr double PluckHz[] = {84.0, 80.5};

struct Bench {
    TempDir dir{"korvelo-bench"};
    std::unique_ptr<XSession> x;
    std::unique_ptr<TunerSession> tuner;
    Process player;  // pacat, fed raw samples on stdin
    Screenshot blank;
    std::vector<std::vector<std::int16_t>> plucks;
    int next = 0;
};

Bench* g_bench = nullptr;

std::vector<std::int16_t> readWav(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
    if (info.channels != 1 || info.samplerate != PlayRate) {
        sf_close(f);
        throw std::runtime_error(path + ": expected mono at 44100 Hz");
    }
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames));
    sf_read_short(f, samples.data(), info.frames);
    sf_close(f);
    return samples;
}

void setUp(const std::string& program, const std::string& pluckTool)
{
    auto b = std::make_unique<Bench>();
    b->x = std::make_unique<XSession>();
    const std::string sink = envOr("KORVELO_TEST_PLAY_SINK");
    for (const double hz : PluckHz) {
        const std::string file = b->dir.file("pluck-" + std::to_string(hz) + ".wav");
        makePluck(pluckTool, file, {"--freq", std::to_string(hz), "--seconds", "0.7", "--decay", "0.25",
                                    "--rate", std::to_string(PlayRate)});
        b->plucks.push_back(readWav(file));
    }
    // One playback stream for the whole run: a new client per pluck would
    // add its connection time to every figure.
    b->player = Process::start({"pacat", "--playback", "--raw", "--format=s16le", "--rate=" + std::to_string(PlayRate),
                                "--channels=1", "--device=" + sink, "--latency-msec=10"},
                               {}, b->dir.file("pacat.log"), true);
    b->tuner = std::make_unique<TunerSession>(*b->x, program, std::vector<std::string>{}, tunerEnvironment(),
                                              b->dir.file("korvelo.log"));
    if (!b->tuner->dismissAbout())
        throw std::runtime_error("the About box did not close");
    std::this_thread::sleep_for(300ms);
    b->blank = b->tuner->capture(layout::Image2);
    b->tuner->clickControl(layout::Tune);
    std::this_thread::sleep_for(500ms);
    g_bench = b.release();
}

struct ProcSample {
    long ticks = 0;      // user + system clock ticks
    long rssKb = 0;
    long hwmKb = 0;
};

ProcSample sampleProc(pid_t pid)
{
    ProcSample s;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the command name, which sits in parentheses.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::vector<std::string> fields{std::istream_iterator<std::string>(rest), {}};
    if (fields.size() > 13)
        s.ticks = std::stol(fields[11]) + std::stol(fields[12]);  // utime, stime
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            s.rssKb = std::stol(line.substr(6));
        else if (line.rfind("VmHWM:", 0) == 0)
            s.hwmKb = std::stol(line.substr(6));
    }
    return s;
}

// Resident memory and CPU of the tuner while it listens to silence.
void BM_ListeningFootprint(benchmark::State& state)
{
    Bench& b = *g_bench;
    const pid_t pid = b.tuner->process().pid();
    for (auto _ : state) {
        const ProcSample before = sampleProc(pid);
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(5s);
        const ProcSample after = sampleProc(pid);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(seconds);
        state.counters["cpu_percent"] =
            100.0 * static_cast<double>(after.ticks - before.ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
        state.counters["rss_kB"] = static_cast<double>(after.rssKb);
        state.counters["peak_rss_kB"] = static_cast<double>(after.hwmKb);
    }
}

// One pluck per repetition: write it to the sound server, then poll the
// dial's window until the new needle is there.
void BM_PluckToNeedle(benchmark::State& state)
{
    Bench& b = *g_bench;
    for (auto _ : state) {
        const auto& samples = b.plucks[static_cast<std::size_t>(b.next++ % 2)];
        // Silence first: the last pluck and its second reading have died away.
        std::this_thread::sleep_for(1200ms);
        const Screenshot before = b.tuner->capture(layout::Image2);

        const auto t0 = Clock::now();
        if (!b.player.writeStdin(samples.data(), samples.size() * sizeof(std::int16_t))) {
            state.SkipWithError("pacat stopped taking samples");
            return;
        }
        int polls = 0;
        bool seen = false;
        auto t1 = t0;
        while (Clock::now() - t0 < 3s) {
            const Screenshot now = b.tuner->capture(layout::Image2);
            ++polls;
            t1 = Clock::now();
            if (!(now == before) && !(now == b.blank)) {
                seen = true;
                break;
            }
        }
        if (!seen) {
            state.SkipWithError("no new needle within 3 s of the pluck");
            return;
        }
        const double latency = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(latency);
        state.counters["poll_ms"] = 1000.0 * latency / polls;
    }
}

// The analysis part of the floor: transform and peak search of one recorded
// block, as the block handler runs them.
void BM_Analysis(benchmark::State& state)
{
    using namespace korvelo::FFTUnit;
    TargetFreq = TuningFreqs(1, 1);
    for (auto _ : state) {
        for (std::int32_t i = 0; i < FFTSize; ++i) {
            const double t = static_cast<double>(i) / SampleRate;
            Re[i] = i < RecordBlock ? static_cast<float>(32768.0 + 12000.0 * std::exp(-t / 0.25) * std::sin(2 * M_PI * 84.0 * t))
                                    : 32768.0f;
            Im[i] = 0.0f;
        }
        FFT();
        benchmark::DoNotOptimize(FindFrequency());
    }
}

double percentile95(const std::vector<double>& v)
{
    if (v.empty())
        return 0.0;
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank.
    const auto rank = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

} // namespace
} // namespace korvelo::e2e

int main(int argc, char** argv)
{
    using namespace korvelo::e2e;
    benchmark::Initialize(&argc, argv);
    const Requirement r = realServices(true);
    if (!r.met) {
        std::printf("bench_e2e: skipped: %s\n", r.reason.c_str());
        return realServicesRequired() ? 1 : 0;
    }
    try {
        setUp(KORVELO_PROGRAM, KORVELO_PLUCK);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_e2e: cannot start the tuner: %s\n", e.what());
        return 1;
    }
    // The floor no tuner of this cycle can beat: the rest of the listening
    // block holding the onset (at most one block) and the recorded block.
    std::printf("bench_e2e: floor = onset's 128-sample block (<= %.2f ms) + %.0f ms recording + analysis\n",
                1000.0 * korvelo::ListenBlock / korvelo::SampleRate,
                1000.0 * korvelo::RecordBlock / korvelo::SampleRate);

    benchmark::RegisterBenchmark("Analysis", BM_Analysis)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ListeningFootprint", BM_ListeningFootprint)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("PluckToNeedle", BM_PluckToNeedle)
        ->Iterations(1)->Repetitions(20)->UseManualTime()->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("p95", percentile95)->ReportAggregatesOnly(true);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    g_bench->tuner->closeMainWindow();
    g_bench->tuner->waitForExit(10s);
    delete g_bench;
    return 0;
}
