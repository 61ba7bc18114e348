// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the sound system names this program: the name and icon the
// desktop's sound settings show for our streams and mixer client. What
// inputs it offers is inputs.h.

#include <string>
#include <vector>

namespace korvelo {

// The values of the two variables the sound servers' client libraries read
// for a process's own properties.
struct SoundClientSettings {
    std::string pulseProperties;     // PULSE_PROP_OVERRIDE, libpulse's property list
    std::string pipewireProperties;  // PIPEWIRE_PROPS, a PipeWire JSON object
};

// Ours with the user's current values (null or empty: none) after them, so
// that whatever the user set there wins: in both formats a later value of a
// key replaces an earlier one.
SoundClientSettings soundClientSettings(const std::string& applicationName,
                                        const std::string& iconName, const char* theirPulse,
                                        const char* theirPipewire);

// How the desktop's sound settings show this program: the name and the
// icon of its desktop entry, which bears the program's desktop id.
inline constexpr const char* SoundClientName = "Korvelo";
inline constexpr const char* SoundClientIcon = KORVELO_APP_ID;

// Names this process to the sound servers behind ALSA (the pulse plug-in's
// libpulse, PipeWire's own plug-in) for every device opened afterwards.
// Sets environment variables, so call it at start-up before any device is
// opened and before other threads run.
void announceSoundClient(const std::string& applicationName, const std::string& iconName);

} // namespace korvelo
