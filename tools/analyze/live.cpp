// SPDX-License-Identifier: GPL-3.0-or-later
#include "live.h"

#include "analysis.h"
#include "format.h"

#include "devices/cycledevice.h"
#include "devices/devicestate.h"
#include "devices/messageandhalt.h"
#include "liveinput.h"
#include "core/classic/tunings.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <optional>

namespace korvelo {

namespace {

using Clock = std::chrono::steady_clock;

// The devices end the program through Halt; here that unwinds to runLive.
struct LiveHalt {};

// Remembers when each block was asked for: the start of an analysed block
// in seconds since the analyser started.
class TimedCycleDevice final : public CycleDevice {
public:
    TimedCycleDevice(CycleDevice& device, Clock::time_point origin)
        : m_device(device), m_origin(origin) {}

    void capture(std::int32_t n) override
    {
        // Stamped before the request is passed on, so time spent inside the wrapped capture does
        // not shift the block's start.
        m_requested = std::chrono::duration<double>(Clock::now() - m_origin).count();
        m_device.capture(n);
    }
    bool canClose() const override { return m_device.canClose(); }
    void close() override { m_device.close(); }
    std::int32_t bitsPerSample() const override { return m_device.bitsPerSample(); }
    const std::int16_t* samples16() const override { return m_device.samples16(); }
    const std::uint8_t* samples8() const override { return m_device.samples8(); }

    double requestedAt() const { return m_requested; }

private:
    // Not owned: the wrapped device must outlive this object. runLive declares it first, so it is
    // destroyed last.
    CycleDevice& m_device;
    Clock::time_point m_origin;
    double m_requested = 0.0;
};

// The device messages carry carriage returns as line breaks.
void showOnStderr(const std::string& text)
{
    std::string line = text;
    for (char& c : line) {
        if (c == '\r')
            c = '\n';
    }
    std::cerr << "korvelo-analyze: " << line << std::endl;
}


// origin + seconds, or no deadline at all when none is asked for or the
// clock cannot count that far (converting such a duration would overflow).
Clock::time_point deadlineAfter(Clock::time_point origin, std::optional<double> seconds)
{
    // The latest time point stands for no deadline, so the loop's comparison with the clock needs
    // no special case.
    if (!seconds)
        return Clock::time_point::max();
    const std::chrono::duration<double> wanted(*seconds);
    // Half the room keeps the conversion clear of rounding at the very edge;
    // that is still well over a century.
    const std::chrono::duration<double> room = (Clock::time_point::max() - origin) / 2;
    // Written as a negated less-than so that NaN, which compares false, also ends up with no
    // deadline instead of reaching the cast.
    if (!(wanted < room))
        return Clock::time_point::max();
    return origin + std::chrono::duration_cast<Clock::duration>(wanted);
}

} // namespace

int runLive(const AnalyzeOptions& options)
{
    // Made first and kept until the return, so a stop request is caught while the input is being
    // opened as well as during the loop.
    const StopRequest stop;
    int failure = 0;
    const std::unique_ptr<LiveInput> input = openLiveInput(options, failure);
    if (!input)
        return failure;

    setShowMessage(showOnStderr);
    setHalt([] { throw LiveHalt{}; });
    const auto origin = Clock::now();
    SilentTuningView tuningView;
    std::int32_t tuningIndex = 0;
    selectTuning(tuningView, tuningIndex, options.settings.tuning);
    PlainCycleControls controls = analyserControls(options.settings);
    AnalyzerCycleOutput output(options.settings, controls);
    DeviceState devices;
    // The device number has to be in place before the probe below, which is made on these devices.
    devices.WaveInputDevice = input->waveInputDevice();
    WaveCycleDevice waveDevice(devices);
    TimedCycleDevice device(waveDevice, origin);
    CaptureCycle cycle(controls, output, device, tuningIndex);
    cycle.setPreciseReading(options.settings.precise);

    // Each return from here on goes through finish, which releases the wave input while its device
    // still exists and then takes back the halt and message hooks, so none of them outlasts this
    // run.
    const auto finish = [&](int status) {
        waveDevice.releaseWaveInput();
        setHalt(nullptr);
        setShowMessage(nullptr);
        std::cout.flush();
        return status;
    };

    devices.WaveInp = std::make_unique<TWaveInp>(devices);
    devices.WaveInp->ProbeFormat(input->window());
    if (devices.WaveInp->LastResult != 0)
        return finish(1);

    if (options.tsv)
        std::cout << tsvHeader(options.settings.autoString) << std::endl;

    const auto deadline = deadlineAfter(origin, options.seconds);
    try {
        cycle.TrackBar1Change();
        cycle.TuneClick();
        while (!StopRequest::requested() && Clock::now() < deadline) {
            const auto left = deadline - Clock::now();
            // The stop flag is only polled, so a wait is cut to 50 ms at most and a request is
            // noticed soon even when no block arrives. Close to the deadline the wait shrinks with
            // it: 20 ms left means a wait of 20 ms.
            const auto wait = std::min<Clock::duration>(left, std::chrono::milliseconds(50));
            if (!input->waitBlock(std::chrono::duration_cast<std::chrono::milliseconds>(wait)))
                continue;
            // Copied before the block is processed: a capture made during MMWimData overwrites the
            // stamp, and the reading would then carry the next block's time.
            const double requestedAt = device.requestedAt();
            try {
                cycle.MMWimData();
            } catch (const LiveHalt&) {
                // A halt goes on to the outer catch, without the message printed below for other
                // exceptions.
                throw;
            } catch (const std::exception& e) {
                std::cerr << "korvelo-analyze: --live: the analysis stopped: " << e.what() << '\n';
                return finish(1);
            }
            const auto reading = takeReading(output, cycle);
            if (!reading)
                continue;
            // Each line is flushed as it is written, so a program reading from a pipe gets a
            // reading at once and not when a buffer fills.
            if (options.tsv)
                std::cout << tsvRow(fixed(requestedAt, 3), *reading, options.settings.autoString) << std::endl;
            else
                std::cout << readableLine(requestedAt, noteOf(options.settings.tuning, *reading), *reading)
                          << std::endl;
        }
        // Reached when the time is up or a stop was requested, and both count as success. It
        // stands inside the try so that a halt raised while stopping also ends in status 1.
        cycle.StopClick();
    } catch (const LiveHalt&) {
        return finish(1);
    }
    return finish(0);
}

} // namespace korvelo
