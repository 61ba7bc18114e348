#include "live.h"

#include "analysis.h"
#include "format.h"

#include "devices/cycledevice.h"
#include "devices/seams.h"
#include "devices/wavein.h"
#include "platform/eventqueue.h"
#include "platform/waveapi.h"
#include "platform/recording/recording.h"
#include "core/tunings.h"

#include <chrono>
#include <csignal>
#include <exception>
#include <iostream>
#include <optional>

namespace korvelo {

namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t g_stopRequested = 0;

extern "C" void requestStop(int)
{
    g_stopRequested = 1;
}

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

// Frees what the devices created, as the window's shut-down does.
void releaseDevices(WaveCycleDevice& device)
{
    if (WaveInp && Wav && device.isOpen())
        device.close();
    delete WaveInp;
    WaveInp = nullptr;
    delete Wav;
    Wav = nullptr;
}

class SignalGuard {
public:
    SignalGuard()
    {
        g_stopRequested = 0;
        struct sigaction action {};
        action.sa_handler = requestStop;
        // The capture threads' system calls carry on; the main loop polls
        // the flag.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_oldInt);
        sigaction(SIGTERM, &action, &m_oldTerm);
    }
    ~SignalGuard()
    {
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
    }
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

private:
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
};

// origin + seconds, or no deadline at all when none is asked for or the
// clock cannot count that far (converting such a duration would overflow).
Clock::time_point deadlineAfter(Clock::time_point origin, std::optional<double> seconds)
{
    if (!seconds)
        return Clock::time_point::max();
    const std::chrono::duration<double> wanted(*seconds);
    // Half the room keeps the conversion clear of rounding at the very edge;
    // that is still well over a century.
    const std::chrono::duration<double> room = (Clock::time_point::max() - origin) / 2;
    if (!(wanted < room))
        return Clock::time_point::max();
    return origin + std::chrono::duration_cast<Clock::duration>(wanted);
}

} // namespace

int runLive(const AnalyzeOptions& options)
{
    const SignalGuard signals;
    if (!options.inputFile.empty()) {
        // A recording that cannot be read is bad input, as in the file mode,
        // not a device failure. Opening it checks it without decoding it
        // all; the input device then reads it as it plays.
        try {
            const RecordingStream check(options.inputFile);
        } catch (const RecordingError& e) {
            std::cerr << "korvelo-analyze: --input: " << e.what() << '\n';
            return 2;
        }
    }
    WaveBackendOptions backend;
    backend.backend = options.inputFile.empty() ? "alsa" : "recording";
    backend.device = options.device;
    backend.inputFile = options.inputFile;
    if (waveSelectBackend(backend) != MMSYSERR_NOERROR) {
        std::cerr << "korvelo-analyze: --live: " << waveBackendError() << '\n';
        return 1;
    }

    setShowMessage(showOnStderr);
    setHalt([] { throw LiveHalt{}; });
    EventQueue queue;
    waveSetNotificationSink(&queue);

    const auto origin = Clock::now();
    AnalyzerCycleView view(options.settings);
    WaveCycleDevice waveDevice;
    TimedCycleDevice device(waveDevice, origin);
    CaptureCycle cycle(view, device);
    cycle.setPreciseReading(options.settings.precise);

    const auto finish = [&](int status) {
        releaseDevices(waveDevice);
        waveSetNotificationSink(nullptr);
        setHalt(nullptr);
        setShowMessage(nullptr);
        std::cout.flush();
        return status;
    };

    SilentTuningView tuningView;
    selectTuning(tuningView, options.settings.tuning);

    WaveInp = new TWaveInp;
    // Any non-zero window: the notifications come back through the queue.
    WaveInp->ProbeFormat(HWND{1});
    if (WaveInp->LastResult != 0)
        return finish(1);

    if (options.tsv)
        std::cout << tsvHeader(options.settings.autoString) << std::endl;

    const auto deadline = deadlineAfter(origin, options.seconds);
    try {
        cycle.TrackBar1Change();
        cycle.TuneClick();
        while (!g_stopRequested && Clock::now() < deadline) {
            const auto left = deadline - Clock::now();
            const auto wait = std::min<Clock::duration>(left, std::chrono::milliseconds(50));
            const auto notification
                = queue.wait(std::chrono::duration_cast<std::chrono::milliseconds>(wait));
            if (!notification || notification->message != MM_WIM_DATA)
                continue;
            const double requestedAt = device.requestedAt();
            try {
                cycle.MMWimData();
            } catch (const LiveHalt&) {
                throw;
            } catch (const std::exception& e) {
                std::cerr << "korvelo-analyze: --live: the analysis stopped: " << e.what() << '\n';
                return finish(1);
            }
            const auto reading = takeReading(view);
            if (!reading)
                continue;
            if (options.tsv)
                std::cout << tsvRow(fixed(requestedAt, 3), *reading, options.settings.autoString) << std::endl;
            else
                std::cout << readableLine(requestedAt, noteOf(options.settings.tuning, *reading), *reading)
                          << std::endl;
        }
        cycle.StopClick();
    } catch (const LiveHalt&) {
        return finish(1);
    }
    return finish(0);
}

} // namespace korvelo
