// SPDX-License-Identifier: GPL-3.0-or-later
// The mixer on ALSA's simple-element API. Mixer device 0 is one control
// device (`default` unless told otherwise, which through the sound server's
// plugin is its volume control). The wave-output source line is the element
// "PCM" where it exists, else "Master"; its mute control is the element's
// playback switch, on = sounding, so muted = switch off.

#include "platform/alsa/alsaerrors.h"
#include "platform/mm/boundedcall.h"
#include "platform/mm/wavebackend.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace korvelo {

namespace {

// Serves the mixer calls from one ALSA control device, offering a single line with a single mute
// control. A caller opens a handle, asks lineInfo for the line, which also remembers the ALSA
// element behind it, and can then find, read and write the mute switch until it closes the handle.
// The ALSA work passes through within(), which runs it under a time limit and a lock on the shared
// MixerState. Because work may outlast its caller, it takes copies of the arguments, and results
// are written to the caller's memory only after an answer has come back in time.
constexpr DWORD WaveOutLineId = 0x00010000;
constexpr DWORD MuteControlId = 0x00010001;

struct MixerCloser {
    void operator()(snd_mixer_t* m) const { snd_mixer_close(m); }
};
using AlsaMixer = std::unique_ptr<snd_mixer_t, MixerCloser>;

int openMixer(const std::string& device, AlsaMixer& out)
{
    silenceAlsaDiagnostics();
    snd_mixer_t* raw = nullptr;
    int err = snd_mixer_open(&raw, 0);
    // A failed open leaves nothing to close, so the raw pointer gets its owner only below; from
    // then on an early return closes the mixer.
    if (err < 0)
        return err;
    AlsaMixer m(raw);
    if ((err = snd_mixer_attach(m.get(), device.c_str())) < 0
        || (err = snd_mixer_selem_register(m.get(), nullptr, nullptr)) < 0
        || (err = snd_mixer_load(m.get())) < 0)
        return err;
    // Handed over only when fully loaded; on failure the caller's pointer is left untouched.
    out = std::move(m);
    return 0;
}

snd_mixer_elem_t* findElement(snd_mixer_t* mixer, const char* name)
{
    snd_mixer_selem_id_t* id;
    // The id lives on this function's stack and is gone on return, so it needs no free. Index 0
    // picks the first element of that name.
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, name);
    return snd_mixer_find_selem(mixer, id);
}

// What the calls share. A call that overran keeps it alive while it
// finishes alone.
struct MixerState {
    explicit MixerState(std::string d) : device(std::move(d)) {}
    struct Open {
        AlsaMixer mixer;
        // Borrowed from the mixer beside it and valid only as long as that is open. It stays null
        // until lineInfo has found the line.
        snd_mixer_elem_t* line;
    };
    Open* find(HMIXER handle)
    {
        auto it = open.find(handle);
        return it == open.end() ? nullptr : &it->second;
    }
    // The open mixer whose line's mute switch `details` names, or nullptr
    // with the answer in `r`.
    Open* muteSwitch(HMIXER handle, const MIXERCONTROLDETAILS& details, MMRESULT& r)
    {
        Open* o = find(handle);
        if (!o)
            r = MMSYSERR_INVALHANDLE;
        else if (!o->line || details.dwControlID != MuteControlId)
            r = MIXERR_INVALCONTROL;
        else
            return o;
        return nullptr;
    }

    const std::string device;
    std::mutex mutex;  // held by the call under way
    std::map<HMIXER, Open> open;
    // Counts up from 1 and is not reused, so a closed handle is not mistaken for a newer one, and
    // the zero HMIXER given with failures matches no entry.
    std::uintptr_t nextHandle = 1;
};

// Every call runs within CallTimeout: a mixer on a sound server that has
// stopped answering must neither hang the tuner nor hold up its end. Such a
// call answers as a missing mixer would, and so does every call while it is
// still under way.
constexpr auto CallTimeout = std::chrono::milliseconds(500);

