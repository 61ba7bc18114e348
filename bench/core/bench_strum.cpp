// SPDX-License-Identifier: GPL-3.0-or-later
// The strum reading's cost: one hop of a strum of the six open strings of
// the standard tuning ringing on, read from a full window, as the share of
// a core that 32 readings a second take.

#include "bench/hopbyhop.h"
#include "bench/measured.h"
#include "core/analysis/strum.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

using namespace korvelo;

constexpr double Rate = 4096.0;
constexpr int Standard[6] = {40, 45, 50, 55, 59, 64};

double equalTempered(int midi) { return 440.0 * std::exp2((midi - 69) / 12.0); }

// Each string a stiff string's series (B = 1e-4) plucked a seventh of the
// way along, struck 20 ms apart, ringing on, a little hiss throughout.
std::vector<float> ringingStrum(double seconds)
{
    const auto total = static_cast<std::size_t>((0.1 + seconds) * Rate);
    std::vector<double> v(total, 0.0);
    std::uint32_t noise = 7;
    for (std::size_t n = 0; n < total; ++n) {
        noise = noise * 1664525u + 1013904223u;
        v[n] = static_cast<double>(noise >> 28) - 7.5;
    }
    for (int s = 0; s < 6; ++s) {
        const double f = equalTempered(Standard[s]) * std::exp2((7.0 * s - 17.0) / 1200.0);
        const double onset = 0.1 + 0.02 * s;
        for (int k = 1; k * f < 0.45 * Rate; ++k) {
            const double hz = k * f * std::sqrt(1.0 + 1e-4 * k * k);
            const double a = 3000.0 * std::abs(std::sin(std::numbers::pi * k / 7.0)) / std::pow(k, 1.5);
            for (auto n = static_cast<std::size_t>(std::ceil(onset * Rate)); n < total; ++n) {
                const double t = static_cast<double>(n) / Rate - onset;
                v[n] += a * std::sin(2.0 * std::numbers::pi * hz * t + 0.7 * k + s);
            }
        }
    }
    return {v.begin(), v.end()};
}

void BM_StrumReadingOfAHop(benchmark::State& state)
{
    const auto samples = ringingStrum(20.0);
    std::vector<double> references;
    for (int midi : Standard)
        references.push_back(equalTempered(midi));
    StrumReading reading(Rate, references);
    // Past the onset, the settling and the window's growth.
    bench::readHopByHop<StrumEstimate>(
        state, reading, samples, static_cast<std::size_t>(1.0 * Rate),
        [](const StrumEstimate& e) {
            return std::all_of(e.strings.begin(), e.strings.end(), [](const auto& s) { return s.has_value(); });
        },
        "the ringing strum left a string without a reading in some hops",
        "six strings ringing, 2048-sample window; goal 3 % of a core");
}
BENCHMARK(BM_StrumReadingOfAHop)->Unit(benchmark::kMicrosecond);

} // namespace

KORVELO_BENCH_MAIN("bench_strum");
