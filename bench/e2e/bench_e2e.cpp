// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on the test display and sound server: how long it takes
// to start (exec to the main window mapped, Start to the first listening
// block shown), what it costs while it listens (to silence, and to a tone
// that keeps it recording and analysing), its resident memory after a long
// listen, and the time from the first sample of a pluck reaching the sound
// server to the needle being on the screen; and for the stage view
// (--stage) its cost while it listens and the time from a pluck to its
// reading on the screen.
//
// Needs the test display and sound server (bench/e2e/pluck_to_needle.sh or
// scripts/run-bench.sh start both); without them it says so and fails, as
// it does when any of its benchmarks could not measure. Options of its own,
// before the benchmark library's:
//   --listen_seconds=S        length of each listening measurement (20)
//   --long_listen_seconds=S   a long listen for the resident memory after it
//                             (0, the default, leaves it out; 600 is ten
//                             minutes)
//   --program=PATH            the program to measure instead of this build's,
//                             e.g. an older build for figures side by side
#include "bench/measured.h"
#include "tests/e2e/harness/needlecheck.h"
#include "tests/support/process.h"
#include "tests/e2e/harness/procsample.h"
#include "tests/support/toneplayer.h"
#include "tests/e2e/harness/tuner.h"
#include "tests/e2e/harness/xsession.h"

