// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The playback mute: the mute switch of the first mixer's wave-output line.
// Fails quietly: without mixer, line or control, reading answers false and
// writing does nothing.

#include "platform/mm/multimedia.h"

#include <cstdint>

namespace korvelo {

class Tmixer {
public:
    MIXERLINECONTROLSA LineControls{};
    MIXERCONTROLA Control{};
    MIXERCONTROLDETAILS Details{};
    DWORD Value = 0;
    HMIXER Handle{};
    MIXERLINEA Line{};
    std::int32_t LastResult = 0;

    bool GetMute();
    void SetMute(bool Mute);
    // Whether the last read or write found the mute control. Without it
    // the write does nothing, so there is nothing to put back.
    bool foundSwitch() const { return m_foundSwitch; }

private:
    bool m_foundSwitch = false;
    // What reading and writing share: open the first mixer, find its
    // wave-output line and that line's mute control, and point Details at
    // Value. True with the mixer open and Details filled, false with the
    // mixer closed again (or never opened).
    bool findMuteControl();
};

} // namespace korvelo
