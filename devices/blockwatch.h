// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The watch on the block under way. A device that is lost while it listens
// or records (its sound server killed, a USB microphone pulled) may never
// give its buffer back: on Windows nothing tells the program. A block that
// has not come back within a bound well above its length is taken as lost:
// the watch posts the block's notification itself, as the device would
// have, and the next block's request then says "Wave Input Error# : 2" and
// ends the program, as a lost stream does on our Linux layer.

#include "platform/mm/multimedia.h"

#include <chrono>
#include <cstdint>

namespace korvelo {

// The bound for a block of `samples`: twice its length and four seconds
// more (a listening block 4.06 s, a recorded block 5 s), far above what any
// device that still runs takes, even under Wine on a loaded machine (where
// a block has been seen to take most of a second).
std::chrono::milliseconds blockBound(std::int32_t samples);

// Watches the block just started on `device`, whose notification goes to
// `window` with `header`; a later call replaces it.
void watchBlock(HWND window, HWAVEIN device, WAVEHDR* header, std::chrono::milliseconds bound);
// The block came back or its device is being closed.
void unwatchBlock();
// True once after a watched block was taken as lost.
bool takeLostBlock();

} // namespace korvelo
