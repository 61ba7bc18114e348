// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/mixer.h"

namespace korvelo {

// Reads and writes the mute switch through one shared lookup, which leaves the mixer open on
// success for GetMute or SetMute to use and close. The structures are filled again on each lookup
// and point into this object, at Control and Value, so the transfer goes straight through its
// fields. m_foundSwitch is cleared first by both, so it speaks for the latest call alone.
bool Tmixer::findMuteControl()
{
    Line.cbStruct = MixerLineSize;
    LineControls.cbStruct = MixerLineControlsSize;
    LineControls.cbmxctrl = MixerControlSize;
    LineControls.pamxctrl = &Control;
    Details.cbStruct = MixerControlDetailsSize;

    if (mixerOpen(&Handle, 0, 0, 0, 0) != MMSYSERR_NOERROR)
        return false;

    Line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    if (mixerGetLineInfoA(Handle, &Line, MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR) {
        mixerClose(Handle);
        return false;
    }

    LineControls.dwLineID = Line.dwLineID;
    LineControls.dwControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
    if (mixerGetLineControlsA(Handle, &LineControls, MIXER_GETLINECONTROLSF_ONEBYTYPE)
        != MMSYSERR_NOERROR) {
        mixerClose(Handle);
        return false;
    }

    Details.dwControlID = Control.dwControlID;
    // One channel has the mixer treat the control as uniform, so the single Value stands for the
    // whole line.
    Details.cChannels = 1;
    Details.cbDetails = MixerBooleanDetailSize;
    Details.paDetails = &Value;
    return true;
}

bool Tmixer::GetMute()
{
    m_foundSwitch = false;
    if (static_cast<std::int32_t>(mixerGetNumDevs()) < 1)
        return false;
    if (!findMuteControl())
        return false;
    m_foundSwitch = true;
    LastResult = static_cast<std::int32_t>(
        mixerGetControlDetailsA(Handle, &Details, MIXER_GETCONTROLDETAILSF_VALUE));
    mixerClose(Handle);
    // Taken from Value whether the read succeeded or not.
    return Value != 0;
}

void Tmixer::SetMute(bool Mute)
{
    m_foundSwitch = false;
    if (static_cast<std::int32_t>(mixerGetNumDevs()) < 1)
        return;
    // May come before the lookup, which stores only Value's address in Details.
    Value = Mute ? 1 : 0;
    if (!findMuteControl())
        return;
    m_foundSwitch = true;
    LastResult = static_cast<std::int32_t>(
        mixerSetControlDetails(Handle, &Details, MIXER_SETCONTROLDETAILSF_VALUE));
    mixerClose(Handle);
}

} // namespace korvelo
