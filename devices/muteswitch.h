// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The playback mute switch as the stage view's "Mute speakers while
// tuning" box drives it: muted while the box is on, and given back when it
// goes off as the switch was the moment it last went on (the user may have
// changed it by hand while the box was off).

namespace korvelo {

class TunerDevices;

class MuteSwitch {
public:
    virtual ~MuteSwitch() = default;
    // Keeps the switch as it is now, then mutes it; nothing while on.
    virtual void on() = 0;
    // Gives the switch back as it was at the last on(); nothing while off.
    virtual void off() = 0;
    virtual bool isOn() const = 0;
};

// On the devices' mixer, made at each turn-on and freed at each turn-off,
// with the keeper that puts the switch back whichever way the program ends
// while it is on. Turned off when destroyed.
class DevicesMuteSwitch final : public MuteSwitch {
public:
    explicit DevicesMuteSwitch(TunerDevices& devices) : m_devices(devices) {}
    ~DevicesMuteSwitch() override;
    DevicesMuteSwitch(const DevicesMuteSwitch&) = delete;
    DevicesMuteSwitch& operator=(const DevicesMuteSwitch&) = delete;

    void on() override;
    void off() override;
    bool isOn() const override { return m_on; }

private:
    TunerDevices& m_devices;
    bool m_on = false;
    bool m_saved = false;  // the switch as it was at the last on()
};

} // namespace korvelo
