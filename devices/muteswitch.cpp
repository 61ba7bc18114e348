// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/muteswitch.h"

#include "core/classic/devicesinterface.h"

namespace korvelo {

DevicesMuteSwitch::~DevicesMuteSwitch()
{
    off();
}

void DevicesMuteSwitch::on()
{
    if (m_on)
        return;
    m_devices.createMixer();
    m_saved = m_devices.getMute();
    m_devices.setMute(true);
    m_on = true;
}

void DevicesMuteSwitch::off()
{
    if (!m_on)
        return;
    m_on = false;
    // The switch back to the state kept at the turn-on (by the keeper when
    // it holds it, so another tuner still listening keeps its speakers
    // muted), and the mixer freed.
    m_devices.release(m_saved);
}

} // namespace korvelo
