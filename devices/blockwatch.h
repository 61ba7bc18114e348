// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The watch on the block under way. A device that is lost while it listens
// or records (its sound server killed or stopped, a USB microphone pulled)
// may never give its buffer back: on Windows nothing tells the program. A
// block that has not come back within a bound well above its length is
// taken as lost. The watch says "Wave Input Error# : 2" itself, on its own
// thread, where the host can show messages from any thread: a device that
// stopped answering can hold the window's thread inside its next call.
// Then it posts the block's notification, as the device would have, and
// the next block's request ends the program (saying the message first when
// the watch could not), as a lost stream does on our Linux layer.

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

enum class LostBlock {
    None,   // no watched block was taken as lost
    Untold, // one was; telling the user is the caller's
    Told,   // one was, and the watch has told the user
};
// Once after a watched block was taken as lost, then None again. While the
// watch's message is still open, waits until the user has dismissed it, so
// that the program does not end under it.
LostBlock takeLostBlock();
// Forgets a lost block without waiting (its device object goes).
void forgetLostBlock();

} // namespace korvelo
