// SPDX-License-Identifier: GPL-3.0-or-later
// korvelo-muteguard: the keeper of one playback mute switch for all the
// tuners of a user (platform/mute/mutekeeper.h); started by the first tuner
// that mutes the switch, not by hand. Its standard input is that tuner's
// connection; later tuners connect to its socket.
//
//   korvelo-muteguard --mixer-backend NAME --mixer-device DEVICE --restore on|off
//                     --socket PATH [--server ADDRESS --sink NAME]

#include "devices/mixer.h"
#include "platform/mute/mutekeeper.h"

int main(int argc, char** argv)
{
    // A control device's own switch is written as the tuner's shut-down
    // writes it.
    return korvelo::muteKeeperMain(argc, argv, [](bool muted) {
        korvelo::Tmixer mixer;
        mixer.LastResult = -1;  // stays so unless the write itself was made
        mixer.SetMute(muted);
        return mixer.LastResult == 0;
    });
}
