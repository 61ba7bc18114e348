// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What inputs exist, in one place: the capture devices ALSA's
// configuration names (what --list-devices prints and --device accepts),
// the sound server's capture sources with the descriptions its settings
// show, and the stage view's choice made of them.

#include <string>
#include <vector>

namespace korvelo {

// The capture PCM names the ALSA back end accepts, as ALSA's configuration
// lists them (`arecord -L` without the playback-only ones), "default"
// always first.
std::vector<std::string> waveCaptureDeviceNames();

// The sound server's capture sources, with the descriptions its settings
// show ("Built-in Audio Analog Stereo"), not the plug-in names ALSA lists.

struct SoundServerSource {
    std::string name;         // the server's name, for ALSA's "pulse:NAME"
    std::string description;
};

// The capture sources in the server's order, then the monitors of its
// outputs ("Monitor of ..."), which a tuner rarely wants; none when no PulseAudio (or PipeWire's pulse server) answers within about
// a second.
std::vector<SoundServerSource> soundServerSources();

// A capture source to choose: its ALSA name (for --device and the back
// end) and the description the sound server's settings show.
struct InputSource {
    std::string device;
    std::string description;
};

// "default" ("Default input") first, then the sound server's sources (its
// inputs, then the monitors of its outputs), each reached through ALSA's
// pulse plug-in as "pulse:NAME", told apart as tellInputsApart does;
// the default alone without a sound server. Waits at most about a second.
std::vector<InputSource> inputSources();

// Sources whose descriptions are the same (two null outputs' monitors are
// both "Monitor of Null Output") each get their device's name after it,
// "Monitor of Null Output (pulse:a.monitor)": a list of choices must not
// hold two that read alike. Descriptions that differ are left as they are.
void tellInputsApart(std::vector<InputSource>& sources);

} // namespace korvelo
