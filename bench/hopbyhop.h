// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The cost of a hop reading (the continuous or the strum reading) while a
// note rings: one hop fed per iteration, from a long recording past its
// onset; when the recording runs out it starts over, outside the timing.
// The figure is the share of a core that 32 readings a second take.

#include "bench/measured.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

namespace korvelo::bench {

// read(estimate) says whether a hop's estimate holds what the ringing note
// gives; one without it fails the benchmark with `without`.
template <typename Estimate, typename Reading, typename Read>
void readHopByHop(benchmark::State& state, Reading& reading, const std::vector<float>& samples,
                  std::size_t warm, Read read, const char* without, const char* label)
{
    std::vector<Estimate> out;
    reading.feed(samples.data(), warm, out);
    std::size_t at = warm;
    bool everyHopRead = true;
    for (auto _ : state) {
        if (at + Reading::Hop > samples.size()) {
            state.PauseTiming();
            reading.reset();
            out.clear();
            reading.feed(samples.data(), warm, out);
            at = warm;
            state.ResumeTiming();
        }
        out.clear();
        reading.feed(samples.data() + at, Reading::Hop, out);
        everyHopRead = everyHopRead && !out.empty() && read(out.back());
        at += Reading::Hop;
        benchmark::DoNotOptimize(out.data());
    }
    if (!everyHopRead) {
        couldNotMeasure(state, without);
        return;
    }
    // Seconds per hop times 32 hops a second, as a percentage of a core.
    state.counters["core_percent_at_32_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 3200.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(label);
}

} // namespace korvelo::bench
