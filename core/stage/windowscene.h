// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a stage window hands the scene, made the same way by both windows:
// the input from the meter's size in device pixels and the window's scale,
// text size, palette and words; and the state from the models with the
// reading's text as it was last due (TextPacer) but the level as it is now.
// For the same reading, size and scale both windows so build one scene.

#include "core/stage/scene.h"
#include "core/stage/stagemodel.h"
#include "core/stage/strummodel.h"

#include <functional>
#include <string>

namespace korvelo::stage {

struct WindowSceneOptions {
    double deviceWidth = 0.0;   // the meter's area, device pixels
    double deviceHeight = 0.0;
    double scale = 1.0;         // device pixels per device-independent pixel
    bool largeText = false;
    bool dark = false;
    char decimalSeparator = '.';
    NoteNames noteNames = NoteNames::English;
    // The window's translation of the scene's English words; none: English.
    std::function<std::string(const char* english)> translate;
    bool levelBar = false;      // the window has no level control of its own
};

SceneInput windowSceneInput(const WindowSceneOptions& options);

// The models' state with `shown` (the display as the text was last due)
// for the reading, and the live level.
SceneState shownSceneState(const StageModel& model, const StrumModel& strum, const StageDisplay& shown,
                           double strobePhase);

} // namespace korvelo::stage
