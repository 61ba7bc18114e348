// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The devices' API on our own layer: its records, codes and functions as
// they stand, and the one conversion the system's headers make differently.

#include "platform/mm/mixerapi.h"
#include "platform/mm/wavebackend.h"
#include "platform/mm/waveapi.h"

namespace korvelo {

// The callback argument of waveInOpen for a notification window.
inline DWORD_PTR windowCallback(HWND window)
{
    return static_cast<DWORD_PTR>(window);
}

// Posts a block's notification to its window as the device does.
inline void postBlockComplete(HWND window, HWAVEIN device, WAVEHDR* header)
{
    wavePostToSink({window, MM_WIM_DATA, device, header});
}

} // namespace korvelo
