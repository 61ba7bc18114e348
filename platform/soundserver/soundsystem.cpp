// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/soundserver/soundsystem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace korvelo {

namespace {

// Both formats quote with double quotes; names with quotes or backslashes
// are not ours to make.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c != '"' && c != '\\')
            out.push_back(c);
    }
    return out + "\"";
}

// The members of a PipeWire object, with or without its braces.
std::string objectMembers(const std::string& object)
{
    const auto open = object.find('{');
    const auto close = object.rfind('}');
    if (open != std::string::npos && close != std::string::npos && close > open)
        return object.substr(open + 1, close - open - 1);
    return object;
}

} // namespace

SoundClientSettings soundClientSettings(const std::string& applicationName,
                                        const std::string& iconName, const char* theirPulse,
                                        const char* theirPipewire)
{
    SoundClientSettings settings;
    settings.pulseProperties = "application.name=" + quoted(applicationName)
                               + " application.icon_name=" + quoted(iconName);
    if (theirPulse && *theirPulse)
        settings.pulseProperties += std::string(" ") + theirPulse;

    settings.pipewireProperties = "{ application.name = " + quoted(applicationName)
                                  + " application.icon_name = " + quoted(iconName);
    if (theirPipewire && *theirPipewire)
        settings.pipewireProperties += " " + objectMembers(theirPipewire);
    settings.pipewireProperties += " }";
    return settings;
}

void announceSoundClient(const std::string& applicationName, const std::string& iconName)
{
    // libpulse (behind ALSA's pulse plug-in) reads PULSE_PROP_OVERRIDE for
    // every context it makes; plain PULSE_PROP would lose to the plug-in's
    // own "ALSA plug-in [program]". PipeWire's own ALSA plug-in reads
    // PIPEWIRE_PROPS for its streams.
    const SoundClientSettings settings = soundClientSettings(
        applicationName, iconName, std::getenv("PULSE_PROP_OVERRIDE"), std::getenv("PIPEWIRE_PROPS"));
    ::setenv("PULSE_PROP_OVERRIDE", settings.pulseProperties.c_str(), 1);
    ::setenv("PIPEWIRE_PROPS", settings.pipewireProperties.c_str(), 1);
}

} // namespace korvelo
