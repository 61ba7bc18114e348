// SPDX-License-Identifier: GPL-3.0-or-later
// The continuous reading on plucks of every string of Normal: how soon
// after the onset the first reading comes, and how soon a reading within
// one cent of the pluck's pitch comes that stays there (medians over the
// strings, three detunings and four places of the onset within a hop), and
// the first reading at 32 places of the onset in the stage view's modes; and
// the cost of one reading of a ringing note, as the share of a core that 32
// readings a second take, on a string and over the stage view's chromatic
// range.

#include "bench/hopbyhop.h"
#include "bench/measured.h"
#include "bench/percentile.h"
#include "core/analysis/continuous.h"
#include "core/classic/precisereading.h"
#include "core/stage/stagemodel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace korvelo;

constexpr double Rate = 4096.0;
constexpr double NormalHz[6] = {82.36, 110.0, 146.83, 196.0, 246.94, 329.62};

// Silence, then an ideal string plucked at 0.13 of its length, the higher
// partials decaying faster (decay 0: all ringing on), on the 16-bit scale
// about 32768.
std::vector<float> pluck(double hz, double onsetSeconds, double seconds, double decay = 1.0)
{
    const auto total = static_cast<std::size_t>((onsetSeconds + seconds) * Rate);
    std::vector<float> out(total, 32768.0f);
    std::uint32_t noise = 99;
    for (std::size_t n = 0; n < total; ++n) {
        noise = noise * 1664525u + 1013904223u;
        const double t = static_cast<double>(n) / Rate - onsetSeconds;
        double v = static_cast<double>(noise >> 28) - 7.5;  // a little hiss throughout
        for (int k = 1; t >= 0.0 && k <= 24 && k * hz < 0.45 * Rate; ++k)
            v += 12000.0 * std::sin(std::numbers::pi * k * 0.13) / (k * k * std::sin(std::numbers::pi * 0.13))
                 * std::exp(-t * decay * (0.8 + 0.5 * (k - 1))) * std::sin(2.0 * std::numbers::pi * k * hz * t);
        out[n] = static_cast<float>(std::round(32768.0 + v));
    }
    return out;
}

void BM_ContinuousOnsetToReading(benchmark::State& state)
{
    std::vector<double> firsts, settled;
    int unsettled = 0;
    for (auto _ : state) {
        firsts.clear();
        settled.clear();
        unsettled = 0;
        for (int s = 0; s < 6; ++s) {
            for (const double cents : {-20.0, 0.0, 20.0}) {
                for (const int phase : {0, 32, 64, 96}) {
                    const double hz = NormalHz[s] * std::pow(2.0, cents / 1200.0);
                    const double onset = (1024.0 + phase) / Rate;
                    const auto samples = pluck(hz, onset, 2.0);
                    ContinuousReading reading(Rate, instrumentRange());
                    reading.selectString(stringWindow(static_cast<float>(NormalHz[s])));
                    std::vector<ContinuousEstimate> out;
                    reading.feed(samples.data(), samples.size(), out);
                    double first = -1.0;
                    double settledAt = -1.0;
                    for (const auto& e : out) {
                        const double since = e.time - onset;
                        if (since <= 0.0 || since > 1.5)
                            continue;
                        if (e.frequency && first < 0.0)
                            first = since;
                        const bool within
                            = e.frequency && std::abs(1200.0 * std::log2(*e.frequency / hz)) <= 1.0;
                        if (!within)
                            settledAt = -1.0;
                        else if (settledAt < 0.0)
                            settledAt = since;
                    }
                    if (first >= 0.0)
                        firsts.push_back(first);
                    if (settledAt >= 0.0)
                        settled.push_back(settledAt);
                    else
                        ++unsettled;
                }
            }
        }
    }
    if (firsts.empty() || settled.empty()) {
        bench::couldNotMeasure(state, "no pluck was read");
        return;
    }
    state.counters["first_reading_ms_median"] = 1000.0 * bench::percentile(firsts, 0.5);
    state.counters["first_reading_ms_max"] = 1000.0 * bench::percentile(firsts, 1.0);
    state.counters["within_1c_ms_median"] = 1000.0 * bench::percentile(settled, 0.5);
    state.counters["within_1c_ms_p95"] = 1000.0 * bench::percentile(settled, 0.95);
    state.counters["never_within_1c"] = unsettled;
    state.SetLabel("72 plucks: 6 strings x 3 detunings x 4 onsets in a hop; goals 60 ms, 200 ms");
}
BENCHMARK(BM_ContinuousOnsetToReading)->Iterations(1)->Unit(benchmark::kMillisecond);

