// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's sound devices: WaveInp, Wav and Mixer, made and freed
// in the orders of start-up and shut-down, and the capture cycle's device
// on them. It owns their state; both windows use it.

#include "core/classic/devicesinterface.h"
#include "devices/cycledevice.h"
#include "devices/devicestate.h"

#include <chrono>
#include <memory>

namespace korvelo {

class WaveTunerDevices final : public TunerDevices {
public:
    // The probe and every open use `waveInputDevice`.
    explicit WaveTunerDevices(UINT waveInputDevice = WAVE_MAPPER);
    ~WaveTunerDevices() override;
    WaveTunerDevices(const WaveTunerDevices&) = delete;
    WaveTunerDevices& operator=(const WaveTunerDevices&) = delete;

    // On our layer the notifications go to a sink: this one calls the
    // notice for each block given back to the window. The system's own API
    // posts them to the window instead.
    void setBlockNotice(std::function<void()> notice) override;
    bool createWaveInput(std::uintptr_t window) override;
    void createMixer() override;
    bool getMute() override;
    void setMute(bool mute) override;
    CycleDevice& cycleDevice() override { return m_cycle; }
    void release(bool muteWasOn) override;

    // Whether the device is open (opened for a block and not closed since).
    bool isOpen() const { return m_cycle.isOpen(); }
    // What exists and what start-up found, as a test looks at it.
    const DeviceState& state() const { return m_state; }

    // How long each mixer call of the shut-down's restoring write may take.
    static constexpr std::chrono::milliseconds RestoreBound{3000};

private:
    class Sink;

    static void restoreMute(Tmixer& mixer, bool muteWasOn);

    DeviceState m_state;  // before m_cycle, which works on it
    WaveCycleDevice m_cycle{m_state};
    std::unique_ptr<Sink> m_sink;
    bool m_guarded = false;  // the mute switch's guard has been started
};

} // namespace korvelo
