// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keeper of the playback mute switch: a small process of ours
// (korvelo-muteguard), one for each switch of a user, holding the state the
// switch had before the first of the user's tuners turned it on. Every
// tuner that mutes the switch joins it before the switch goes on; the
// keeper puts the switch back when the last of them has gone, whichever way
// each ended (its normal end, killed, crashed, its display gone): the
// connection closing is the end. So two tuners at once leave the switch
// as it was before the first, and a switch whose sink stopped being the
// default is still the one put back (platform/soundserver/sinkswitch.h names it).
//
// The keeper is found by a socket in the user's runtime folder (without
// one, the temporary folder's korvelo-UID, or the cache folder where that
// name is not ours), named after the switch, and started under a lock
// beside it, so two tuners starting at once make one keeper. A keeper that
// dies is replaced by its tuners (each watches its connection and knows the
// saved state); a write the server does not take is retried for up to five
// minutes. The keeper itself is platform/mute/mutekeeper.h.
//
// What wins when the user changed the switch while the tuner ran: the
// saved state, as at a normal end.
//
// The scripted fake mixer needs no keeper: it ends with the process. On
// Windows there is no keeper (yet): starting one does nothing.

#include <functional>
#include <string>

namespace korvelo {

// Joins the keeper of the switch the mixer writes now, starting one when
// there is none that saves the switch as `readSwitch` reads it then: under
// the keeper's lock, so a keeper that was ending has put its state back
// before that read (a read made earlier could be the switch still on).
// Answers an empty text, or why no keeper holds the switch; the caller's
// own shut-down is then the only restore. Waits for the keeper a bounded
// while (8 s at the most).
std::string muteGuardStart(const std::function<bool()>& readSwitch);

// The end of this program's hold on the switch: the keeper puts it back
// when no other program holds it, before this answers (within a bound).
// True when a keeper held the switch: the caller writes nothing. False when
// none did: the caller writes the switch back itself.
bool muteGuardFinish();

// Whether this program holds the switch through a keeper now.
bool muteGuardHeld();

// The file the keeper is started from: korvelo-muteguard beside this
// program's own file, else in the program's libexec folder.
std::string muteGuardProgram();

// The connection's words, for the keeper's side.
namespace muteword {
inline constexpr char Ready[] = "ready\n";    // keeper to its starter: it listens
inline constexpr char Join[] = "join\n";      // tuner to keeper
inline constexpr char SavedOn[] = "saved on\n";   // keeper's answer to a join
inline constexpr char SavedOff[] = "saved off\n";
inline constexpr char Leave[] = "leave\n";    // tuner to keeper at its end
inline constexpr char Restored[] = "restored\n";  // the switch is back
inline constexpr char Kept[] = "kept\n";      // another tuner holds it still
inline constexpr char Pending[] = "pending\n";  // the write waits for a server
} // namespace muteword

// Sends one of those words whole on a socket (never raising SIGPIPE);
// false once the other side has gone.
bool muteSendWord(int fd, const char* word);

} // namespace korvelo
