// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stage view's own tunings as the view keeps them, for
// --instrument own: the ownTunings array of the [stage] group of its
// settings file, read without the toolkit that writes it. Entries the view
// would leave out (spoilt by hand) are left out here too.

#include "core/stage/stagenotes.h"

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace korvelo {

// The most the view reads; the rest of a longer list is not read.
inline constexpr std::size_t MostOwnTunings = 200;

// The view's settings file: $XDG_CONFIG_HOME/korvelo/korvelo.conf, else
// $HOME/.config/korvelo/korvelo.conf; nothing when neither is set.
std::optional<std::string> stageSettingsFile();

// The own tunings in a settings file's text.
std::vector<stage::Tuning> ownTuningsIn(std::istream& settings);

// One value of the file as the toolkit wrote it: quoted or not, with its
// escapes; nothing for what is no single string (a list, a typed value).
std::optional<std::string> settingsString(const std::string& raw);

} // namespace korvelo
