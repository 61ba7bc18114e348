// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/cycledevice.h"

#include "devices/devicestate.h"

namespace korvelo {

void WaveCycleDevice::capture(std::int32_t n)
{
    // Capture ends the program when the open fails, so returning means open.
    m_devices.WaveInp->Capture(n);
    m_open = true;
}

bool WaveCycleDevice::canClose() const
{
    return m_devices.WaveInp && m_devices.Wav && m_open;
}

void WaveCycleDevice::close()
{
    // Counted closed even when the close reports a failure: a device is
    // never closed twice.
    m_open = false;
    m_devices.WaveInp->Close();
}

std::int32_t WaveCycleDevice::bitsPerSample() const
{
    return m_devices.BitsPerSample;
}

const std::int16_t* WaveCycleDevice::samples16() const
{
    return m_devices.Wav ? m_devices.Wav->Samples16 : nullptr;
}

const std::uint8_t* WaveCycleDevice::samples8() const
{
    return m_devices.Wav ? m_devices.Wav->Samples8 : nullptr;
}

void WaveCycleDevice::releaseWaveInput()
{
    if (canClose())
        close();
    m_devices.WaveInp.reset();
    m_devices.Wav.reset();
}

} // namespace korvelo
