// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mixer API the tuner's playback mute calls: records, flags and
// functions shaped as the tuner uses them, on a back end chosen at start-up.
// Arguments are checked here once; the back ends trust them.

#include "platform/mm/layertypes.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace korvelo {

struct MIXERLINEA {
    DWORD cbStruct;
    DWORD dwDestination;
    DWORD dwSource;
    DWORD dwLineID;
    DWORD fdwLine;
    DWORD_PTR dwUser;
    DWORD dwComponentType;
    DWORD cChannels;
    DWORD cConnections;
    DWORD cControls;
    char szName[64];
};

struct MIXERCONTROLA {
    DWORD cbStruct;
    DWORD dwControlID;
    DWORD dwControlType;
    DWORD fdwControl;
    DWORD cMultipleItems;
    char szName[64];
};

struct MIXERLINECONTROLSA {
    DWORD cbStruct;
    DWORD dwLineID;
    DWORD dwControlType;  // for MIXER_GETLINECONTROLSF_ONEBYTYPE
    DWORD cControls;
    DWORD cbmxctrl;
    MIXERCONTROLA* pamxctrl;
};

struct MIXERCONTROLDETAILS {
    DWORD cbStruct;
    DWORD dwControlID;
    DWORD cChannels;
    DWORD cMultipleItems;
    DWORD cbDetails;
    void* paDetails;
};

// The sizes callers write into cbStruct / cbmxctrl; anything else is refused
// with MMSYSERR_INVALPARAM.
inline constexpr DWORD MixerLineSize = sizeof(MIXERLINEA);
inline constexpr DWORD MixerLineControlsSize = sizeof(MIXERLINECONTROLSA);
inline constexpr DWORD MixerControlSize = sizeof(MIXERCONTROLA);
inline constexpr DWORD MixerControlDetailsSize = sizeof(MIXERCONTROLDETAILS);
// One channel's boolean detail: a 32-bit value.
inline constexpr DWORD MixerBooleanDetailSize = 4;

inline constexpr DWORD MIXER_GETLINEINFOF_COMPONENTTYPE = 3;
inline constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYTYPE = 2;
inline constexpr DWORD MIXER_GETCONTROLDETAILSF_VALUE = 0;
inline constexpr DWORD MIXER_SETCONTROLDETAILSF_VALUE = 0;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;

// Replaces the mixer back end: "alsa" (the default) on the control device
// `device` ("default" when empty), or "fake". MMSYSERR_NODRIVER for an
// unknown name.
MMRESULT mixerSelectBackend(const std::string& backend, const std::string& device);
// The back end in use and its control device as selected ("alsa" and ""
// until one is).
struct MixerSelection {
    std::string backend;
    std::string device;
};
MixerSelection mixerSelection();

// The latest mixerSetControlDetails that got past the argument checks: how
// many there have been, the value it wrote and the back end's answer. The
// mute switch's guard asks whether the shut-down's restore went through.
struct MixerWrite {
    std::uint64_t count = 0;
    DWORD value = 0;
    MMRESULT result = MMSYSERR_NOERROR;
};
MixerWrite mixerLastWrite();

// While one lives, each mixer call this thread makes may take up to
// `perCall` before it answers as a missing mixer would (the back end's own
// bound otherwise). The shut-down's restoring write waits longer than the
// calls made while the tuner runs: dropped, it would leave the speakers
// muted.
class MixerPatience {
public:
    explicit MixerPatience(std::chrono::milliseconds perCall);
    ~MixerPatience();
    MixerPatience(const MixerPatience&) = delete;
    MixerPatience& operator=(const MixerPatience&) = delete;

    // The bound set on this thread, if any.
    static std::optional<std::chrono::milliseconds> current();

private:
    std::optional<std::chrono::milliseconds> m_before;
};

UINT mixerGetNumDevs();
MMRESULT mixerOpen(HMIXER* phmx, UINT uMxId, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                   DWORD fdwOpen);
MMRESULT mixerGetLineInfoA(HMIXER hmx, MIXERLINEA* pmxl, DWORD fdwInfo);
MMRESULT mixerGetLineControlsA(HMIXER hmx, MIXERLINECONTROLSA* pmxlc, DWORD fdwControls);
MMRESULT mixerGetControlDetailsA(HMIXER hmx, MIXERCONTROLDETAILS* pmxcd, DWORD fdwDetails);
MMRESULT mixerSetControlDetails(HMIXER hmx, MIXERCONTROLDETAILS* pmxcd, DWORD fdwDetails);
MMRESULT mixerClose(HMIXER hmx);

} // namespace korvelo
