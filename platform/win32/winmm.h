// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The devices' API on Windows: the system's multimedia records, codes and
// functions, named in the devices' namespace, plus the handle conversions the
// system's declarations need (a window as a callback argument, a mixer
// handle as a mixer object).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <mmsystem.h>

#include <chrono>

namespace korvelo {

using ::BYTE;
using ::DWORD;
using ::DWORD_PTR;
using ::HMIXER;
using ::HWAVEIN;
using ::HWND;
using ::MIXERCONTROLA;
using ::MIXERCONTROLDETAILS;
using ::MIXERLINEA;
using ::MIXERLINECONTROLSA;
using ::MMRESULT;
using ::UINT;
using ::WAVEFORMATEX;
using ::WAVEHDR;
using ::WORD;

// The sizes the calls are given: those of the records on this system (the
// 64-bit records are larger than the 32-bit ones because of their pointers).
inline constexpr UINT WaveHdrSize = sizeof(WAVEHDR);
inline constexpr DWORD MixerLineSize = sizeof(MIXERLINEA);
inline constexpr DWORD MixerLineControlsSize = sizeof(MIXERLINECONTROLSA);
inline constexpr DWORD MixerControlSize = sizeof(MIXERCONTROLA);
inline constexpr DWORD MixerControlDetailsSize = sizeof(MIXERCONTROLDETAILS);
inline constexpr DWORD MixerBooleanDetailSize = sizeof(MIXERCONTROLDETAILS_BOOLEAN);
static_assert(MixerBooleanDetailSize == 4, "one channel's boolean detail is a 32-bit value");

// The only sample rate the tuner asks for.
inline constexpr DWORD WaveRate = 4096;

inline DWORD_PTR windowCallback(HWND window)
{
    return reinterpret_cast<DWORD_PTR>(window);
}

// Posts a block's notification to its window as the device does.
inline void postBlockComplete(HWND window, HWAVEIN device, WAVEHDR* header)
{
    ::PostMessageA(window, MM_WIM_DATA, reinterpret_cast<WPARAM>(device), reinterpret_cast<LPARAM>(header));
}

// The mixer functions take any mixer object; the tuner only has the mixer.
inline HMIXEROBJ mixerObject(HMIXER mixer)
{
    return reinterpret_cast<HMIXEROBJ>(mixer);
}

inline MMRESULT mixerGetLineInfoA(HMIXER hmx, MIXERLINEA* pmxl, DWORD fdwInfo)
{
    return ::mixerGetLineInfoA(mixerObject(hmx), pmxl, fdwInfo);
}

inline MMRESULT mixerGetLineControlsA(HMIXER hmx, MIXERLINECONTROLSA* pmxlc, DWORD fdwControls)
{
    return ::mixerGetLineControlsA(mixerObject(hmx), pmxlc, fdwControls);
}

inline MMRESULT mixerGetControlDetailsA(HMIXER hmx, MIXERCONTROLDETAILS* pmxcd, DWORD fdwDetails)
{
    return ::mixerGetControlDetailsA(mixerObject(hmx), pmxcd, fdwDetails);
}

inline MMRESULT mixerSetControlDetails(HMIXER hmx, MIXERCONTROLDETAILS* pmxcd, DWORD fdwDetails)
{
    return ::mixerSetControlDetails(mixerObject(hmx), pmxcd, fdwDetails);
}

// The system's mixer calls answer when they answer: there is no bound of
// ours to lengthen.
class MixerPatience {
public:
    explicit MixerPatience(std::chrono::milliseconds) {}
    MixerPatience(const MixerPatience&) = delete;
    MixerPatience& operator=(const MixerPatience&) = delete;
};

} // namespace korvelo
