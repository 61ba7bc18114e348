// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A benchmark that could not measure says why and makes its binary end
// with a failure, so a run of every benchmark cannot pass on a figure that
// was never taken.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace korvelo::bench {

inline bool& unmeasuredFlag()
{
    static bool flag = false;
    return flag;
}

inline void couldNotMeasure(benchmark::State& state, const std::string& why)
{
    unmeasuredFlag() = true;
    state.SkipWithError(why.c_str());
}

// The binary's exit code: 1 when any benchmark could not measure.
inline int exitCode(const char* binary)
{
    if (!unmeasuredFlag())
        return 0;
    std::fprintf(stderr, "%s: some benchmarks could not measure (see their errors above)\n", binary);
    return 1;
}

// Runs what is registered and answers the exit code.
inline int runAll(const char* binary)
{
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return exitCode(binary);
}

} // namespace korvelo::bench

// BENCHMARK_MAIN, with the exit code telling whether everything measured.
#define KORVELO_BENCH_MAIN(binary)                                   \
    int main(int argc, char** argv)                                  \
    {                                                                \
        benchmark::Initialize(&argc, argv);                          \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))      \
            return 1;                                                \
        return korvelo::bench::runAll(binary);                       \
    }
