#include "tunerdevices.h"

#include "mixer.h"
#include "wavein.h"

#include "platform/muteguard.h"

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

bool WaveTunerDevices::createWaveInput(std::uintptr_t window)
{
    WaveInp = new TWaveInp();
    WaveInp->ProbeFormat(windowOf(window));
    return WaveInp->LastResult == 0;
}

void WaveTunerDevices::createMixer()
{
    Mixer = new Tmixer();
}

bool WaveTunerDevices::getMute()
{
    MuteWasOn = Mixer && Mixer->GetMute();
    return MuteWasOn;
}

void WaveTunerDevices::setMute(bool mute)
{
    if (!Mixer)
        return;
    // Before the switch first goes on: whatever way the program ends from
    // here, the guard sees it back as it was.
    if (mute && !m_guarded) {
        m_guarded = true;
        if (const std::string why = muteGuardStart(MuteWasOn); !why.empty())
            std::fprintf(stderr, "korvelo: %s; the mute switch goes back only if the program ends normally\n",
                         why.c_str());
    }
    Mixer->SetMute(mute);
}

void WaveTunerDevices::release(bool muteWasOn)
{
    // Each step tests its object, so this serves the end after a failed
    // probe (only WaveInp exists) and a second call does nothing.
    if (Mixer) {
        Mixer->SetMute(muteWasOn);
        muteGuardFinish();
    }
    if (Mixer) {
        delete Mixer;
        Mixer = nullptr;
    }
    releaseWaveInput(m_cycle);
}

} // namespace korvelo
