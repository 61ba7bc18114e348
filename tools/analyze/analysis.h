// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tuner's capture cycle run over samples that are already there: a
// recording, fed to the cycle block after block with no gaps as it is read.

#include "core/analysis/strum.h"
#include "core/classic/capturecycle.h"
#include "core/classic/numbers.h"
#include "core/classic/tunings.h"
#include "core/stage/stagemodel.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvelo {

struct AnalysisSettings {
    std::int32_t tuning = 1;      // 1..11
    std::int32_t string = 1;      // 1..6
    std::int32_t threshold = 400; // level that starts a recording
    bool precise = false;         // read blocks with the precise reading
    bool autoString = false;      // pick the string of each block from its sound
};

// One analysed (recorded) block.
struct BlockReading {
    std::int64_t startSample = 0;  // first sample of the recorded block
    std::int32_t level = 0;        // SignalLevel of the recorded block
    bool hasEstimate = false;      // false: all weights around the peak were 0
    float measuredHz = 0.0f;       // MeasuredFreq
    float referenceHz = 0.0f;      // TargetFreq
    Extended ratio = 0.0L;         // what the needle was given
    double needleDegrees = 0.0;    // the needle angle for that ratio
    std::int32_t string = 1;       // the string the block was read against
    // With an automatic string: the string picked from the block; nothing
    // when the block had no pitch to pick by (it was read against the
    // string picked last).
    std::optional<std::int32_t> pickedString;
};

// The cycle stopped on an error raised inside the block handler.
struct AnalysisHalt {
    std::int64_t blockStart = 0;
    std::string message;
};

struct AnalysisResult {
    std::vector<BlockReading> readings;
    std::optional<AnalysisHalt> halt;
};

// The analyser has no menu or string list; selecting a tuning through it
// still runs the menu's steps, so the tuning is set as the menu sets it.
class SilentTuningView final : public TuningView {
public:
    void setTuningChecked(std::int32_t) override {}
    void setTuningTypeText(const std::string&) override {}
    void setSelectedStringIndex(std::int32_t) override {}
    void setStringItem(int, const std::string&) override {}
};

// The cycle's controls as the analyser sets them: the slider at the asked
// threshold and the asked string selected.
PlainCycleControls analyserControls(const AnalysisSettings& settings);

// The cycle's output without a window: it collects what the cycle shows,
// and with an automatic string selects on the controls the string picked
// from each recorded block.
class AnalyzerCycleOutput final : public CycleOutput {
public:
    AnalyzerCycleOutput(const AnalysisSettings& settings, PlainCycleControls& controls)
        : m_settings(settings), m_controls(controls) {}

    void setLevelPosition(std::int32_t position) override { m_level = position; }
    void drawNeedle(Extended ratio) override;
    void showNoEstimate() override;
    void recordedBlock(const float* samples, std::int32_t count) override;

    // What the last completed block produced: true once per analysed block.
    bool takeAnalysed(bool& hasEstimate, Extended& ratio);
    std::int32_t level() const { return m_level; }
    // The string the last block was read against.
    std::int32_t string() const { return m_controls.selectedStringIndex() + 1; }
    std::optional<std::int32_t> pickedString() const { return m_picked; }

private:
    AnalysisSettings m_settings;
    PlainCycleControls& m_controls;
    std::optional<std::int32_t> m_picked;
    std::int32_t m_level = 0;
    bool m_analysed = false;
    bool m_hasEstimate = false;
    Extended m_ratio = 0.0L;
};

// Gives up to `count` next samples into `out`; fewer only at the end.
using SampleReader = std::function<std::size_t(std::int16_t* out, std::size_t count)>;

// The device side: each requested block is the next stretch of the
// recording; a block the recording cannot fill is never delivered. What the
// reader throws ends the samples and is kept for the caller, so a file that
// fails is never taken for an error inside the block handler.
class SamplesCycleDevice final : public CycleDevice {
public:
    explicit SamplesCycleDevice(SampleReader reader) : m_reader(std::move(reader)) {}

    void capture(std::int32_t n) override;
    bool canClose() const override { return m_open; }
    void close() override { m_open = false; }
    std::int32_t bitsPerSample() const override { return 16; }
    const std::int16_t* samples16() const override { return m_block.data(); }
    const std::uint8_t* samples8() const override { return nullptr; }

    // Hands the pending block over; false when none is pending.
    bool takePending();
    std::int64_t blockStart() const { return m_blockStart; }
    // What the reader threw, if it did.
    std::exception_ptr readFailure() const { return m_failure; }

private:
    SampleReader m_reader;
    std::vector<std::int16_t> m_block;
    std::int64_t m_next = 0;        // first sample not yet handed out
    std::int64_t m_blockStart = 0;  // first sample of the current block
    bool m_open = false;
    bool m_pending = false;
    bool m_ended = false;
    std::exception_ptr m_failure;
};

// After a completed block: the reading when the block was the analysed one
// (its level, the cycle's MeasuredFreq and TargetFreq, ratio and needle
// angle; the start is the caller's to fill), else nothing.
std::optional<BlockReading> takeReading(AnalyzerCycleOutput& output, const CaptureCycle& cycle);

// Selects the tuning (as the Tuning menu does) and runs the cycle from Start
// to the end of the samples.
AnalysisResult analyseSamples(const std::vector<std::int16_t>& samples,
                              const AnalysisSettings& settings);

// The same over samples as `reader` gives them, each reading handed to
// `sink` as soon as it is made, so a recording of any length needs no more
// memory than one block. Gives the halt, if the cycle stopped on one;
// rethrows what the reader threw.
std::optional<AnalysisHalt> analyseStream(const SampleReader& reader, const AnalysisSettings& settings,
                                          const std::function<void(const BlockReading&)>& sink);

// The continuous reading over samples as `reader` gives them, against the
// selected string: one reading a 128-sample hop, handed to `sink` with the
// time of the hop's end in seconds; the level is the hop's RMS (rounded).
// Rethrows what the reader threw.
void analyseContinuous(const SampleReader& reader, const AnalysisSettings& settings,
                       const std::function<void(double seconds, const BlockReading&)>& sink);

// The strum reading over samples as `reader` gives them, against the
// strings' references (Hz): each hop's estimate handed to `sink`.
// Rethrows what the reader threw.
void analyseStrum(const SampleReader& reader, const std::vector<double>& references,
                  const std::function<void(const StrumEstimate&)>& sink);

// The needle angle in degrees for a ratio, from the meter's geometry.
double needleDegreesFor(Extended ratio);

// What the stage view shows for samples as `reader` gives them: its
// continuous reading and its model, fed and configured as the view does,
// and `sink` called after every hop with the hop's end (s) and the model.
void analyseStage(const SampleReader& reader, const stage::StageSettings& settings,
                  const std::function<void(double seconds, const stage::StageModel&)>& sink);

} // namespace korvelo