// The first reading at every place of the onset within a hop (32 places,
// every fourth sample), on every string of Normal, in the stage view's
// modes: over the guitar's tuning (its default, the string chosen from the
// sound), over the chromatic range, and on the string itself; the worst and
// the median time from the onset to the first reading, per mode. The
// design's goal: 62.5 ms, one hop after the onset's, at any phase.
void BM_ContinuousFirstReadingEveryPhase(benchmark::State& state)
{
    stage::StageModel tuning;
    tuning.configure({stage::Mode::Tuning, stage::instrumentById("guitar")->tunings.front(), std::nullopt,
                      stage::ReferenceDefaultTenths, stage::DefaultInTuneBand});
    stage::StageModel chromatic;
    chromatic.configure({stage::Mode::Chromatic, stage::instrumentById("guitar")->tunings.front(), std::nullopt,
                         stage::ReferenceDefaultTenths, stage::DefaultInTuneBand});
    // Each range with the lowest note its first reading is ready for, as
    // the view sets them.
    const struct {
        const char* name;
        std::optional<PitchRange> range;  // nothing: on the string
        double promptLowHz;
    } modes[] = {{"tuning", tuning.readingRange(), tuning.promptLowHz()},
                 {"chromatic", chromatic.readingRange(), chromatic.promptLowHz()},
                 {"string", std::nullopt, 0.0}};
    constexpr int Phases = 32;
    std::vector<std::vector<float>> notes;
    for (const double hz : NormalHz)
        notes.push_back(pluck(hz, 0.0, 0.25));
    std::vector<std::vector<double>> firsts(std::size(modes));
    int unread = 0;
    for (auto _ : state) {
        for (auto& f : firsts)
            f.clear();
        unread = 0;
        for (std::size_t m = 0; m < std::size(modes); ++m) {
            for (std::size_t s = 0; s < 6; ++s) {
                for (int p = 0; p < Phases; ++p) {
                    const std::size_t onset = 1024 + static_cast<std::size_t>(p * 128 / Phases);
                    std::vector<float> samples(onset, 32768.0f);
                    samples.insert(samples.end(), notes[s].begin(), notes[s].end());
                    ContinuousReading reading(Rate, instrumentRange());
                    if (modes[m].range)
                        reading.selectRange(*modes[m].range, modes[m].promptLowHz);
                    else
                        reading.selectString(stringWindow(static_cast<float>(NormalHz[s])));
                    std::vector<ContinuousEstimate> out;
                    reading.feed(samples.data(), samples.size(), out);
                    double first = -1.0;
                    for (const auto& e : out) {
                        if (e.frequency && e.time * Rate > static_cast<double>(onset)) {
                            first = e.time - static_cast<double>(onset) / Rate;
                            break;
                        }
                    }
                    if (first < 0.0)
                        ++unread;
                    else
                        firsts[m].push_back(first);
                }
            }
        }
    }
    for (std::size_t m = 0; m < std::size(modes); ++m) {
        if (firsts[m].empty()) {
            bench::couldNotMeasure(state, std::string("no pluck was read in the ") + modes[m].name + " mode");
            return;
        }
        state.counters[std::string(modes[m].name) + "_first_ms_max"] = 1000.0 * bench::percentile(firsts[m], 1.0);
        state.counters[std::string(modes[m].name) + "_first_ms_median"] = 1000.0 * bench::percentile(firsts[m], 0.5);
    }
    state.counters["unread"] = unread;
    state.SetLabel("6 strings x 32 onsets in a hop per mode; goal 62.5 ms at any onset");
}
BENCHMARK(BM_ContinuousFirstReadingEveryPhase)->Iterations(1)->Unit(benchmark::kMillisecond);

// One hop of a low E ringing on (the most partials) read from a full
// window, hop by hop as the input gives them: the dearest reading there
// is, in the mode `select` puts the reading in.
template <typename Select>
void readHopsOfALowE(benchmark::State& state, Select select, const char* label)
{
    const auto samples = pluck(82.41, 0.1, 20.0, 0.0);
    ContinuousReading reading(Rate, instrumentRange());
    select(reading);
    // Past the onset and the window's growth.
    bench::readHopByHop<ContinuousEstimate>(
        state, reading, samples, static_cast<std::size_t>(0.7 * Rate),
        [](const ContinuousEstimate& e) { return e.frequency.has_value(); },
        "the ringing note gave no estimate in some hops", label);
}

void BM_ContinuousReadingOfAHop(benchmark::State& state)
{
    readHopsOfALowE(
        state, [](ContinuousReading& r) { r.selectString(stringWindow(82.36f)); },
        "2048-sample window, string mode; goal 1 % of a core");
}
BENCHMARK(BM_ContinuousReadingOfAHop)->Unit(benchmark::kMicrosecond);

// The same over the stage view's chromatic range (its wide mode).
void BM_ContinuousReadingOfAHopChromatic(benchmark::State& state)
{
    readHopsOfALowE(
        state, [](ContinuousReading& r) { r.selectRange(stage::ChromaticLowHz, stage::ChromaticHighHz); },
        "2048-sample window, the stage view's chromatic range");
}
BENCHMARK(BM_ContinuousReadingOfAHopChromatic)->Unit(benchmark::kMicrosecond);

} // namespace

KORVELO_BENCH_MAIN("bench_continuous");
