// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/wavetunerdevices.h"

#include "platform/mute/muteguard.h"
#if !defined(_WIN32) || defined(KORVELO_MM_LAYER)
#include "platform/mm/waveapi.h"
#endif

#include <cstdio>
#include <string>
#include <type_traits>

namespace korvelo {

namespace {

// A window handle is a pointer on Windows and an enumeration over the same
// bits in our layer.
template <typename Handle = HWND>
Handle windowOf(std::uintptr_t value)
{
    if constexpr (std::is_pointer_v<Handle>)
        return reinterpret_cast<Handle>(value);
    else
        return static_cast<Handle>(value);
}

} // namespace

#if defined(_WIN32) && !defined(KORVELO_MM_LAYER)
class WaveTunerDevices::Sink {
public:
    std::function<void()> notice;
    void install(std::uintptr_t) {}
    void remove() {}
};
#else
class WaveTunerDevices::Sink final : public NotificationSink {
public:
    std::function<void()> notice;

    void install(std::uintptr_t window)
    {
        if (!notice)
            return;
        m_window = windowOf(window);
        waveSetNotificationSink(this);
        m_installed = true;
    }
    void remove()
    {
        if (m_installed)
            waveSetNotificationSink(nullptr);
        m_installed = false;
    }
    void post(const WaveNotification& n) override
    {
        if (n.message == MM_WIM_DATA && n.target == m_window)
            notice();
    }

private:
    HWND m_window{};
    bool m_installed = false;
};
#endif

WaveTunerDevices::WaveTunerDevices(UINT waveInputDevice) : m_sink(std::make_unique<Sink>())
{
    m_state.WaveInputDevice = waveInputDevice;
}

WaveTunerDevices::~WaveTunerDevices()
{
    m_sink->remove();
}

void WaveTunerDevices::setBlockNotice(std::function<void()> notice)
{
    m_sink->notice = std::move(notice);
}

bool WaveTunerDevices::createWaveInput(std::uintptr_t window)
{
    // The sink first: no block can come back before it is there.
    m_sink->install(window);
    m_state.WaveInp = std::make_unique<TWaveInp>(m_state);
    m_state.WaveInp->ProbeFormat(windowOf(window));
    return m_state.WaveInp->LastResult == 0;
}

void WaveTunerDevices::createMixer()
{
    m_state.Mixer = std::make_unique<Tmixer>();
}

bool WaveTunerDevices::getMute()
{
    m_state.MuteWasOn = m_state.Mixer && m_state.Mixer->GetMute();
    return m_state.MuteWasOn;
}

void WaveTunerDevices::setMute(bool mute)
{
    if (!m_state.Mixer)
        return;
    // Before the switch first goes on: whatever way the program ends from
    // here, the keeper puts it back as it was before the first of the
    // user's tuners turned it on.
    // Turned off while held (the stage view's switch): the hold ends, and
    // the keeper puts the switch back if no other tuner holds it.
    if (!mute && m_guarded) {
        m_guarded = false;
        if (muteGuardFinish())
            return;
    }
    // With no switch found by the read before (start-up reads, then
    // writes) the write below does nothing, so there is nothing to put
    // back: a keeper would only retry against a mixer that is not there.
    if (mute && !m_guarded && m_state.Mixer->foundSwitch()) {
        m_guarded = true;
        // The state a new keeper saves is read again under its lock: the
        // start-up's read may predate a keeper's restore.
        const auto readSwitch = [this] {
            m_state.MuteWasOn = m_state.Mixer->GetMute();
            return m_state.MuteWasOn;
        };
        if (const std::string why = muteGuardStart(readSwitch); !why.empty())
            std::fprintf(stderr, "korvelo: %s; the mute switch goes back only if the program ends normally\n",
                         why.c_str());
    }
    m_state.Mixer->SetMute(mute);
}

void WaveTunerDevices::restoreMute(Tmixer& mixer, bool muteWasOn)
{
    // The last write of the switch: dropped, it leaves the speakers as the
    // tuner set them with nothing left to put them back, so it waits longer
    // than a call while the tuner runs, and says so when it still fails.
    const bool hadSwitch = mixer.foundSwitch();
    {
        const MixerPatience patience(RestoreBound);
        mixer.SetMute(muteWasOn);
    }
    if (hadSwitch && (!mixer.foundSwitch() || mixer.LastResult != MMSYSERR_NOERROR))
        std::fprintf(stderr,
                     "korvelo: the mute switch could not be put back %s (the mixer did not answer within "
                     "%d s); set it in the system's mixer\n",
                     muteWasOn ? "on" : "off", static_cast<int>(RestoreBound.count() / 1000));
}

void WaveTunerDevices::release(bool muteWasOn)
{
    // Each step tests its object, so this serves the end after a failed
    // probe (only WaveInp exists) and a second call does nothing.
    // With a keeper, the switch goes back when the last tuner holding it
    // ends, to the state before the first, on the sink that was muted
    // (not the default sink of now): this tuner's own write would unmute
    // the speakers under another tuner still listening.
    if (m_state.Mixer && !muteGuardFinish())
        restoreMute(*m_state.Mixer, muteWasOn);
    // The hold has ended: a mixer made again (the stage view's box turned
    // on again) joins the keeper afresh.
    m_guarded = false;
    m_state.Mixer.reset();
    m_cycle.releaseWaveInput();
    m_sink->remove();
}

} // namespace korvelo
