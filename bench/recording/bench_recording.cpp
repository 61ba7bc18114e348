// SPDX-License-Identifier: GPL-3.0-or-later
// The recording reader where a file claims more than it holds or is long:
// the time to read or refuse each crafted file (each should take well
// under a second), and the growth of the resident set while a long
// 44.1 kHz WAV is read (it should not depend on the length). Set
// KORVELO_BENCH_LONG=1 to add a two-hour file (635 MB on disk).

#include "bench/measured.h"
#include "platform/recording/recording.h"
#include "tests/tools/craftedrecordings.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

using namespace korvelo;

namespace {

test::TempDir& scratch()
{
    static test::TempDir dir;
    return dir;
}

// Reads the whole file block by block; false when it was refused.
bool readThrough(const std::string& path, std::size_t& samples)
{
    samples = 0;
    try {
        RecordingStream stream(path);
        std::vector<std::int16_t> block(4096);
        while (const std::size_t got = stream.read(block.data(), block.size()))
            samples += got;
        return true;
    } catch (const RecordingError&) {
        return false;
    }
}

void crafted(benchmark::State& state, const std::function<std::string()>& make)
{
    const std::string path = make();
    std::size_t samples = 0;
    bool read = false;
    for (auto _ : state)
        read = readThrough(path, samples);
    state.counters["read"] = read ? 1 : 0;
    state.counters["samples"] = static_cast<double>(samples);
}

long statusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string word;
    while (in >> word) {
        if (word == field) {
            long kb = 0;
            in >> kb;
            return kb;
        }
    }
    return -1;
}

// A mono 16-bit WAV of a tone, written a second at a time.
std::string longWav(int minutes)
{
    const std::string path = scratch().file("long-" + std::to_string(minutes) + ".wav");
    constexpr std::uint32_t Rate = 44100;
    const std::uint64_t frames = std::uint64_t{Rate} * 60 * static_cast<std::uint64_t>(minutes);
    const auto dataBytes = static_cast<std::uint32_t>(frames * 2);
    std::ofstream out(path, std::ios::binary);
    out << test::Bytes().text("RIFF").le(36 + std::uint64_t{dataBytes}, 4).text("WAVE").text("fmt ")
               .le(16, 4).le(1, 2).le(1, 2).le(Rate, 4).le(Rate * 2, 4).le(2, 2).le(16, 2).text("data")
               .le(dataBytes, 4).str();
    test::Bytes second;
    for (std::uint32_t n = 0; n < Rate; ++n)
        second.le(static_cast<std::uint16_t>(static_cast<std::int16_t>(
                      std::lround(12000.0 * std::sin(2.0 * std::numbers::pi * 82.41 * n / Rate)))),
                  2);
    for (int s = 0; s < minutes * 60; ++s)
        out << second.str();
    return out ? path : std::string();
}

void longRecording(benchmark::State& state)
{
    const auto minutes = static_cast<int>(state.range(0));
    const std::string path = longWav(minutes);
    if (path.empty())
        return korvelo::bench::couldNotMeasure(state, "cannot write the long recording");
    std::size_t samples = 0;
    long growthKb = -1;
    for (auto _ : state) {
        // Writing 5 resets the peak of the resident set to what is resident now.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKb("VmRSS:");
        if (!readThrough(path, samples))
            return korvelo::bench::couldNotMeasure(state, "the long recording was refused");
        const long peak = statusKb("VmHWM:");
        if (before < 0 || peak < 0)
            return korvelo::bench::couldNotMeasure(state, "no VmRSS/VmHWM in /proc/self/status");
        growthKb = peak - before;
    }
    std::remove(path.c_str());
    state.counters["peak_growth_mb"] = static_cast<double>(growthKb) / 1024.0;
    state.counters["samples"] = static_cast<double>(samples);
}

void registerAll()
{
    using test::saved;
    const auto& d = scratch();
    const std::vector<std::pair<const char*, std::function<std::string()>>> files{
        {"Flac42BytesClaiming2To36Frames", [&] { return saved(d, "claims.flac", test::flacClaimingFrames()); }},
        {"OggLengthInt64Max", [&] { return saved(d, "claims.ogg", test::oggClaimingLength(d)); }},
        {"WavOneHertz200KB", [&] { return saved(d, "slow.wav", test::wav16(1, 1, 100000)); }},
        {"WavAtTheFloor1000Hz", [&] { return saved(d, "r1000.wav", test::wav16(1000, 1, 100000)); }},
        {"WavAtTheCeiling768kHz", [&] { return saved(d, "r768k.wav", test::wav16(768000, 1, 100000)); }},
        {"WavDataClaiming4GB", [&] { return saved(d, "long.wav", test::wav16(4096, 1, 1000, 0xFFFFFFF0)); }},
        {"Wav1024Channels", [&] { return saved(d, "wide.wav", test::wav16(4096, 1024, 100)); }},
        {"AiffClaiming2To32Frames", [&] { return saved(d, "claims.aiff", test::aiffClaimingFrames()); }},
    };
    for (const auto& [name, make] : files)
        benchmark::RegisterBenchmark((std::string("Crafted/") + name).c_str(), crafted, make)
            ->Unit(benchmark::kMillisecond);
    auto* longOne = benchmark::RegisterBenchmark("LongWav44100/minutes", longRecording)
                        ->Arg(10)
                        ->Iterations(1)
                        ->Unit(benchmark::kSecond);
    if (const char* v = std::getenv("KORVELO_BENCH_LONG"); v && std::string(v) == "1")
        longOne->Arg(120);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerAll();
    return korvelo::bench::runAll("bench_recording");
}