class AlsaMixerBackend final : public MixerBackend {
public:
    explicit AlsaMixerBackend(std::string device)
        : m_state(std::make_shared<MixerState>(std::move(device)))
    {
    }

    UINT numDevs() override
    {
        // The device counts as present if a mixer can be opened on it now; this trial mixer closes
        // again as the work returns.
        return within(UINT{0}, [](MixerState& s) -> UINT {
            AlsaMixer m;
            return openMixer(s.device, m) == 0 ? 1 : 0;
        });
    }

    MMRESULT open(HMIXER* handle, UINT deviceId) override
    {
        if (deviceId != 0)
            return MMSYSERR_BADDEVICEID;
        const auto [r, h] = within(std::pair{MMSYSERR_BADDEVICEID, HMIXER{}},
                                   [](MixerState& s) -> std::pair<MMRESULT, HMIXER> {
            AlsaMixer m;
            const int err = openMixer(s.device, m);
            // Only a busy device keeps its own code; the other ALSA errors are reported as a
            // missing device.
            if (err == -EBUSY)
                return {MMSYSERR_ALLOCATED, HMIXER{}};
            if (err < 0)
                return {MMSYSERR_BADDEVICEID, HMIXER{}};
            const HMIXER made{s.nextHandle++};
            s.open.emplace(made, MixerState::Open{std::move(m), nullptr});
            return {MMSYSERR_NOERROR, made};
        });
        if (r == MMSYSERR_NOERROR)
            *handle = h;
        return r;
    }

    MMRESULT lineInfo(HMIXER handle, MIXERLINEA& line, DWORD) override
    {
        // The work fills its own copy of the line, which reaches the caller only on success, so a
        // late or refused call leaves the caller's structure as it was.
        const auto [r, filled] = within(std::pair{Gone, line},
                                        [handle, line](MixerState& s) mutable -> std::pair<MMRESULT, MIXERLINEA> {
            MixerState::Open* o = s.find(handle);
            if (!o)
                return {MMSYSERR_INVALHANDLE, line};
            if (line.dwComponentType != MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT)
                return {MIXERR_INVALLINE, line};
            const char* name = "PCM";
            snd_mixer_elem_t* e = findElement(o->mixer.get(), name);
            if (!e) {
                name = "Master";
                e = findElement(o->mixer.get(), name);
            }
            if (!e)
                return {MIXERR_INVALLINE, line};
            // muteSwitch and lineControls refuse the handle until this is set, so lineInfo has to
            // succeed before they can.
            o->line = e;
            line.dwLineID = WaveOutLineId;
            line.cChannels = 1;
            // A switch and a volume each count as one control: an element with both gives 2, one
            // with a volume alone gives 1.
            line.cControls = (snd_mixer_selem_has_playback_switch(e) ? 1 : 0)
                + (snd_mixer_selem_has_playback_volume(e) ? 1 : 0);
            std::memset(line.szName, 0, sizeof line.szName);
            // Copying one byte less than the zeroed field holds keeps the name terminated even
            // when it is cut.
            std::strncpy(line.szName, name, sizeof line.szName - 1);
            return {MMSYSERR_NOERROR, line};
        });
        if (r == MMSYSERR_NOERROR)
            line = filled;
        return r;
    }

    MMRESULT lineControls(HMIXER handle, MIXERLINECONTROLSA& controls, DWORD) override
    {
        const MIXERLINECONTROLSA asked = controls;
        const MMRESULT r = within(Gone, [handle, asked](MixerState& s) {
            MixerState::Open* o = s.find(handle);
            if (!o)
                return MMSYSERR_INVALHANDLE;
            if (!o->line || asked.dwLineID != WaveOutLineId)
                return MIXERR_INVALLINE;
            if (asked.dwControlType != MIXERCONTROL_CONTROLTYPE_MUTE
                || !snd_mixer_selem_has_playback_switch(o->line))
                return MIXERR_INVALCONTROL;
            return MMSYSERR_NOERROR;
        });
        if (r != MMSYSERR_NOERROR)
            return r;
        // The caller must supply room for at least one MIXERCONTROLA here; it is written only once
        // the mute control is known to exist.
        MIXERCONTROLA& c = *controls.pamxctrl;
        c.dwControlID = MuteControlId;
        c.dwControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
        c.fdwControl = 0;
        c.cMultipleItems = 0;
        std::memset(c.szName, 0, sizeof c.szName);
        std::strncpy(c.szName, "Mute", sizeof c.szName - 1);
        return MMSYSERR_NOERROR;
    }

