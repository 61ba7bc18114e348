// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis of one recorded block end to end (fill Re/Im, SignalLevel,
// FFT, FindFrequency), the precise reading of the same block beside it (with
// and without the level both share), and a single-precision 8192-point real
// transform with magnitudes from FFTW on the same block. All run on
// identical input so their times can be compared directly.

#include "bench/measured.h"
#include "core/classic/capturecycle.h"
#include "core/classic/fftunit.h"
#include "core/classic/precisereading.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace korvelo;

// A plucked low E, slightly sharp, with a little deterministic noise.
std::vector<std::int16_t> recordedBlock()
{
    std::vector<std::int16_t> block(RecordBlock);
    std::uint32_t noise = 12345;
    for (std::int32_t n = 0; n < RecordBlock; ++n) {
        noise = noise * 1664525u + 1013904223u;
        const double t = n / double(SampleRate);
        const double v = 9000.0 * std::exp(-1.5 * t) * std::sin(2.0 * std::numbers::pi * 82.41 * t)
            + 3000.0 * std::sin(2.0 * std::numbers::pi * 164.82 * t)
            + static_cast<double>(noise >> 24) - 128.0;
        block[static_cast<std::size_t>(n)] = static_cast<std::int16_t>(std::lround(v));
    }
    return block;
}

// What the cycle does with a recorded block before it reads it; the level
// is the same cost for both readings, so it can be left out to compare the
// readings alone.
void fill(FFTUnit& fft, const std::vector<std::int16_t>& block, bool measureLevel)
{
    fft.Re.fill(32768.0f);
    fft.Im.fill(0.0f);
    for (std::int32_t i = 0; i < RecordBlock; ++i)
        fft.Re[i] = static_cast<float>(sampleValue16(block[static_cast<std::size_t>(i)]));
    if (measureLevel)
        benchmark::DoNotOptimize(FFTUnit::SignalLevel(fft.Re, RecordBlock));
}

// The tuner's own reading, or the precise one, of the same recorded block.
void readBlock(benchmark::State& state, bool measureLevel, bool precise)
{
    const std::vector<std::int16_t> block = recordedBlock();
    const auto unit = FFTUnit::create();
    FFTUnit& fft = *unit;
    fft.TargetFreq = 82.36f;
    for (auto _ : state) {
        fill(fft, block, measureLevel);
        if (precise) {
            auto f = PreciseFrequency(fft.Re.data(), RecordBlock, 82.36f);
            benchmark::DoNotOptimize(f);
        } else {
            fft.FFT();
            auto f = fft.FindFrequency();
            benchmark::DoNotOptimize(f);
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(measureLevel ? "fill + SignalLevel + " : "fill + ")
                   + (precise ? "PreciseFrequency" : "FFT + FindFrequency"));
}

void BM_RecordedBlock(benchmark::State& state) { readBlock(state, true, false); }
void BM_RecordedBlockPrecise(benchmark::State& state) { readBlock(state, true, true); }
void BM_Reading(benchmark::State& state) { readBlock(state, false, false); }
void BM_ReadingPrecise(benchmark::State& state) { readBlock(state, false, true); }
BENCHMARK(BM_RecordedBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordedBlockPrecise)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Reading)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadingPrecise)->Unit(benchmark::kMicrosecond);

void BM_FftwRealTransform(benchmark::State& state)
{
    const std::vector<std::int16_t> block = recordedBlock();
    float* in = fftwf_alloc_real(FFTSize);
    fftwf_complex* out = fftwf_alloc_complex(FFTSize / 2 + 1);
    std::vector<float> magnitude(FFTSize / 2);
    const fftwf_plan plan = in && out ? fftwf_plan_dft_r2c_1d(FFTSize, in, out, FFTW_MEASURE) : nullptr;
    if (!plan) {
        fftwf_free(out);
        fftwf_free(in);
        bench::couldNotMeasure(state, "FFTW made no plan for the 8192-point transform");
        return;
    }
    for (auto _ : state) {
        for (std::int32_t i = 0; i < FFTSize; ++i)
            in[i] = i < RecordBlock ? static_cast<float>(sampleValue16(block[static_cast<std::size_t>(i)]))
                                    : 32768.0f;
        fftwf_execute(plan);
        for (std::size_t k = 1; k < magnitude.size(); ++k)
            magnitude[k] = std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1]);
        benchmark::DoNotOptimize(magnitude.data());
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(in);
    state.SetLabel("FFTW r2c 8192 (measured plan) + magnitudes");
}
BENCHMARK(BM_FftwRealTransform)->Unit(benchmark::kMicrosecond);

} // namespace

KORVELO_BENCH_MAIN("bench_core");
