// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which mute switch the mixer writes, by a name that stays when the
// desktop's default changes. On a sound server (PulseAudio, or PipeWire
// through its pulse server) ALSA's `default` control device is the
// server's default sink: the switch is that sink, named by the server and
// the sink's name, and read and written by that name later, whichever sink
// is the default by then. Without a server the switch is the control
// device's own. Every call is bounded (a server that stopped answering
// answers as none).

#include <cstdint>
#include <optional>
#include <string>

namespace korvelo {

struct SwitchTarget {
    // Names the switch for every program of the user: the same text for
    // the same switch, another for any other.
    std::string key;
    // A sound server's sink: the server's address and the sink's name;
    // both empty for a control device's own switch.
    std::string server;
    std::string sink;
    bool onServer() const { return !sink.empty(); }
};

// The switch a write through the mixer on `device` ("" for `default`)
// reaches now.
SwitchTarget currentSwitchTarget(const std::string& device);

// The named sink's mute, through its server: nothing when the server or the
// sink does not answer.
std::optional<bool> readSinkMute(const SwitchTarget& target);
// True when the server took the write.
bool writeSinkMute(const SwitchTarget& target, bool muted);

// The cookie of the server answering at the target's address: another one
// there means a server started anew. Nothing when none answers.
std::optional<std::uint32_t> serverCookie(const SwitchTarget& target);

} // namespace korvelo
