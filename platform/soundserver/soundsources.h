// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound server's capture sources with the descriptions its settings
// show ("Built-in Audio Analog Stereo"), not the plug-in names ALSA lists.

#include <string>
#include <vector>

namespace korvelo {

struct SoundServerSource {
    std::string name;         // the server's name, for ALSA's "pulse:NAME"
    std::string description;
};

// The capture sources in the server's order, then the monitors of its
// outputs ("Monitor of ..."), which a tuner rarely wants; none when no PulseAudio (or PipeWire's pulse server) answers within about
// a second.
std::vector<SoundServerSource> soundServerSources();

} // namespace korvelo
