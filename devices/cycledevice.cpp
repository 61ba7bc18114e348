// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/cycledevice.h"

#include "devices/wavein.h"

namespace korvelo {

void WaveCycleDevice::capture(std::int32_t n)
{
    // Capture ends the program when the open fails, so returning means open.
    WaveInp->Capture(n);
    m_open = true;
}

bool WaveCycleDevice::canClose() const
{
    return WaveInp && Wav && m_open;
}

void WaveCycleDevice::close()
{
    // Counted closed even when the close reports a failure: a device is
    // never closed twice.
    m_open = false;
    WaveInp->Close();
}

std::int32_t WaveCycleDevice::bitsPerSample() const
{
    return BitsPerSample;
}

const std::int16_t* WaveCycleDevice::samples16() const
{
    return Wav ? Wav->Samples16 : nullptr;
}

const std::uint8_t* WaveCycleDevice::samples8() const
{
    return Wav ? Wav->Samples8 : nullptr;
}

void releaseWaveInput(WaveCycleDevice& device)
{
    if (device.canClose())
        device.close();
    delete WaveInp;
    WaveInp = nullptr;
    delete Wav;
    Wav = nullptr;
}

} // namespace korvelo
