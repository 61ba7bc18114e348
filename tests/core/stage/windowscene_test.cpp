// SPDX-License-Identifier: GPL-3.0-or-later
// What both stage windows hand the scene: the same reading, size and scale
// make the same scene whichever window asks, the paced text stays as last
// due while the level moves, and the words come through the window's
// translation.

#include "core/stage/windowscene.h"

#include <gtest/gtest.h>

#include <string>

namespace korvelo::stage {
namespace {

// A model that has read A2 (110 Hz) on Normal's string 2, two agreeing
// estimates of a sounding note at -20 dBFS.
void readA2(StageModel& model, double level)
{
    StageSettings s;
    s.tuning = instrumentById("guitar")->tunings.front();
    model.configure(s);
    for (int hop = 1; hop <= 3; ++hop) {
        ContinuousEstimate e;
        e.time = hop * 0.03125;
        e.level = level;
        e.onset = hop == 1;
        e.sounding = true;
        e.frequency = 110.0;
        e.confidence = 0.9;
        model.apply(e);
    }
}

TEST(WindowScene, TheSameReadingSizeAndScaleMakeTheSameScene)
{
    StageModel model;
    readA2(model, -20.0);
    StrumModel strum;
    ASSERT_TRUE(model.display().hasReading);
    const SceneState state = shownSceneState(model, strum, model.display(), 0.25);

    struct Row {
        const char* name;
        double width, height, scale;  // device pixels and the window's scale
        double dipWidth, dipHeight;   // the same in device-independent pixels
    };
    const Row rows[] = {
        {"96 dpi", 800, 500, 1.0, 800, 500},
        {"144 dpi", 1200, 750, 1.5, 800, 500},
        {"192 dpi, a narrow meter", 640, 1000, 2.0, 320, 500},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WindowSceneOptions o;
        o.deviceWidth = r.width;
        o.deviceHeight = r.height;
        o.scale = r.scale;
        o.levelBar = true;
        const SceneInput in = windowSceneInput(o);
        EXPECT_DOUBLE_EQ(in.width, r.dipWidth);
        EXPECT_DOUBLE_EQ(in.height, r.dipHeight);
        EXPECT_DOUBLE_EQ(in.scale, r.scale);
        SceneInput direct;
        direct.width = r.dipWidth;
        direct.height = r.dipHeight;
        direct.scale = r.scale;
        direct.levelBar = true;
        EXPECT_EQ(buildScene(state, in), buildScene(state, direct));
        EXPECT_EQ(buildScene(state, in).note.text, "A2");
    }
    // A scale the window could not tell is taken as 1, never a division by 0.
    WindowSceneOptions none;
    none.deviceWidth = 300;
    none.deviceHeight = 200;
    none.scale = 0.0;
    EXPECT_DOUBLE_EQ(windowSceneInput(none).width, 300.0);
}

TEST(WindowScene, TheTextStaysAsLastDueWhileTheLevelMoves)
{
    StageModel model;
    StrumModel strum;
    const StageDisplay before = model.display();  // nothing read yet: what was last due
    readA2(model, -6.0);
    WindowSceneOptions o;
    o.deviceWidth = 800;
    o.deviceHeight = 500;
    o.levelBar = true;
    const Scene scene = buildScene(shownSceneState(model, strum, before, 0.0), windowSceneInput(o));
    EXPECT_EQ(scene.note.text, "--");
    EXPECT_FALSE(scene.bar.pointer);
    // -6 dBFS: 54 of the bar's 60 steps of 1 dB above -60 dBFS, in 3 dB steps.
    EXPECT_EQ(scene.level.value, 54);
}

TEST(WindowScene, TheWordsComeThroughTheWindowsTranslation)
{
    WindowSceneOptions o;
    o.largeText = true;
    o.dark = true;
    o.decimalSeparator = ',';
    o.noteNames = NoteNames::German;
    o.translate = [](const char* english) {
        const std::string e = english;
        return e == "%1 s ago" ? std::string("vor %1 s") : e == "%1 Hz" ? std::string("%1 Hz") : e;
    };
    const SceneInput in = windowSceneInput(o);
    EXPECT_EQ(in.words.secondsAgo, "vor %1 s");
    EXPECT_EQ(in.words.minutesAgo, "%1 min ago");
    EXPECT_DOUBLE_EQ(in.textSize, LargeTextFactor);
    EXPECT_TRUE(in.dark);
    EXPECT_EQ(in.decimalSeparator, ',');
    EXPECT_EQ(in.noteNames, NoteNames::German);
    EXPECT_EQ(windowSceneInput({}).words.secondsAgo, "%1 s ago");
}

} // namespace
} // namespace korvelo::stage