    MMRESULT getDetails(HMIXER handle, MIXERCONTROLDETAILS& details, DWORD) override
    {
        const auto [r, muted] = within(std::pair{Gone, DWORD{0}},
                                       [handle, details](MixerState& s) -> std::pair<MMRESULT, DWORD> {
            MMRESULT refused = MMSYSERR_NOERROR;
            MixerState::Open* o = s.muteSwitch(handle, details, refused);
            if (!o)
                return {refused, 0};
            // Takes in changes made by other programs since the last call; without it the read
            // below could return an outdated cached switch.
            snd_mixer_handle_events(o->mixer.get());
            int on = 1;
            if (snd_mixer_selem_get_playback_switch(o->line, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0)
                return {MMSYSERR_ERROR, 0};
            // ALSA's switch is on when sounding, so the answer is inverted: on = 1 gives muted =
            // 0. Only the front left channel is read, while setDetails writes all channels.
            return {MMSYSERR_NOERROR, on ? 0u : 1u};
        });
        if (r == MMSYSERR_NOERROR)
            std::memcpy(details.paDetails, &muted, sizeof muted);
        return r;
    }

    MMRESULT setDetails(HMIXER handle, const MIXERCONTROLDETAILS& details, DWORD) override
    {
        DWORD muted = 0;
        // Read before the work is handed over: paDetails points into the caller's memory, which
        // may be gone by the time a late call runs.
        std::memcpy(&muted, details.paDetails, sizeof muted);
        return within(Gone, [handle, details, muted](MixerState& s) {
            MMRESULT r = MMSYSERR_NOERROR;
            MixerState::Open* o = s.muteSwitch(handle, details, r);
            if (!o)
                return r;
            if (snd_mixer_selem_set_playback_switch_all(o->line, muted ? 0 : 1) < 0)
                return MMSYSERR_ERROR;
            return MMSYSERR_NOERROR;
        });
    }

    MMRESULT close(HMIXER handle) override
    {
        return within(Gone, [handle](MixerState& s) {
            // Erasing the entry destroys its AlsaMixer, which closes the ALSA mixer. A second
            // close of the same handle finds nothing and gets MMSYSERR_INVALHANDLE.
            return s.open.erase(handle) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
        });
    }

private:
    // The answer of a call that could not be made in time.
    static constexpr MMRESULT Gone = MMSYSERR_NODRIVER;

    template <class Result, class Work>
    Result within(Result gone, Work work)
    {
        // A MixerPatience in force replaces the usual 500 ms, which lets a caller wait longer for
        // a write that matters. The work holds its own reference to the state, so the state
        // outlives this backend if the call does.
        auto answer = m_calls.call(MixerPatience::current().value_or(CallTimeout),
                                   [state = m_state, work = std::move(work)]() mutable {
            // Locked inside the timed work, so that waiting for the mutex counts against the limit
            // too.
            std::lock_guard lock(state->mutex);
            return work(*state);
        });
        // No answer in time yields the caller's stand-by result, such as 0 devices from numDevs.
        return answer ? std::move(*answer) : gone;
    }

    std::shared_ptr<MixerState> m_state;
    BoundedCalls m_calls{CallTimeout};
};

} // namespace

std::unique_ptr<MixerBackend> makeAlsaMixerBackend(const std::string& device)
{
    return std::make_unique<AlsaMixerBackend>(device);
}

} // namespace korvelo
