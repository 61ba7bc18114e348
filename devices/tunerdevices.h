#pragma once
// The main window's sound devices: WaveInp, Wav and Mixer, made and freed
// in the orders of start-up and shut-down, and the capture cycle's device
// on them. Both windows use it.

#include "core/tunerdevices.h"
#include "devices/cycledevice.h"

namespace korvelo {

class WaveTunerDevices final : public TunerDevices {
public:
    bool createWaveInput(std::uintptr_t window) override;
    void createMixer() override;
    bool getMute() override;
    void setMute(bool mute) override;
    CycleDevice& cycleDevice() override { return m_cycle; }
    void release(bool muteWasOn) override;

    // Whether the device is open (opened for a block and not closed since).
    bool isOpen() const { return m_cycle.isOpen(); }

private:
    WaveCycleDevice m_cycle;
    bool m_guarded = false;  // the mute switch's guard has been started
};

} // namespace korvelo
