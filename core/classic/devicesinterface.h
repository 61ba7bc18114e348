// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a main window asks of the sound devices at start-up and shut-down,
// besides the capture cycle's device. The program binds it to the wave
// input and the mixer; window tests bind it to a script.

#include "core/classic/capturecycle.h"

#include <cstdint>
#include <functional>

namespace korvelo {

class TunerDevices {
public:
    virtual ~TunerDevices() = default;
    // A new wave input, its format probed, its notifications going to the
    // window. False after a failed probe, whose message has been shown.
    virtual bool createWaveInput(std::uintptr_t window) = 0;
    // Where a window hears of each block the device gives back, where the
    // system does not post that to the window itself: called from any
    // thread, once a block, from createWaveInput until release. Given
    // before createWaveInput.
    virtual void setBlockNotice(std::function<void()> notice) { (void)notice; }
    virtual void createMixer() = 0;
    virtual bool getMute() = 0;
    virtual void setMute(bool mute) = 0;
    // The device the capture cycle drives; valid after createWaveInput.
    virtual CycleDevice& cycleDevice() = 0;
    // The shut-down, each step only for what exists: the mute switch back to
    // muteWasOn, the mixer freed, an open device closed, the wave input and
    // its buffer freed.
    virtual void release(bool muteWasOn) = 0;
};

} // namespace korvelo
