// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/waveinputs.h"

#include "platform/win32/winmm.h"

#include <utility>

namespace korvelo {

// Asks the system for the device count, then for each number's capabilities; a device whose query
// fails stays in the list without a name, so positions and device numbers agree.
std::vector<SystemWaveInput> systemWaveInputs()
{
    std::vector<SystemWaveInput> inputs;
    const UINT count = waveInGetNumDevs();
    for (UINT number = 0; number < count; ++number) {
        WAVEINCAPSW caps{};
        SystemWaveInput input{number, std::nullopt};
        if (waveInGetDevCapsW(number, &caps, sizeof caps) == MMSYSERR_NOERROR)
            input.name = caps.szPname;
        inputs.push_back(std::move(input));
    }
    return inputs;
}

} // namespace korvelo
