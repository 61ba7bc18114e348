// SPDX-License-Identifier: GPL-3.0-or-later
// The mixer API: argument checks, then the back end chosen from the table
// below.

#include "platform/mm/mixerapi.h"
#include "platform/mm/wavebackend.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace korvelo {

namespace {

// Holds one process-wide mixer back end, made by a selection or on first use, and passes checked
// mixer calls on to it. A call copies the shared_ptr under g_mutex and runs the back end after
// that lock is released, so a slow device does not hold up a selection, and a replaced back end
// lives until the last call using it ends. The result of control writes is kept apart under
// g_writeMutex, and the patience bound belongs to each thread.
std::mutex g_mutex;
std::shared_ptr<MixerBackend> g_current;
MixerSelection g_selection{"alsa", ""};

std::mutex g_writeMutex;
MixerWrite g_lastWrite;

thread_local std::optional<std::chrono::milliseconds> t_patience;

struct BackendEntry {
    const char* name;
    std::shared_ptr<MixerBackend> (*create)(const std::string& device);
};

const BackendEntry kBackends[] = {
#ifndef _WIN32
    {"alsa",
     [](const std::string& device) -> std::shared_ptr<MixerBackend> {
         return makeAlsaMixerBackend(device.empty() ? "default" : device);
     }},
#endif
    {"fake", [](const std::string&) -> std::shared_ptr<MixerBackend> { return makeFakeMixerBackend(); }},
};

// The caller holds g_mutex. An unknown name leaves the current back end and the selection as they
// were. The device is recorded as given, so an empty one stays empty in g_selection although the
// ALSA factory receives "default".
MMRESULT selectLocked(const std::string& backend, const std::string& device)
{
    const std::string name = backend.empty() ? "alsa" : backend;
    for (const auto& entry : kBackends) {
        if (name == entry.name) {
            g_current = entry.create(device);
            g_selection = {name, device};
            return MMSYSERR_NOERROR;
        }
    }
    return MMSYSERR_NODRIVER;
}

std::shared_ptr<MixerBackend> backend()
{
    std::lock_guard lock(g_mutex);
    if (!g_current)
        selectLocked({}, {});
    return g_current;
}

// Each check answers 0 when the arguments are fine, else the result code.
MMRESULT checkHandle(HMIXER hmx)
{
    return hmx == HMIXER{} ? MMSYSERR_INVALHANDLE : MMSYSERR_NOERROR;
}

MMRESULT checkOpen(const HMIXER* phmx, DWORD_PTR dwCallback, DWORD fdwOpen)
{
    if (!phmx)
        return MMSYSERR_INVALPARAM;
    // Opened without notifications only.
    if (fdwOpen != 0 || dwCallback != 0)
        return MMSYSERR_INVALFLAG;
    return MMSYSERR_NOERROR;
}

MMRESULT checkLineInfo(HMIXER hmx, const MIXERLINEA* pmxl, DWORD flags)
{
    if (const MMRESULT r = checkHandle(hmx))
        return r;
    if (!pmxl || pmxl->cbStruct != MixerLineSize)
        return MMSYSERR_INVALPARAM;
    if (flags != MIXER_GETLINEINFOF_COMPONENTTYPE)
        return MMSYSERR_NOTSUPPORTED;
    return MMSYSERR_NOERROR;
}

MMRESULT checkLineControls(HMIXER hmx, const MIXERLINECONTROLSA* pmxlc, DWORD flags)
{
    if (const MMRESULT r = checkHandle(hmx))
        return r;
    if (!pmxlc || pmxlc->cbStruct != MixerLineControlsSize || pmxlc->cbmxctrl != MixerControlSize
        || !pmxlc->pamxctrl)
        return MMSYSERR_INVALPARAM;
    if (flags != MIXER_GETLINECONTROLSF_ONEBYTYPE)
        return MMSYSERR_NOTSUPPORTED;
    return MMSYSERR_NOERROR;
}

MMRESULT checkDetails(HMIXER hmx, const MIXERCONTROLDETAILS* d, DWORD flags)
{
    if (const MMRESULT r = checkHandle(hmx))
        return r;
    if (!d || d->cbStruct != MixerControlDetailsSize)
        return MMSYSERR_INVALPARAM;
    // The set flag MIXER_SETCONTROLDETAILSF_VALUE is also 0, so this one test serves both reading
    // and writing.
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
    // Declared before the lock so that it is destroyed after it: if this is the last reference,
    // the old back end's destructor runs with g_mutex already released.
    std::shared_ptr<MixerBackend> old;
    std::lock_guard lock(g_mutex);
    old = g_current;
    return selectLocked(backendName, device);
}

MixerSelection mixerSelection()
{
    std::lock_guard lock(g_mutex);
    return g_selection;
}

MixerWrite mixerLastWrite()
{
    std::lock_guard lock(g_writeMutex);
    return g_lastWrite;
}

std::shared_ptr<MixerBackend> mixerBackendInUse()
{
    std::lock_guard lock(g_mutex);
    return g_current;
}

// Saves the thread's previous bound so that scopes nest: with 500 ms outside and 2000 ms inside,
// leaving the inner scope brings back 500, and leaving the outer one brings back no bound. Objects
// must therefore end in reverse order, on the thread that made them.
MixerPatience::MixerPatience(std::chrono::milliseconds perCall) : m_before(t_patience)
{
    t_patience = perCall;
}

MixerPatience::~MixerPatience()
{
    t_patience = m_before;
}

std::optional<std::chrono::milliseconds> MixerPatience::current()
{
    return t_patience;
}

UINT mixerGetNumDevs()
{
    return backend()->numDevs();
}

MMRESULT mixerOpen(HMIXER* phmx, UINT uMxId, DWORD_PTR dwCallback, DWORD_PTR, DWORD fdwOpen)
{
    if (const MMRESULT r = checkOpen(phmx, dwCallback, fdwOpen))
        return r;
    return backend()->open(phmx, uMxId);
}

MMRESULT mixerGetLineInfoA(HMIXER hmx, MIXERLINEA* pmxl, DWORD fdwInfo)
{
    if (const MMRESULT r = checkLineInfo(hmx, pmxl, fdwInfo))
        return r;
    return backend()->lineInfo(hmx, *pmxl, fdwInfo);
}

MMRESULT mixerGetLineControlsA(HMIXER hmx, MIXERLINECONTROLSA* pmxlc, DWORD fdwControls)
{
    if (const MMRESULT r = checkLineControls(hmx, pmxlc, fdwControls))
        return r;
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
    if (const MMRESULT r = checkDetails(hmx, pmxcd, fdwDetails))
        return r;
    DWORD value = 0;
    // checkDetails has made sure that paDetails is set and cbDetails is 4, the size of value;
    // memcpy needs no alignment from the caller's memory.
    std::memcpy(&value, pmxcd->paDetails, sizeof value);
    const MMRESULT r = backend()->setDetails(hmx, *pmxcd, fdwDetails);
    // Locked only after the back end answers, so mixerLastWrite does not wait for the device. When
    // writes overlap, the record is that of the last one to get here.
    std::lock_guard lock(g_writeMutex);
    // A write the back end refused counts too, with its error code as the result.
    g_lastWrite = {g_lastWrite.count + 1, value, r};
    return r;
}

MMRESULT mixerClose(HMIXER hmx)
{
    if (const MMRESULT r = checkHandle(hmx))
        return r;
    return backend()->close(hmx);
}

} // namespace korvelo
