#pragma once
// The guard of the playback mute switch: a small process of ours
// (korvelo-muteguard) started before the tuner turns
// the switch on, holding the state the switch is to go back to. The tuner's
// own shut-down puts the switch back as ever and then tells the guard so,
// and the guard ends without touching anything. When the tuner ends any
// other way (killed, crashed, out of memory, its display gone) its end of
// the connection closes without that word, and the guard puts the switch
// back; so it does when the shut-down's own write did not go through (a
// sound server not answering), retrying for a while until a server takes
// it.
//
// What wins when the user changed the switch while the tuner ran: the
// saved state, written by the guard exactly as the shut-down writes it, so
// that every way out leaves the switch the same. The guard acts only after
// the tuner's last write, so the two never write at once.
//
// The scripted fake mixer needs no guard: it ends with the process. On
// Windows there is no guard (yet): starting one does nothing.

#include <string>

namespace korvelo {

// Starts the guard for the mixer back end in use, to put the switch back to
// `muted` (true: on). Answers an empty text, or why no guard runs; the
// shut-down's own restore works either way. At most one guard at a time: a
// second start replaces the first, which is told the switch is back.
std::string muteGuardStart(bool muted);

// Called after the shut-down's own restore: tells the guard the switch is
// back when the latest write of the switch since the start wrote the saved
// state and went through; otherwise the guard takes over. Either way the
// connection closes. Does nothing without a guard.
void muteGuardFinish();

// The guard's side: says it is ready on `fd` (the connection), then waits
// for the tuner's end to close. Answers whether the tuner said the switch
// was back.
bool muteGuardAwaitEnd(int fd);

// The file the guard is started from: korvelo-muteguard beside this
// program's own file, else in the program's libexec folder.
std::string muteGuardProgram();

} // namespace korvelo