#include "core/classic/capturecycle.h"
#include "core/classic/fftunit.h"
#include "core/classic/tunings.h"

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <csignal>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace korvelo::e2e {
namespace {

// Two pitches in turn, so each needle lands away from the one before.
constexpr double PluckHz[] = {84.0, 80.5};
// Steady tones played while the tuner listens. The level of a sine block is
// its mean absolute deviation, 2/pi of its amplitude: 560 gives about 356,
// under the start-up threshold of 400 yet on the level bar (200..2000); 8000
// gives about 5100, so every listening block starts a recording.
constexpr double QuietAmplitude = 560.0;
constexpr double LoudAmplitude = 8000.0;
constexpr double ToneHz = 110.0;

struct Options {
    double listenSeconds = 20.0;
    double longListenSeconds = 0.0;
    std::string program = KORVELO_PROGRAM;
};
Options g_options;

// When each top-level window was mapped, as the X server announces it to a
// connection of our own: polling for the window would add its interval.
class MapWatcher {
public:
    MapWatcher()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            throw std::runtime_error("cannot open the display for watching windows map");
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, False);
        m_thread = std::thread([this] { watch(); });
    }
    ~MapWatcher()
    {
        m_stop = true;
        m_thread.join();
        XCloseDisplay(m_display);
    }
    MapWatcher(const MapWatcher&) = delete;
    MapWatcher& operator=(const MapWatcher&) = delete;

    std::optional<Clock::time_point> mappedAt(WindowId id)
    {
        // The event may still be on its way when the poller saw the window.
        const auto deadline = Clock::now() + 2s;
        while (Clock::now() < deadline) {
            {
                std::lock_guard lock(m_mutex);
                if (const auto it = m_mapped.find(id); it != m_mapped.end())
                    return it->second;
            }
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }

private:
    void watch()
    {
        pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
        while (!m_stop) {
            while (XPending(m_display) > 0) {
                XEvent e;
                XNextEvent(m_display, &e);
                if (e.type == MapNotify) {
                    std::lock_guard lock(m_mutex);
                    m_mapped.emplace(e.xmap.window, Clock::now());
                }
            }
            poll(&fd, 1, 50);
        }
    }

    Display* m_display = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::map<WindowId, Clock::time_point> m_mapped;
};

struct Bench {
    TempDir dir{"korvelo-bench"};
    std::string program;
    std::unique_ptr<XSession> x;
    std::unique_ptr<TunerSession> tuner;  // the listening one, started on first use
    Process player;  // pacat for the plucks, started by the first
    std::unique_ptr<TonePlayer> tone;
    Screenshot blank;
    std::vector<std::vector<std::int16_t>> plucks;
    int next = 0;
    int sessions = 0;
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

std::unique_ptr<TunerSession> startTuner(Bench& b)
{
    return std::make_unique<TunerSession>(*b.x, b.program, std::vector<std::string>{}, tunerEnvironment(),
                                          b.dir.file("korvelo-" + std::to_string(b.sessions++) + ".log"));
}

void setUp(const std::string& program, const std::string& pluckTool)
{
    auto b = std::make_unique<Bench>();
    b->program = program;
    b->x = std::make_unique<XSession>();
    for (const double hz : PluckHz) {
        const std::string file = b->dir.file("pluck-" + std::to_string(hz) + ".wav");
        makePluck(pluckTool, file, {"--freq", std::to_string(hz), "--seconds", "0.7", "--decay", "0.25",
                                    "--rate", std::to_string(PlayRate)});
        b->plucks.push_back(readWav(file));
    }
    // The tuner measures from the tone's first block it hears.
    b->tone = std::make_unique<TonePlayer>(b->dir.file("pacat-tone.log"), static_cast<int>(ToneHz),
                                           std::chrono::seconds(3));
    g_bench = b.release();
}

// True when a step of the set-up answers no reason; else the benchmark
// fails with it.
bool ready(benchmark::State& state, const std::string& whyNot)
{
    if (whyNot.empty())
        return true;
    bench::couldNotMeasure(state, whyNot);
    return false;
}

// The tuner that listens from here on: started, About box closed, Start
// pressed. Answers an empty text when it is, else why not.
std::string listeningTuner(Bench& b)
{
    if (b.tuner)
        return b.tuner->process().running() ? std::string() : "the tuner ended while listening";
    try {
        b.tuner = startTuner(b);
    } catch (const std::exception& e) {
        return std::string("cannot start the tuner: ") + e.what();
    }
    if (!b.tuner->dismissAbout())
        return "the About box did not close";
    std::this_thread::sleep_for(300ms);
    b.blank = b.tuner->capture(layout::Image2);
    b.tuner->clickControl(layout::Tune);
    std::this_thread::sleep_for(500ms);
    return {};
}

// Waits until the area looks different from `before`; the time it did, or
// nothing within the timeout.
std::optional<Clock::time_point> waitForChange(TunerSession& tuner, const Rect& area, const Screenshot& before,
                                               std::chrono::milliseconds timeout, int& polls)
{
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        const Screenshot now = tuner.capture(area);
        ++polls;
        if (!(now == before))
            return Clock::now();
    }
    return std::nullopt;
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Exec to the main window mapped, and Start to the first listening block on
// the level bar (a quiet tone plays, so the first block shows without
// starting a recording; it goes on through the repetitions, so only the
// first waits for it to be heard). A fresh program each repetition.
void BM_StartUp(benchmark::State& state)
{
    Bench& b = *g_bench;
    if (!b.tone->start(QuietAmplitude)) {
        bench::couldNotMeasure(state, "pacat did not start");
        return;
    }
    std::unique_ptr<MapWatcher> watcher;
    try {
        watcher = std::make_unique<MapWatcher>();
    } catch (const std::exception& e) {
        bench::couldNotMeasure(state, e.what());
        return;
    }
    for (auto _ : state) {
        const auto exec = Clock::now();
        std::unique_ptr<TunerSession> tuner;
        try {
            tuner = startTuner(b);
        } catch (const std::exception& e) {
            bench::couldNotMeasure(state, std::string("cannot start the tuner: ") + e.what());
            return;
        }
        const auto mapped = watcher->mappedAt(tuner->mainWindow().id);
        if (!mapped || !tuner->dismissAbout()) {
            bench::couldNotMeasure(state, mapped ? "the About box did not close" : "no map of the main window was seen");
            return;
        }
        std::this_thread::sleep_for(300ms);
        const Screenshot empty = tuner->capture(layout::ProgressBar1);
        int polls = 0;
        const auto click = Clock::now();
        tuner->clickControl(layout::Tune);
        const auto shown = waitForChange(*tuner, layout::ProgressBar1, empty, 5s, polls);
        tuner->closeMainWindow();
        tuner->waitForExit(10s);
        if (!shown) {
            bench::couldNotMeasure(state, "the level bar showed no block within 5 s of Start");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(*mapped - exec).count());
        state.counters["to_mapped_ms"] = ms(*mapped - exec);
        state.counters["start_to_block_ms"] = ms(*shown - click);
        state.counters["poll_ms"] = ms(*shown - click) / polls;
    }
}

// What one listening stretch cost the tuner: CPU as a share of one core,
// for the whole process and per thread, and the threads' wake-ups.
struct ListenCost {
    double seconds = 0;
    double cpuPercent = 0;
    double rssKb = 0;
    double hwmKb = 0;
    std::string perThread;
};

std::optional<ListenCost> listenFor(pid_t pid, double seconds)
{
    const ProcSample before = sampleProc(pid);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const ProcSample after = sampleProc(pid);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!before.ok || !after.ok)
        return std::nullopt;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    ListenCost c;
    c.seconds = wall;
    c.cpuPercent = 100.0 * static_cast<double>(after.ticks - before.ticks) / tick / wall;
    c.rssKb = static_cast<double>(after.rssKb);
    c.hwmKb = static_cast<double>(after.hwmKb);
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(2);
    for (const auto& [name, use] : after.threads) {
        ThreadUse was;
        if (const auto it = before.threads.find(name); it != before.threads.end())
            was = it->second;
        const double percent = 100.0 * static_cast<double>(use.ticks - was.ticks) / tick / wall;
        const double wakeups = static_cast<double>(use.wakeups - was.wakeups) / wall;
        if (percent <= 0 && wakeups < 1)
            continue;
        text << (text.tellp() > 0 ? ", " : "") << name << ' ' << percent << "% " << std::lround(wakeups) << "/s";
    }
    c.perThread = text.str();
    return c;
}

// One process's cost while it listens, to silence (range 0) or to the
// loud tone (range 1), an iteration each.
void measureListening(benchmark::State& state, Bench& b, pid_t pid, const std::string& who)
{
    const bool tone = state.range(0) == 1;
    for (auto _ : state) {
        if (!tone) {
            b.tone->stop();
        } else if (!b.tone->start(LoudAmplitude)) {
            bench::couldNotMeasure(state, "pacat did not start");
            return;
        }
        // Let the first blocks of the new input go by.
        std::this_thread::sleep_for(1s);
        const auto cost = listenFor(pid, g_options.listenSeconds);
        b.tone->stop();
        if (!cost || b.tone->broken()) {
            bench::couldNotMeasure(state, cost ? "pacat stopped taking samples" : who + " ended while listening");
            return;
        }
        state.SetIterationTime(cost->seconds);
        state.counters["cpu_percent"] = cost->cpuPercent;
        state.counters["rss_MB"] = cost->rssKb / 1024.0;
        state.counters["peak_rss_MB"] = cost->hwmKb / 1024.0;
        state.SetLabel(std::string(tone ? "tone: " : "silence: ") + cost->perThread);
    }
}

// The whole tuner process while it listens: to silence (range 0) or to a
// tone that keeps it recording and analysing (range 1).
void BM_Listening(benchmark::State& state)
{
    Bench& b = *g_bench;
    if (!ready(state, listeningTuner(b)))
        return;
    measureListening(state, b, b.tuner->process().pid(), "the tuner");
}

// Resident memory after a long listen (a tone, so every block path runs).
void BM_LongListen(benchmark::State& state)
{
    Bench& b = *g_bench;
    if (!ready(state, listeningTuner(b)))
        return;
    for (auto _ : state) {
        const ProcSample start = sampleProc(b.tuner->process().pid());
        if (!b.tone->start(LoudAmplitude)) {
            bench::couldNotMeasure(state, "pacat did not start");
            return;
        }
        const auto cost = listenFor(b.tuner->process().pid(), g_options.longListenSeconds);
        b.tone->stop();
        if (!cost || !start.ok || b.tone->broken()) {
            bench::couldNotMeasure(state, "the tuner or pacat ended during the long listen");
            return;
        }
        state.SetIterationTime(cost->seconds);
        state.counters["rss_start_MB"] = static_cast<double>(start.rssKb) / 1024.0;
        state.counters["rss_MB"] = cost->rssKb / 1024.0;
        state.counters["peak_rss_MB"] = cost->hwmKb / 1024.0;
        state.counters["cpu_percent"] = cost->cpuPercent;
    }
}

// One playback stream for all plucks, at a short latency: a new client
// per pluck would add its connection time to every figure. Answers an
// empty text when it plays, else why not.
std::string pluckPlayer(Bench& b)
{
    if (b.player.pid() > 0)
        return {};
    try {
        b.player = startPacat(b.dir.file("pacat.log"), 10);
    } catch (const std::exception& e) {
        return std::string("pacat did not start: ") + e.what();
    }
    return {};
}

// One pluck per repetition: write it to the sound server, then poll the
// dial's window until the new needle is there.
void BM_PluckToNeedle(benchmark::State& state)
{
    Bench& b = *g_bench;
    if (!ready(state, listeningTuner(b)))
        return;
    b.tone->stop();  // plucks out of silence
    if (!ready(state, pluckPlayer(b)))
        return;
    for (auto _ : state) {
        const auto& samples = b.plucks[static_cast<std::size_t>(b.next++ % 2)];
        // Silence first: the last pluck and its second reading have died away.
        std::this_thread::sleep_for(1200ms);
        const Screenshot before = b.tuner->capture(layout::Image2);

        const auto t0 = Clock::now();
        if (!b.player.writeStdin(samples.data(), samples.size() * sizeof(std::int16_t))) {
            bench::couldNotMeasure(state, "pacat stopped taking samples");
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
            bench::couldNotMeasure(state, "no new needle within 3 s of the pluck");
            return;
        }
        const double latency = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(latency);
        state.counters["poll_ms"] = 1000.0 * latency / polls;
    }
}

// The stage view (korvelo --stage) listening from its start, with settings
// of its own, at its default size of 1000 x 700.
struct StageView {
    Process process;
    WindowInfo window;
};

std::optional<StageView> g_stage;

std::string stageView(Bench& b)
{
    if (g_stage)
        return g_stage->process.running() ? std::string() : "the stage view ended";
    EnvChanges env = tunerEnvironment();
    env["XDG_CONFIG_HOME"] = b.dir.file("stage-config");
    StageView v;
    v.process = Process::start({b.program, "--stage"}, env, b.dir.file("korvelo-stage.log"));
    const auto w = b.x->waitForWindow("Korvelo stage view", 15s);
    if (!w)
        return "no stage view appeared; its output:\n" + v.process.log();
    v.window = *w;
    g_stage = std::move(v);
    std::this_thread::sleep_for(1s);  // listening from its opening: the stream runs
    return {};
}

// The stage view's process while it listens: to silence (range 0) or to a
// tone it reads all the time (range 1). Goal: at most 2 % of a core.
void BM_StageListening(benchmark::State& state)
{
    Bench& b = *g_bench;
    if (!ready(state, stageView(b)))
        return;
    measureListening(state, b, g_stage->process.pid(), "the stage view");
}

// From a pluck's first sample written to the sound server to the stage
// view's reading (note, cents and Hz, the row under the choosers) changed
// on the screen. Goal: at most 150 ms.
void BM_StagePluckToReading(benchmark::State& state)
{
    Bench& b = *g_bench;
    if (!ready(state, stageView(b)))
        return;
    b.tone->stop();
    if (!ready(state, pluckPlayer(b)))
        return;
    const Rect& g = g_stage->window.geometry;
    const Rect reading{g.x, g.y + 90, g.width, 150};
    for (auto _ : state) {
        const auto& samples = b.plucks[static_cast<std::size_t>(b.next++ % 2)];
        // Silence first: the last pluck has died away and its reading is held, dimmed.
        std::this_thread::sleep_for(1200ms);
        const Screenshot before = b.x->capture(reading);
        const auto t0 = Clock::now();
        if (!b.player.writeStdin(samples.data(), samples.size() * sizeof(std::int16_t))) {
            bench::couldNotMeasure(state, "pacat stopped taking samples");
            return;
        }
        int polls = 0;
        std::optional<Clock::time_point> seen;
        while (Clock::now() - t0 < 3s) {
            const Screenshot now = b.x->capture(reading);
            ++polls;
            if (!(now == before)) {
                seen = Clock::now();
                break;
            }
        }
        if (!seen) {
            bench::couldNotMeasure(state, "no reading on the screen within 3 s of the pluck");
            return;
        }
        const double latency = std::chrono::duration<double>(*seen - t0).count();
        state.SetIterationTime(latency);
        state.counters["poll_ms"] = 1000.0 * latency / polls;
    }
}

// The analysis part of the floor: transform and peak search of one recorded
// block, as the block handler runs them.
void BM_Analysis(benchmark::State& state)
{
    const auto unit = korvelo::FFTUnit::create();
    korvelo::FFTUnit& fft = *unit;
    fft.TargetFreq = TuningFreqs(1, 1);
    for (auto _ : state) {
        for (std::int32_t i = 0; i < FFTSize; ++i) {
            const double t = static_cast<double>(i) / SampleRate;
            fft.Re[i] = i < RecordBlock ? static_cast<float>(32768.0 + 12000.0 * std::exp(-t / 0.25) * std::sin(2 * M_PI * 84.0 * t))
                                        : 32768.0f;
            fft.Im[i] = 0.0f;
        }
        fft.FFT();
        benchmark::DoNotOptimize(fft.FindFrequency());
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

// Takes this binary's own options out of argv; false on a bad value.
bool takeOptions(int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--program=", 0) == 0) {
            g_options.program = arg.substr(std::strlen("--program="));
            std::error_code error;
            if (!std::filesystem::is_regular_file(g_options.program, error)
                || access(g_options.program.c_str(), X_OK) != 0) {
                std::fprintf(stderr, "bench_e2e: %s: not an executable file\n", arg.c_str());
                return false;
            }
            continue;
        }
        double* target = nullptr;
        std::string value;
        for (const auto& [name, field] : {std::pair{"--listen_seconds=", &g_options.listenSeconds},
                                          std::pair{"--long_listen_seconds=", &g_options.longListenSeconds}}) {
            if (arg.rfind(name, 0) == 0) {
                target = field;
                value = arg.substr(std::strlen(name));
            }
        }
        if (!target) {
            argv[kept++] = argv[i];
            continue;
        }
        double v = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), v);
        if (error != std::errc() || end != value.data() + value.size() || !(v >= 0) || v > 24 * 3600) {
            std::fprintf(stderr, "bench_e2e: %s: expected seconds from 0 to 86400\n", arg.c_str());
            return false;
        }
        *target = v;
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

} // namespace
} // namespace korvelo::e2e

