// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stage view's strum policy: what the strings' cards show from the
// strum reading (core/analysis/strum.h) beside the single-note model's
// readings (StageModel::strings).
//
// In tuning mode a strum, three or more strings whose first readings after
// one onset come within StrumStartSeconds of one another, fills every
// string it reads with its reading; what the single-note reading, which
// follows one note of the chord, read from that onset to the next takes no
// card. Without such a strum, a single string reads as the stage model has
// it. In strum mode the cards are the strum reading's alone, a strum of
// any number of strings. Chromatic mode reads no strum.

#include "core/analysis/strum.h"
#include "core/stage/scene.h"
#include "core/stage/stagemodel.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace korvelo::stage {

inline constexpr int StrumLeastStrings = 3;
inline constexpr double StrumStartSeconds = 0.060;

class StrumModel {
public:
    StrumModel();

    // The strings the strum reading takes are the tuning's that lie in its
    // band, at the settings' reference; the time goes on across calls.
    void configure(const StageSettings& settings);
    const StageSettings& settings() const { return m_settings; }
    // Whether a strum is read in these settings at all.
    bool active() const { return m_reading.has_value(); }
    // The tuning's string each of the reading's references belongs to.
    const std::vector<int>& readStrings() const { return m_readStrings; }

    // Feeds the input as the continuous reading gets it (the same clock:
    // seconds from the first sample fed since the model was made).
    void feed(const std::int16_t* samples, std::size_t count);
    // One of the strum reading's estimates, its time on that reading's own
    // clock (which feed keeps in step).
    void apply(const StrumEstimate& estimate);

    // Whether the cards hold a strum now: one was read since the last onset.
    bool strumming() const { return m_strum; }
    // Each string's last reading from a strum (read false: none).
    const std::vector<StringState>& strumStrings() const { return m_strings; }
    // What each card shows: the strum's readings over the single-note
    // model's, as the mode has it.
    std::vector<StringState> cards(const std::vector<StringState>& single) const;

private:
    void commit(std::size_t string, double cents, double time);

    StageSettings m_settings;
    std::optional<StrumReading> m_reading;
    std::vector<int> m_readStrings;
    std::vector<StrumEstimate> m_estimates;
    double m_clockOffset = 0.0;   // s fed before the reading was made
    std::uint64_t m_fed = 0;

    std::vector<StringState> m_strings;
    // The strum since the last onset: each string's first reading's time
    // and its latest reading, kept until three start together.
    double m_onsetAt = -1.0;
    std::vector<std::optional<double>> m_firstAt;
    std::vector<std::optional<StringState>> m_latest;
    bool m_strum = false;
    // The last strum read: from its onset to the next one (infinite while
    // it is the last).
    double m_strumFrom = -1.0;
    double m_strumUntil = -1.0;
};

// The scene's state (sceneState) with the strings' cards as the strum
// model has them: each card's reading and its age on the model's clock.
SceneState strumSceneState(const StageModel& model, const StrumModel& strum, double strobePhase);

} // namespace korvelo::stage
