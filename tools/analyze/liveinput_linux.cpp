// SPDX-License-Identifier: GPL-3.0-or-later
// --live on our own layer: the input is an ALSA device or a recording
// played as one, and the notifications come through the event queue.

#include "liveinput.h"

#include "platform/mm/eventqueue.h"
#include "platform/recording/recording.h"
#include "platform/soundserver/inputs.h"
#include "platform/soundserver/soundsystem.h"
#include "platform/mm/waveapi.h"

#include <csignal>
#include <iostream>

namespace korvelo {

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;

extern "C" void requestStop(int)
{
    g_stopRequested = 1;
}

struct sigaction g_oldInt {};
struct sigaction g_oldTerm {};

class QueueInput final : public LiveInput {
public:
    QueueInput() { waveSetNotificationSink(&m_queue); }
    ~QueueInput() override { waveSetNotificationSink(nullptr); }

    // Any non-zero window: the notifications come back through the queue.
    HWND window() const override { return HWND{1}; }

    bool waitBlock(std::chrono::milliseconds timeout) override
    {
        const auto notification = m_queue.wait(timeout);
        return notification && notification->message == MM_WIM_DATA;
    }

private:
    EventQueue m_queue;
};

} // namespace

std::unique_ptr<LiveInput> openLiveInput(const AnalyzeOptions& options, int& status)
{
    if (!options.inputFile.empty()) {
        // A recording that cannot be read is bad input, as in the file mode,
        // not a device failure. Opening it checks it without decoding it
        // all; the input device then reads it as it plays.
        try {
            const RecordingStream check(options.inputFile);
        } catch (const RecordingError& e) {
            std::cerr << "korvelo-analyze: --input: " << e.what() << '\n';
            status = 2;
            return nullptr;
        }
    }
    WaveBackendOptions backend;
    backend.backend = options.inputFile.empty() ? "alsa" : "recording";
    backend.device = options.device;
    backend.inputFile = options.inputFile;
    if (waveSelectBackend(backend) != MMSYSERR_NOERROR) {
        std::cerr << "korvelo-analyze: --live: " << waveBackendError() << '\n';
        status = 1;
        return nullptr;
    }
    return std::make_unique<QueueInput>();
}

StopRequest::StopRequest()
{
    g_stopRequested = 0;
    struct sigaction action {};
    action.sa_handler = requestStop;
    // The capture threads' system calls carry on; the main loop polls the
    // flag.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &g_oldInt);
    sigaction(SIGTERM, &action, &g_oldTerm);
}

StopRequest::~StopRequest()
{
    sigaction(SIGINT, &g_oldInt, nullptr);
    sigaction(SIGTERM, &g_oldTerm, nullptr);
}

bool StopRequest::requested()
{
    return g_stopRequested != 0;
}

std::vector<std::string> liveDeviceNames()
{
    return waveCaptureDeviceNames();
}

void announceLiveClient()
{
    announceSoundClient(SoundClientName, SoundClientIcon);
}

} // namespace korvelo
