// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/alsa/alsaerrors.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <mutex>

namespace korvelo {

namespace {
// Keeps ALSA's diagnostics quiet and turns its negative error numbers into the result codes that
// the wave-input and mixer callers understand.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
} // namespace

void silenceAlsaDiagnostics()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&quietAlsa); });
}

MMRESULT mapAlsaError(int err, AlsaStep step)
{
    // ALSA also answers with counts, so zero and any positive number are success.
    if (err >= 0)
        return MMSYSERR_NOERROR;
    switch (-err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EIO:
    case ECONNREFUSED:
    case ENOTCONN:
    case ECONNRESET:
    case EHOSTDOWN:
    case ENOTSUP:
    case ETIMEDOUT:
        return MMSYSERR_BADDEVICEID;
    case EBUSY:
    case EAGAIN:
        return MMSYSERR_ALLOCATED;
    case EINVAL:
        // Only while the format is being set does EINVAL mean an unsupported format; elsewhere it
        // is a general error.
        return step == AlsaStep::Format ? WAVERR_BADFORMAT : MMSYSERR_ERROR;
    case ENOMEM:
        return MMSYSERR_NOMEM;
    default:
        return MMSYSERR_ERROR;
    }
}

} // namespace korvelo
