// SPDX-License-Identifier: GPL-3.0-or-later
// The listening cadence on the system's wave-input API (run under Wine
// against the private sound server, whose monitored sink should carry a
// tone: scripts/with-tone.sh): blocks completed per second, the delay from
// each Capture(128) to its MM_WIM_DATA, the CPU time the process spends per
// second of listening, and what one block's open to close costs. The
// Windows twin of bench_platform, in the same figures; Google Benchmark is
// not there for the cross build. Fails when it could not measure.

#include "bench/percentile.h"
#include "devices/devicestate.h"
#include "devices/messageandhalt.h"
#include "platform/win32/messagewindow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace korvelo;
using Clock = std::chrono::steady_clock;

namespace {

double cpuSeconds()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    const auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

int fail(const char* why)
{
    std::fprintf(stderr, "bench_platform_win32: could not measure: %s\n", why);
    return 1;
}

} // namespace

int main()
{
    std::vector<std::string> messages;
    setShowMessage([&messages](const std::string& m) { messages.push_back(m); });
    MessageWindow window;
    DeviceState devices;
    devices.WaveInp = std::make_unique<TWaveInp>(devices);
    devices.WaveInp->ProbeFormat(window.handle());
    if (devices.WaveInp->LastResult != 0)
        return fail("the probe failed (no sound server?)");

    // Warm the stream up: a server's first stream is slow to start.
    devices.WaveInp->Capture(128);
    window.wait(std::chrono::seconds(5));
    devices.WaveInp->Close();
    window.wait(std::chrono::milliseconds(50));

    std::vector<double> delays;
    const auto begin = Clock::now();
    const double cpuBegin = cpuSeconds();
    while (Clock::now() - begin < std::chrono::seconds(5)) {
        const auto asked = Clock::now();
        devices.WaveInp->Capture(128);
        const auto data = window.wait(std::chrono::seconds(2));
        const auto arrived = Clock::now();
        devices.WaveInp->Close();
        if (!data)
            return fail("a block never completed");
        delays.push_back(std::chrono::duration<double, std::milli>(arrived - asked).count());
    }
    const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
    const double cpu = cpuSeconds() - cpuBegin;

    // One block's open, prepare, queue, start, unprepare, reset and close,
    // without waiting for the samples.
    constexpr int Cycles = 200;
    const auto cycleBegin = Clock::now();
    for (int i = 0; i < Cycles; ++i) {
        devices.WaveInp->Capture(128);
        devices.WaveInp->Close();
        window.pump();
    }
    const double cycleUs
        = std::chrono::duration<double, std::micro>(Clock::now() - cycleBegin).count() / Cycles;
    window.wait(std::chrono::milliseconds(100));

    std::printf("ListeningCadence    blocks_per_s=%.2f delay_median_ms=%.1f delay_p95_ms=%.1f "
                "delay_min_ms=%.1f delay_max_ms=%.1f cpu_ms_per_s=%.1f messages=%zu\n",
                static_cast<double>(delays.size()) / wall, bench::percentile(delays, 0.5),
                bench::percentile(delays, 0.95), bench::percentile(delays, 0.0),
                bench::percentile(delays, 1.0),
                1000 * cpu / wall, messages.size());
    std::printf("BlockOpenClose      %.0f us per block\n", cycleUs);
    return messages.empty() ? 0 : fail("the devices reported a failure");
}
