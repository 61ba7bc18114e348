#pragma once
// What every devices test leaves behind: no device objects, no installed
// seams or sink, the scripted back ends selected.

#include "devices/mixer.h"
#include "devices/seams.h"
#include "devices/wavein.h"

namespace korvelo::test {

inline void releaseDevices()
{
    delete Wav;
    Wav = nullptr;
    delete WaveInp;
    WaveInp = nullptr;
    delete Mixer;
    Mixer = nullptr;
    setShowMessage(nullptr);
    setHalt(nullptr);
    waveSetNotificationSink(nullptr);
    waveSelectBackend({"fake", "", ""});
    mixerSelectBackend("fake", "");
}

} // namespace korvelo::test
