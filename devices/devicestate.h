// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One tuner's sound devices and what is known of them: the wave input and
// its one buffer, the probe's answer and the width it chose, the device
// every open uses, the mixer, and the mute switch as start-up found it.
// The devices object owns one; TWaveInp, TWav and the cycle's device work
// on the one they are given. It does not move, as they hold on to it.

#include "devices/mixer.h"
#include "devices/wavein.h"

#include <cstdint>
#include <memory>

namespace korvelo {

struct DeviceState {
    DeviceState() = default;
    DeviceState(const DeviceState&) = delete;
    DeviceState& operator=(const DeviceState&) = delete;

    std::unique_ptr<TWaveInp> WaveInp;
    // Made by the first Capture, kept until the wave input is freed.
    std::unique_ptr<TWav> Wav;
    std::int32_t WaveResult = 0;
    std::int32_t BitsPerSample = 0;
    // WAVE_MAPPER unless the command line names one.
    UINT WaveInputDevice = WAVE_MAPPER;
    std::unique_ptr<Tmixer> Mixer;
    bool MuteWasOn = false;
};

} // namespace korvelo
