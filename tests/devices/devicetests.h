// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every devices test leaves behind: its devices freed with their state,
// no installed seams; on our layer also no sink, and the scripted back ends
// selected. And the frequency of the last recorded block, as the tuner
// measures it.

#include "core/classic/capturecycle.h"
#include "core/classic/fftunit.h"
#include "devices/devicestate.h"
#include "devices/messageandhalt.h"

#include <cmath>
#include <memory>
#include <optional>

namespace korvelo::test {

inline void releaseDeviceObjects(std::unique_ptr<DeviceState>& devices)
{
    devices.reset();
    setShowMessage(nullptr);
    setShowMessageOnAnyThread(nullptr);
    setHalt(nullptr);
}

#if !defined(_WIN32) || defined(KORVELO_MM_LAYER)
inline void releaseDevices(std::unique_ptr<DeviceState>& devices)
{
    releaseDeviceObjects(devices);
    waveSetNotificationSink(nullptr);
    waveSelectBackend({"fake", "", ""});
    mixerSelectBackend("fake", "");
}
#endif

// The last 2048 samples in the Wav of `devices`, padded with the mid level,
// transformed and measured against `target`.
inline std::optional<Extended> measureLastBlock(const DeviceState& devices, float target)
{
    const TWav& wav = *devices.Wav;
    const auto unit = FFTUnit::create();
    for (std::int32_t i = 0; i < FFTSize; ++i) {
        float v = 32768.0f;
        if (i < RecordBlock)
            v = devices.BitsPerSample == 16 ? static_cast<float>(sampleValue16(wav.Samples16[i]))
                                            : static_cast<float>(sampleValue8(wav.Samples8[i]));
        unit->Re[i] = v;
        unit->Im[i] = 0.0f;
    }
    unit->TargetFreq = target;
    unit->FFT();
    return unit->FindFrequency();
}

inline double cents(Extended measured, double reference)
{
    return 1200.0 * std::log2(static_cast<double>(measured) / reference);
}

} // namespace korvelo::test
