// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fake/fakemixer.h"

#include <algorithm>
#include <cstring>

namespace korvelo {

// Answers the mixer calls from settable values and logs each call with its result. A call first
// passes answersInTime(), which may hold it at a gate; one that overruns is logged by late() and
// goes no further. The rest runs under m_mutex: except in numDevs(), a scripted failure comes
// first, then the checks and the work, and record() writes the log. m_mutex is not held during the
// wait, so settings and log stay within reach while a call hangs. Destruction opens the gate to
// end waits still in progress.
FakeMixerBackend::~FakeMixerBackend()
{
    std::lock_guard lock(m_gate->mutex);
    // Set under the gate's mutex, so a waiter cannot test the flag, miss the notification and
    // sleep on. A wait that starts later sees the flag and returns at once.
    m_gate->open = true;
    m_gate->opened.notify_all();
}

void FakeMixerBackend::setSlowCall(const std::string& function, std::optional<std::chrono::milliseconds> delay)
{
    std::lock_guard lock(m_mutex);
    // Replaces any earlier delay for the function. No value means a wait of NeverAnswers, not an
    // immediate answer.
    m_slow[function] = delay;
}

// Takes m_mutex itself, so callers must not hold it yet.
bool FakeMixerBackend::answersInTime(const std::string& function)
{
    std::optional<std::chrono::milliseconds> delay;
    {
        std::lock_guard lock(m_mutex);
        const auto slow = m_slow.find(function);
        // A function without a delay of its own still counts as late while m_bounded reports an
        // overrun.
        if (slow == m_slow.end())
            return !m_bounded.overrunning();
        delay = slow->second;
    }
    // The thread's current patience, where set, goes before CallLimit. With a limit of 200 ms, a
    // delay of 50 ms is answered and one of 500 ms is not. The work captures copies of m_gate and
    // the delay, not `this`, so it does not touch the backend's own members.
    const auto answer = m_bounded.call(MixerPatience::current().value_or(CallLimit), [gate = m_gate, delay] {
        std::unique_lock lock(gate->mutex);
        // The predicate keeps a spurious wakeup from ending the delay early. The delay running out
        // and the gate opening both count as an answer.
        gate->opened.wait_for(lock, delay.value_or(NeverAnswers), [&] { return gate->open; });
        return true;
    });
    return answer.has_value();
}

void FakeMixerBackend::setNumDevs(UINT count)
{
    std::lock_guard lock(m_mutex);
    m_numDevs = count;
}

void FakeMixerBackend::setHasWaveOutLine(bool has)
{
    std::lock_guard lock(m_mutex);
    m_hasLine = has;
}

void FakeMixerBackend::setHasMuteControl(bool has)
{
    std::lock_guard lock(m_mutex);
    m_hasControl = has;
}

void FakeMixerBackend::setMuted(bool muted)
{
    std::lock_guard lock(m_mutex);
    m_muted = muted;
}

bool FakeMixerBackend::muted() const
{
    std::lock_guard lock(m_mutex);
    return m_muted;
}

void FakeMixerBackend::queueResult(const std::string& function, MMRESULT result)
{
    std::lock_guard lock(m_mutex);
    m_script.queue(function, result);
}

void FakeMixerBackend::setDefaultResult(const std::string& function, MMRESULT result)
{
    std::lock_guard lock(m_mutex);
    m_script.setDefault(function, result);
}

std::vector<FakeMixerCall> FakeMixerBackend::calls() const
{
    std::lock_guard lock(m_mutex);
    // A copy, so the caller can go through it while further calls are logged.
    return m_calls;
}

std::vector<std::string> FakeMixerBackend::callNames() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    for (const auto& c : m_calls)
        names.push_back(c.function);
    return names;
}

void FakeMixerBackend::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

int FakeMixerBackend::openHandles() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_open.size());
}

// Called with m_mutex held.
bool FakeMixerBackend::scripted(const std::string& function, MMRESULT& result)
{
    // With nothing scripted, `result` is left alone.
    const auto r = m_script.take(function);
    if (r)
        result = *r;
    return r.has_value();
}

// Called with m_mutex held.
MMRESULT FakeMixerBackend::record(FakeMixerCall call, MMRESULT result)
{
    call.result = result;
    // Drawn under the same lock as the push, so numbers are taken in the order of the log.
    call.number = nextFakeCallNumber();
    m_calls.push_back(std::move(call));
    return result;
}

// A call that overran its bound, logged with the answer it gave.
MMRESULT FakeMixerBackend::late(const FakeMixerCall& call)
{
    // Locks for itself, because answersInTime() comes before the caller's own lock. No scripted
    // result is taken for a late call.
    std::lock_guard lock(m_mutex);
    return record(call, MMSYSERR_NODRIVER);
}

// Called with m_mutex held.
bool FakeMixerBackend::isOpen(HMIXER handle) const
{
    return std::find(m_open.begin(), m_open.end(), handle) != m_open.end();
}

// Called with m_mutex held. Whether a call on an open mixer ends before its
// work: by a scripted failure, or because its handle is not open; `result`
// then says how.
bool FakeMixerBackend::refused(const FakeMixerCall& call, MMRESULT& result)
{
    // A scripted 0 does not end the call: it goes on to the handle check, which overwrites
    // `result`.
    if (scripted(call.function, result) && result != 0)
        return true;
    result = isOpen(call.handle) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
    return result != MMSYSERR_NOERROR;
}

