// --live on Windows: the system's wave mapper is the one input, and its
// notifications reach a hidden message window whose loop runs in the wait.

#include "liveinput.h"

#include "platform/win32/messagewindow.h"

#include <atomic>
#include <exception>
#include <iostream>

namespace korvelo {

namespace {

std::atomic<bool> g_stopRequested{false};

BOOL WINAPI requestStop(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        g_stopRequested = true;
        return TRUE;
    default:
        return FALSE;
    }
}

class WindowInput final : public LiveInput {
public:
    HWND window() const override { return m_window.handle(); }

    bool waitBlock(std::chrono::milliseconds timeout) override
    {
        return m_window.wait(timeout).has_value();
    }

private:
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
    if (!options.device.empty() && options.device != "default") {
        std::cerr << "korvelo-analyze: --device: this build has one input, \"default\" (the "
                     "system's wave mapper), not \""
                  << options.device << "\"\n";
        status = 2;
        return nullptr;
    }
    try {
        return std::make_unique<WindowInput>();
    } catch (const std::exception& e) {
        std::cerr << "korvelo-analyze: --live: " << e.what() << '\n';
        status = 1;
        return nullptr;
    }
}

StopRequest::StopRequest()
{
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
    return {"default"};
}

void announceLiveClient()
{
    // The system's sound settings name a program by its executable.
}

} // namespace korvelo
