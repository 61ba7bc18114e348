// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The capture cycle's device: the WaveInp and Wav of the state it is given,
// and whether the device is open (Close leaves Handle as it was, so the
// handle cannot tell).

#include "core/classic/capturecycle.h"

namespace korvelo {

struct DeviceState;

class WaveCycleDevice final : public CycleDevice {
public:
    explicit WaveCycleDevice(DeviceState& devices) : m_devices(devices) {}

    void capture(std::int32_t n) override;
    bool canClose() const override;
    void close() override;
    std::int32_t bitsPerSample() const override;
    const std::int16_t* samples16() const override;
    const std::uint8_t* samples8() const override;

    bool isOpen() const { return m_open; }

    // The wave input's part of shut-down: the device closed if a block is
    // pending on it, then WaveInp and Wav freed.
    void releaseWaveInput();

private:
    DeviceState& m_devices;
    bool m_open = false;
};

} // namespace korvelo
