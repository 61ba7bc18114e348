// The mixer on ALSA's simple-element API. Mixer device 0 is one control
// device (`default` unless told otherwise, which through the sound server's
// plugin is its volume control). The wave-output source line is the element
// "PCM" where it exists, else "Master"; its mute control is the element's
// playback switch, on = sounding, so muted = switch off.

#include "alsaerrors.h"
#include "wavebackend.h"

#include <alsa/asoundlib.h>

#include <cstring>
#include <map>
#include <mutex>

namespace korvelo {

namespace {

// Answers the mixer calls from ALSA mixers that stay open between calls, one for each handle. A
// caller opens a handle, asks for the line, then for its mute control, then reads or sets that
// control. lineInfo() keeps the element it found in the handle's entry, and the calls after it are
// refused until it has. m_mutex guards the handle map and is held through the ALSA work on a
// mapped mixer, so calls on different handles wait for each other too.
constexpr DWORD WaveOutLineId = 0x00010000;
// Both ids are the same on every handle, whether the line is "PCM" or "Master"; the handle's entry
// holds the actual element.
constexpr DWORD MuteControlId = 0x00010001;

// unique_ptr does not call this for null, so an empty AlsaMixer closes nothing.
struct MixerCloser {
    void operator()(snd_mixer_t* m) const { snd_mixer_close(m); }
};
using AlsaMixer = std::unique_ptr<snd_mixer_t, MixerCloser>;

// Returns 0, or ALSA's negative error with `out` left as it was.
int openMixer(const std::string& device, AlsaMixer& out)
{
    silenceAlsaDiagnostics();
    snd_mixer_t* raw = nullptr;
    int err = snd_mixer_open(&raw, 0);
    if (err < 0)
        return err;
    AlsaMixer m(raw);
    // The order matters: the simple-element class has to be registered before the load creates the
    // elements findElement() searches. If a step fails, m closes the half-built mixer on return.
    if ((err = snd_mixer_attach(m.get(), device.c_str())) < 0
        || (err = snd_mixer_selem_register(m.get(), nullptr, nullptr)) < 0
        || (err = snd_mixer_load(m.get())) < 0)
        return err;
    out = std::move(m);
    return 0;
}

// Null when the mixer has no such element. The element belongs to the mixer and dies with it.
snd_mixer_elem_t* findElement(snd_mixer_t* mixer, const char* name)
{
    snd_mixer_selem_id_t* id;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, name);
    return snd_mixer_find_selem(mixer, id);
}

class AlsaMixerBackend final : public MixerBackend {
public:
    explicit AlsaMixerBackend(std::string device) : m_device(std::move(device)) {}

    UINT numDevs() override
    {
        AlsaMixer m;
        // Any failure counts as no device, even the -EBUSY that open() reports as
        // MMSYSERR_ALLOCATED.
        return openMixer(m_device, m) == 0 ? 1 : 0;
    }

    MMRESULT open(HMIXER* handle, UINT deviceId) override
    {
        if (deviceId != 0)
            return MMSYSERR_BADDEVICEID;
        AlsaMixer m;
        const int err = openMixer(m_device, m);
        if (err == -EBUSY)
            return MMSYSERR_ALLOCATED;
        if (err < 0)
            return MMSYSERR_BADDEVICEID;
        // Locked only now, so a slow open does not hold up calls on handles already open.
        std::lock_guard lock(m_mutex);
        // Handles count up from 1 and are not given out again after close(), so a stale one is not
        // found instead of reaching another mixer.
        const HMIXER h{m_nextHandle++};
        m_open.emplace(h, Open{std::move(m), nullptr});
        *handle = h;
        return MMSYSERR_NOERROR;
    }

