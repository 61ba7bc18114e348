// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/stage/windowscene.h"

#include <algorithm>

namespace korvelo::stage {

// Builds the two values a scene is drawn from, leaving the models as they are. A scale of zero or
// less counts as 1, which keeps the divisions sound; 1200 device pixels at scale 1.5 give a width
// of 800.
SceneInput windowSceneInput(const WindowSceneOptions& o)
{
    SceneInput in;
    in.scale = o.scale > 0.0 ? o.scale : 1.0;
    in.width = std::max(0.0, o.deviceWidth / in.scale);
    in.height = std::max(0.0, o.deviceHeight / in.scale);
    in.textSize = o.largeText ? LargeTextFactor : 1.0;
    in.dark = o.dark;
    in.decimalSeparator = o.decimalSeparator;
    in.noteNames = o.noteNames;
    if (o.translate)
        in.words = translatedWords(o.translate);
    in.levelBar = o.levelBar;
    return in;
}

SceneState shownSceneState(const StageModel& model, const StrumModel& strum, const StageDisplay& shown,
                           double strobePhase)
{
    SceneState state = strumSceneState(model, strum, strobePhase);
    state.display = shown;
    // Must follow the line above, which would otherwise overwrite the live level with the held
    // one.
    state.display.level = model.display().level;
    return state;
}

} // namespace korvelo::stage