int main(int argc, char** argv)
{
    using namespace korvelo::e2e;
    if (!takeOptions(argc, argv))
        return 2;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    const Requirement r = realServices(true);
    if (!r.met) {
        std::fprintf(stderr, "bench_e2e: could not measure: %s\n", r.reason.c_str());
        return 1;
    }
    try {
        setUp(g_options.program, KORVELO_PLUCK);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_e2e: could not measure: %s\n", e.what());
        return 1;
    }
    // The floor no tuner of this cycle can beat: the rest of the listening
    // block holding the onset (at most one block) and the recorded block.
    std::printf("bench_e2e: floor = onset's 128-sample block (<= %.2f ms) + %.0f ms recording + analysis\n",
                1000.0 * korvelo::ListenBlock / korvelo::SampleRate,
                1000.0 * korvelo::RecordBlock / korvelo::SampleRate);

    // Start-up first: the listening tuner of the later ones is not yet there.
    benchmark::RegisterBenchmark("StartUp", BM_StartUp)
        ->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("Analysis", BM_Analysis)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Listening", BM_Listening)
        ->ArgName("tone")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("PluckToNeedle", BM_PluckToNeedle)
        ->Iterations(1)->Repetitions(20)->UseManualTime()->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("p95", percentile95)->ReportAggregatesOnly(true);
    if (g_options.longListenSeconds > 0)
        benchmark::RegisterBenchmark("LongListen", BM_LongListen)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    else
        std::printf("bench_e2e: the long listen is left out (--long_listen_seconds=600 runs ten minutes)\n");
    benchmark::RegisterBenchmark("StageListening", BM_StageListening)
        ->ArgName("tone")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("StagePluckToReading", BM_StagePluckToReading)
        ->Iterations(1)->Repetitions(20)->UseManualTime()->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("p95", percentile95)->ReportAggregatesOnly(true);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_stage) {
        g_stage->process.signal(SIGTERM);
        g_stage->process.wait(10s);
    }

    g_bench->tone->stop();
    if (g_bench->tuner) {
        g_bench->tuner->closeMainWindow();
        g_bench->tuner->waitForExit(10s);
    }
    delete g_bench;
    return korvelo::bench::exitCode("bench_e2e");
}