    MMRESULT lineInfo(HMIXER handle, MIXERLINEA& line, DWORD) override
    {
        std::lock_guard lock(m_mutex);
        Open* o = find(handle);
        if (!o)
            return MMSYSERR_INVALHANDLE;
        if (line.dwComponentType != MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT)
            return MIXERR_INVALLINE;
        const char* name = "PCM";
        snd_mixer_elem_t* e = findElement(o->mixer.get(), name);
        if (!e) {
            name = "Master";
            e = findElement(o->mixer.get(), name);
        }
        if (!e)
            return MIXERR_INVALLINE;
        // Set only once an element is found: a later lineInfo() that fails leaves the earlier line
        // in place.
        o->line = e;
        line.dwLineID = WaveOutLineId;
        line.cChannels = 1;
        // A switch and a volume give 2. A volume alone gives 1, and lineControls() then answers
        // MIXERR_INVALCONTROL for mute.
        line.cControls = (snd_mixer_selem_has_playback_switch(e) ? 1 : 0)
            + (snd_mixer_selem_has_playback_volume(e) ? 1 : 0);
        std::memset(line.szName, 0, sizeof line.szName);
        // The cleared buffer and the one byte held back keep the name terminated.
        std::strncpy(line.szName, name, sizeof line.szName - 1);
        return MMSYSERR_NOERROR;
    }

    MMRESULT lineControls(HMIXER handle, MIXERLINECONTROLSA& controls, DWORD) override
    {
        std::lock_guard lock(m_mutex);
        Open* o = find(handle);
        if (!o)
            return MMSYSERR_INVALHANDLE;
        if (!o->line || controls.dwLineID != WaveOutLineId)
            return MIXERR_INVALLINE;
        if (controls.dwControlType != MIXERCONTROL_CONTROLTYPE_MUTE
            || !snd_mixer_selem_has_playback_switch(o->line))
            return MIXERR_INVALCONTROL;
        // The caller must supply room for at least one control; only the first is filled.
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
        std::lock_guard lock(m_mutex);
        MMRESULT r = MMSYSERR_NOERROR;
        Open* o = muteSwitch(handle, details, r);
        if (!o)
            return r;
        // Takes in changes made elsewhere, such as by another mixer program; without it the switch
        // would read as it last stood here.
        snd_mixer_handle_events(o->mixer.get());
        int on = 1;
        // The front left channel speaks for the whole line, which setDetails() switches on all
        // channels at once.
        if (snd_mixer_selem_get_playback_switch(o->line, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0)
            return MMSYSERR_ERROR;
        const DWORD muted = on ? 0 : 1;
        std::memcpy(details.paDetails, &muted, sizeof muted);
        return MMSYSERR_NOERROR;
    }

    MMRESULT setDetails(HMIXER handle, const MIXERCONTROLDETAILS& details, DWORD) override
    {
        std::lock_guard lock(m_mutex);
        MMRESULT r = MMSYSERR_NOERROR;
        Open* o = muteSwitch(handle, details, r);
        if (!o)
            return r;
        DWORD muted = 0;
        std::memcpy(&muted, details.paDetails, sizeof muted);
        // Any non-zero value mutes: 1 or 5 turns the switch off (0), and 0 turns it on (1).
        if (snd_mixer_selem_set_playback_switch_all(o->line, muted ? 0 : 1) < 0)
            return MMSYSERR_ERROR;
        return MMSYSERR_NOERROR;
    }

    MMRESULT close(HMIXER handle) override
    {
        std::lock_guard lock(m_mutex);
        // Erasing the entry closes its ALSA mixer. A second close of the same handle erases
        // nothing and gets the error.
        return m_open.erase(handle) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
    }

private:
    struct Open {
        AlsaMixer mixer;
        // Borrowed from `mixer`; null until lineInfo() has found the line.
        snd_mixer_elem_t* line;
    };
    // Called with m_mutex held. The pointer stays good until the entry is erased, since map
    // entries do not move.
    Open* find(HMIXER handle)
    {
        auto it = m_open.find(handle);
        return it == m_open.end() ? nullptr : &it->second;
    }
    // The open mixer whose line's mute switch `details` names, or nullptr
    // with the answer in `r`. Called with m_mutex held.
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

    const std::string m_device;
    std::mutex m_mutex;
    std::map<HMIXER, Open> m_open;
    std::uintptr_t m_nextHandle = 1;
};

} // namespace

// Opens nothing yet: a wrong device name first shows in numDevs() or open().
std::unique_ptr<MixerBackend> makeAlsaMixerBackend(const std::string& device)
{
    return std::make_unique<AlsaMixerBackend>(device);
}

} // namespace korvelo
