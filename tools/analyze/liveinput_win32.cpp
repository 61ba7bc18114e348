// SPDX-License-Identifier: GPL-3.0-or-later
// --live on Windows: the system's wave mapper or a device by its number, and
// the notifications reach a hidden message window whose loop runs in the
// wait.

#include "liveinput.h"

#include "platform/win32/messagewindow.h"
#include "platform/win32/waveinputs.h"

#include <atomic>
#include <exception>
#include <iostream>

namespace korvelo {

namespace {

// Supplies the live mode on Windows with its input, its stop request and its device names.
// openLiveInput turns the options into a device number and hands back an input whose message
// window both gives the handle to notify and does the waiting. The system calls the console
// handler on a thread of its own, so the handler and the polling loop share nothing but this
// atomic flag. Console events reach the flag only while a StopRequest is alive.
std::atomic<bool> g_stopRequested{false};

BOOL WINAPI requestStop(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        g_stopRequested = true;
        // TRUE marks the event as handled, which for Ctrl+C and Ctrl+Break keeps the default
        // handler from ending the process before the loop can finish. Other events are left to the
        // next handler.
        return TRUE;
    default:
        return FALSE;
    }
}

class WindowInput final : public LiveInput {
public:
    explicit WindowInput(UINT device) : m_device(device) {}

    HWND window() const override { return m_window.handle(); }
    UINT waveInputDevice() const override { return m_device; }

    bool waitBlock(std::chrono::milliseconds timeout) override
    {
        return m_window.wait(timeout).has_value();
    }

private:
    UINT m_device;
    MessageWindow m_window;
};

} // namespace

std::unique_ptr<LiveInput> openLiveInput(const AnalyzeOptions& options, int& status)
{
    if (!options.inputFile.empty()) {
        std::cerr << "korvelo-analyze: --input: this build captures from the system's wave "
                     "input only; analyse the recording as a file instead\n";
        status = 2;
        return nullptr;
    }
    UINT device = WAVE_MAPPER;
    if (!options.device.empty() && options.device != "default") {
        // A device number, as waveInGetNumDevs counts them.
        const UINT count = waveInGetNumDevs();
        UINT number = 0;
        // Nine digits at most keep the number within 32 bits, so stoul cannot overflow. The digit
        // test turns away "-1" and "+1", which stoul would accept.
        bool valid = options.device.size() <= 9
                     && options.device.find_first_not_of("0123456789") == std::string::npos;
        if (valid) {
            number = static_cast<UINT>(std::stoul(options.device));
            // With two devices, 0 and 1 pass and 2 does not.
            valid = number < count;
        }
        if (!valid) {
            std::cerr << "korvelo-analyze: --device: \"" << options.device
                      << "\" is not \"default\" (the system's wave mapper) or a device number below "
                      << count << '\n';
            status = 2;
            return nullptr;
        }
        device = number;
    }
    try {
        return std::make_unique<WindowInput>(device);
    } catch (const std::exception& e) {
        std::cerr << "korvelo-analyze: --live: " << e.what() << '\n';
        status = 1;
        return nullptr;
    }
}

StopRequest::StopRequest()
{
    // Cleared before the handler is registered; the other way round, an event arriving in between
    // would be wiped out.
    g_stopRequested = false;
    SetConsoleCtrlHandler(requestStop, TRUE);
}

StopRequest::~StopRequest()
{
    SetConsoleCtrlHandler(requestStop, FALSE);
}

bool StopRequest::requested()
{
    return g_stopRequested;
}

std::vector<std::string> liveDeviceNames()
{
    std::vector<std::string> names{"default"};
    for (const SystemWaveInput& input : systemWaveInputs())
        names.push_back(std::to_string(input.number));
    return names;
}

void announceLiveClient()
{
    // The system's sound settings name a program by its executable.
}

} // namespace korvelo
