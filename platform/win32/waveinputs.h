// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What inputs exist on Windows, in one place: the system's wave-input
// devices by number, as waveInGetNumDevs counts them and --device takes
// them, each with the name the system gives it. The program's and
// korvelo-analyze's --list-devices print them.

#include <optional>
#include <string>
#include <vector>

namespace korvelo {

struct SystemWaveInput {
    unsigned number = 0;
    std::optional<std::wstring> name;  // nothing where the system tells none
};

std::vector<SystemWaveInput> systemWaveInputs();

} // namespace korvelo
