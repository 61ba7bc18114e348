// The mixer API: argument checks, then the back end chosen from the table
// below.

#include "fakemixer.h"
#include "mixerapi.h"
#include "wavebackend.h"

#include <memory>
#include <mutex>

namespace korvelo {

namespace {

// Checks the arguments of each mixer call where there are any to check, then forwards it to one
// process-wide back end. The back end is picked by name from a table, or on first use if nothing
// was selected. g_mutex guards the selection but is not held during the forwarded call; the shared
// pointer that backend() returns keeps the object alive if another thread selects a different one
// meanwhile.
struct Current {
    std::shared_ptr<MixerBackend> backend;
    FakeMixerBackend* fake = nullptr;
};

std::mutex g_mutex;
Current g_current;

struct BackendEntry {
    const char* name;
    std::shared_ptr<MixerBackend> (*create)(const std::string& device);
};

// The lambdas capture nothing, so they convert to plain function pointers. A new back end needs
// just an entry here.
const BackendEntry kBackends[] = {
    {"alsa",
     [](const std::string& device) -> std::shared_ptr<MixerBackend> {
         return makeAlsaMixerBackend(device.empty() ? "default" : device);
     }},
    {"fake",
     [](const std::string&) -> std::shared_ptr<MixerBackend> {
         return std::make_shared<FakeMixerBackend>();
     }},
};

// The caller must hold g_mutex. An unknown name answers MMSYSERR_NODRIVER and leaves the current
// selection in place.
MMRESULT selectLocked(const std::string& backend, const std::string& device)
{
    const std::string name = backend.empty() ? "alsa" : backend;
    for (const auto& entry : kBackends) {
        if (name == entry.name) {
            g_current.backend = entry.create(device);
            // Points into the object that backend owns, so both are replaced together; null when
            // the new one is not a fake.
            g_current.fake = dynamic_cast<FakeMixerBackend*>(g_current.backend.get());
            return MMSYSERR_NOERROR;
        }
    }
    return MMSYSERR_NODRIVER;
}

std::shared_ptr<MixerBackend> backend()
{
    std::lock_guard lock(g_mutex);
    // Empty strings select "alsa" on device "default".
    if (!g_current.backend)
        selectLocked({}, {});
    return g_current.backend;
}

// The order decides which error wins: a null handle is reported before a bad structure, and that
// before an unsupported flag. The pointer is tested before any field is read.
MMRESULT checkDetails(HMIXER hmx, const MIXERCONTROLDETAILS* d, DWORD flags)
{
    if (hmx == HMIXER{})
        return MMSYSERR_INVALHANDLE;
    if (!d || d->cbStruct != MixerControlDetailsSize)
        return MMSYSERR_INVALPARAM;
    if (flags != MIXER_GETCONTROLDETAILSF_VALUE)
        return MMSYSERR_NOTSUPPORTED;
    // One channel of one boolean: all the mute switch needs.
    if (d->cChannels != 1 || d->cMultipleItems != 0 || d->cbDetails != MixerBooleanDetailSize
        || !d->paDetails)
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

} // namespace

MMRESULT mixerSelectBackend(const std::string& backendName, const std::string& device)
{
    // Declared before the lock and so destroyed after it: if this was the last reference, the old
    // back end is torn down with g_mutex already released.
    std::shared_ptr<MixerBackend> old;
    std::lock_guard lock(g_mutex);
    old = g_current.backend;
    return selectLocked(backendName, device);
}

FakeMixerBackend* mixerFakeBackend()
{
    std::lock_guard lock(g_mutex);
    return g_current.fake;
}

UINT mixerGetNumDevs()
{
    return backend()->numDevs();
}

MMRESULT mixerOpen(HMIXER* phmx, UINT uMxId, DWORD_PTR dwCallback, DWORD_PTR, DWORD fdwOpen)
{
    if (!phmx)
        return MMSYSERR_INVALPARAM;
    // Opened without notifications only.
    if (fdwOpen != 0 || dwCallback != 0)
        return MMSYSERR_INVALFLAG;
    return backend()->open(phmx, uMxId);
}

MMRESULT mixerGetLineInfoA(HMIXER hmx, MIXERLINEA* pmxl, DWORD fdwInfo)
{
    if (hmx == HMIXER{})
        return MMSYSERR_INVALHANDLE;
    if (!pmxl || pmxl->cbStruct != MixerLineSize)
        return MMSYSERR_INVALPARAM;
    if (fdwInfo != MIXER_GETLINEINFOF_COMPONENTTYPE)
        return MMSYSERR_NOTSUPPORTED;
    return backend()->lineInfo(hmx, *pmxl, fdwInfo);
}

MMRESULT mixerGetLineControlsA(HMIXER hmx, MIXERLINECONTROLSA* pmxlc, DWORD fdwControls)
{
    if (hmx == HMIXER{})
        return MMSYSERR_INVALHANDLE;
    // Both sizes must match, that of the request and that of the control entry pamxctrl points to.
    if (!pmxlc || pmxlc->cbStruct != MixerLineControlsSize || pmxlc->cbmxctrl != MixerControlSize
        || !pmxlc->pamxctrl)
        return MMSYSERR_INVALPARAM;
    if (fdwControls != MIXER_GETLINECONTROLSF_ONEBYTYPE)
        return MMSYSERR_NOTSUPPORTED;
    return backend()->lineControls(hmx, *pmxlc, fdwControls);
}

MMRESULT mixerGetControlDetailsA(HMIXER hmx, MIXERCONTROLDETAILS* pmxcd, DWORD fdwDetails)
{
    if (const MMRESULT r = checkDetails(hmx, pmxcd, fdwDetails))
        return r;
    return backend()->getDetails(hmx, *pmxcd, fdwDetails);
}

MMRESULT mixerSetControlDetails(HMIXER hmx, MIXERCONTROLDETAILS* pmxcd, DWORD fdwDetails)
{
    // Reading and writing share one check, including its flag constant.
    if (const MMRESULT r = checkDetails(hmx, pmxcd, fdwDetails))
        return r;
    return backend()->setDetails(hmx, *pmxcd, fdwDetails);
}

MMRESULT mixerClose(HMIXER hmx)
{
    if (hmx == HMIXER{})
        return MMSYSERR_INVALHANDLE;
    return backend()->close(hmx);
}

} // namespace korvelo