// A call on an open mixer: waited out when slow, ended by a scripted
// failure or a handle that is not open, else `work` (under the lock) gives
// its result; logged either way.
template <class Work>
MMRESULT FakeMixerBackend::onOpenMixer(const FakeMixerCall& c, Work work)
{
    if (!answersInTime(c.function))
        return late(c);
    std::lock_guard lock(m_mutex);
    MMRESULT r = 0;
    if (refused(c, r))
        return record(c, r);
    // `work` runs before the entry is logged. It must not call a method that locks m_mutex, such
    // as muted(), because the mutex is not recursive.
    return record(c, work());
}

namespace {

FakeMixerCall handleCall(const char* function, HMIXER handle, DWORD flags)
{
    FakeMixerCall c;
    c.function = function;
    c.handle = handle;
    c.flags = flags;
    return c;
}

} // namespace

UINT FakeMixerBackend::numDevs()
{
    FakeMixerCall c;
    c.function = "mixerGetNumDevs";
    if (!answersInTime(c.function)) {
        late(c);
        // The log shows MMSYSERR_NODRIVER for this call, while the caller sees no devices.
        return 0;
    }
    std::lock_guard lock(m_mutex);
    // The count itself is logged as the result; the script is not consulted.
    record(c, m_numDevs);
    return m_numDevs;
}

MMRESULT FakeMixerBackend::open(HMIXER* handle, UINT deviceId)
{
    FakeMixerCall c;
    c.function = "mixerOpen";
    c.deviceId = deviceId;
    if (!answersInTime(c.function))
        return late(c);
    std::lock_guard lock(m_mutex);
    MMRESULT r = 0;
    if (scripted(c.function, r) && r != 0)
        return record(c, r);
    // With one device, id 0 opens and id 1 is refused; with none, every id is.
    if (deviceId >= m_numDevs)
        return record(c, MMSYSERR_BADDEVICEID);
    const HMIXER h{m_nextHandle++};
    m_open.push_back(h);
    *handle = h;
    // Filled in only on success, so a failed open is logged without a new handle.
    c.handle = h;
    return record(c, MMSYSERR_NOERROR);
}

MMRESULT FakeMixerBackend::lineInfo(HMIXER handle, MIXERLINEA& line, DWORD flags)
{
    FakeMixerCall c = handleCall("mixerGetLineInfoA", handle, flags);
    // Copied before the work, so the log shows what was asked for even when the call is refused or
    // late.
    c.componentType = line.dwComponentType;
    return onOpenMixer(c, [&] {
        if (!m_hasLine || line.dwComponentType != MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT)
            return MIXERR_INVALLINE;
        line.dwLineID = WaveOutLineId;
        line.cChannels = 1;
        line.cControls = m_hasControl ? 1 : 0;
        // strncpy fills the rest of its range with zeros, which terminates the short name.
        std::strncpy(line.szName, "Wave", sizeof line.szName - 1);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT FakeMixerBackend::lineControls(HMIXER handle, MIXERLINECONTROLSA& controls, DWORD flags)
{
    FakeMixerCall c = handleCall("mixerGetLineControlsA", handle, flags);
    c.lineId = controls.dwLineID;
    c.controlType = controls.dwControlType;
    return onOpenMixer(c, [&] {
        if (!m_hasLine || controls.dwLineID != WaveOutLineId)
            return MIXERR_INVALLINE;
        if (!m_hasControl || controls.dwControlType != MIXERCONTROL_CONTROLTYPE_MUTE)
            return MIXERR_INVALCONTROL;
        // Reached only after the line and type checks, so a refused call does not touch the
        // caller's array.
        MIXERCONTROLA& control = *controls.pamxctrl;
        control.dwControlID = MuteControlId;
        control.dwControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
        std::strncpy(control.szName, "Mute", sizeof control.szName - 1);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT FakeMixerBackend::getDetails(HMIXER handle, MIXERCONTROLDETAILS& details, DWORD flags)
{
    FakeMixerCall c = handleCall("mixerGetControlDetailsA", handle, flags);
    c.controlId = details.dwControlID;
    c.channels = details.cChannels;
    return onOpenMixer(c, [&] {
        // Only the control's own setting and id count here; m_hasLine is not looked at.
        if (!m_hasControl || details.dwControlID != MuteControlId)
            return MIXERR_INVALCONTROL;
        const DWORD value = m_muted ? 1 : 0;
        std::memcpy(details.paDetails, &value, sizeof value);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT FakeMixerBackend::setDetails(HMIXER handle, const MIXERCONTROLDETAILS& details, DWORD flags)
{
    FakeMixerCall c = handleCall("mixerSetControlDetails", handle, flags);
    c.controlId = details.dwControlID;
    c.channels = details.cChannels;
    // Read before any check, so paDetails must be readable even for a call that will be refused.
    // The log then holds the value asked for, whatever the outcome.
    std::memcpy(&c.value, details.paDetails, sizeof c.value);
    return onOpenMixer(c, [&] {
        if (!m_hasControl || details.dwControlID != MuteControlId)
            return MIXERR_INVALCONTROL;
        // Any non-zero value mutes, though the log keeps the number as given.
        m_muted = c.value != 0;
        return MMSYSERR_NOERROR;
    });
}

MMRESULT FakeMixerBackend::close(HMIXER handle)
{
    return onOpenMixer(handleCall("mixerClose", handle, 0), [&] {
        // refused() has found the handle under this same lock, so find() cannot return end(),
        // which erase() must not be given.
        m_open.erase(std::find(m_open.begin(), m_open.end(), handle));
        return MMSYSERR_NOERROR;
    });
}

std::unique_ptr<MixerBackend> makeFakeMixerBackend()
{
    return std::make_unique<FakeMixerBackend>();
}

FakeMixerBackend* mixerFakeBackend()
{
    // Null when the backend in use is of another type or there is none. The caller does not own
    // the pointer.
    return dynamic_cast<FakeMixerBackend*>(mixerBackendInUse().get());
}

} // namespace korvelo
