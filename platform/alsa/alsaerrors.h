// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How ALSA's negative error numbers become wave-input result codes.
//
//   error number                                    step            result
//   ENOENT ENODEV ENXIO EIO ECONNREFUSED ENOTCONN
//   ECONNRESET EHOSTDOWN ENOTSUP ETIMEDOUT           any             2  MMSYSERR_BADDEVICEID
//   EBUSY EAGAIN                                     any             4  MMSYSERR_ALLOCATED
//   EINVAL                                           format / rate  32  WAVERR_BADFORMAT
//   ENOMEM                                           any             7  MMSYSERR_NOMEM
//   anything else                                    any             1  MMSYSERR_ERROR
//
// "No device" covers every way a missing card or a missing or stopped sound
// server shows up through ALSA's plugins, including a server that does not
// answer an open in time; the tuner then shows its sound-card message.

#include "platform/mm/layertypes.h"

namespace korvelo {

enum class AlsaStep {
    Open,    // opening the PCM or the control device
    Format,  // access, sample format, channels, rate, buffer sizes
    Other,   // starting, reading
};

// err is ALSA's answer: a negative error number.
MMRESULT mapAlsaError(int err, AlsaStep step);

// ALSA's own diagnostics would reach the user's terminal; our result codes
// say what went wrong. Installs the silent handler the first time, for wave
// input and mixer alike.
void silenceAlsaDiagnostics();

} // namespace korvelo
