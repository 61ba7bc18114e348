// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What --live needs from the system it runs on: the input the command line
// asks for, the window the wave input notifies and the wait for its
// block-complete message, the stop request from the terminal, and the
// devices a user may name.

#include "options.h"

#include "platform/mm/multimedia.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace korvelo {

class LiveInput {
public:
    virtual ~LiveInput() = default;
    // The window passed to the probe; its notifications reach waitBlock.
    virtual HWND window() const = 0;
    // The device the probe and every open use.
    virtual UINT waveInputDevice() const { return WAVE_MAPPER; }
    // True when a block-complete notification arrived within `timeout`.
    virtual bool waitBlock(std::chrono::milliseconds timeout) = 0;
};

// Sets up the input the options ask for. On failure it prints why and
// answers nullptr with `status` set to the exit status (2 for bad input, 1
// for a device that cannot be set up).
std::unique_ptr<LiveInput> openLiveInput(const AnalyzeOptions& options, int& status);

// Catches the terminal's interrupt and termination requests while it lives.
class StopRequest {
public:
    StopRequest();
    ~StopRequest();
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;
    static bool requested();
};

// The names --device accepts, "default" first.
std::vector<std::string> liveDeviceNames();
// Names the program to the sound system, before any device exists.
void announceLiveClient();

} // namespace korvelo
