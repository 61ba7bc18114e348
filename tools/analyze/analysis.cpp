// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis.h"

#include "core/classic/fftunit.h"
#include "core/analysis/continuous.h"
#include "core/classic/needle.h"
#include "core/classic/precisereading.h"
#include "core/classic/tunings.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace korvelo {

// Settings count strings from 1 while the controls count from 0, so string 6 selects index 5. The
// threshold is only placed on the slider here; analyseStream calls TrackBar1Change to make the
// cycle take it over.
PlainCycleControls analyserControls(const AnalysisSettings& settings)
{
    PlainCycleControls controls;
    controls.setTrackBarPosition(settings.threshold);
    controls.setSelectedStringIndex(settings.string - 1);
    return controls;
}

// This and showNoEstimate are the two ways a block gets marked as analysed. A block that led to
// neither call leaves the mark unset, and takeReading then gives nothing for it.
void AnalyzerCycleOutput::drawNeedle(Extended ratio)
{
    m_analysed = true;
    m_hasEstimate = true;
    m_ratio = ratio;
}

void AnalyzerCycleOutput::showNoEstimate()
{
    m_analysed = true;
    m_hasEstimate = false;
    // Clearing the ratio keeps an earlier block's value from being handed out with this one.
    m_ratio = 0.0L;
}

void AnalyzerCycleOutput::recordedBlock(const float* samples, std::int32_t count)
{
    if (!m_settings.autoString)
        return;
    // The pick is overwritten even when the block has no pitch, so pickedString() reports nothing
    // for it, while the selection on the controls stays at the string picked last.
    m_picked = StringOfBlock(samples, count, m_settings.tuning);
    if (m_picked)
        m_controls.setSelectedStringIndex(*m_picked - 1);
}

// Reading the result also clears the mark, so one analysed block cannot be reported twice. When it
// gives false, both output arguments are left untouched.
bool AnalyzerCycleOutput::takeAnalysed(bool& hasEstimate, Extended& ratio)
{
    if (!m_analysed)
        return false;
    m_analysed = false;
    hasEstimate = m_hasEstimate;
    ratio = m_ratio;
    return true;
}

// Both flags are dropped first and set again only once the block is full. Any early return
// therefore leaves nothing pending, which is what ends the loop in analyseStream.
void SamplesCycleDevice::capture(std::int32_t n)
{
    m_blockStart = m_next;
    m_pending = false;
    m_open = false;
    if (n <= 0 || m_ended)
        return;
    m_block.resize(static_cast<std::size_t>(n));
    std::size_t got = 0;
    try {
        // A reader may give fewer samples than asked without being at its end, so reading goes on
        // until the block is full or a call gives 0.
        while (got < m_block.size()) {
            const std::size_t part = m_reader(m_block.data() + got, m_block.size() - got);
            if (part == 0)
                break;
            got += part;
        }
    } catch (...) {
        // The exception is stored because a throw from here could pass through the cycle's handler
        // and be caught in analyseStream as a halt. That function rethrows it after stopping the
        // cycle.
        m_failure = std::current_exception();
        m_ended = true;
        return;
    }
    // With 1000 samples asked for and 600 left, m_next moves on by 600 and those samples are never
    // analysed.
    if (got < m_block.size()) {
        // The recording ends inside this block: it never completes.
        m_next += static_cast<std::int64_t>(got);
        m_ended = true;
        return;
    }
    m_next += n;
    // The two flags have separate lives: close() clears only m_open, and takePending() clears only
    // m_pending.
    m_open = true;
    m_pending = true;
}

bool SamplesCycleDevice::takePending()
{
    if (!m_pending)
        return false;
    m_pending = false;
    return true;
}

double needleDegreesFor(Extended ratio)
{
    return static_cast<double>(needleAngle(ratio));
}

// The reading must be taken after the handler has run for a block and before it runs for the next,
// since level, frequencies and string are read from their current state. Without an estimate,
// measuredHz and needleDegrees keep their zero defaults.
std::optional<BlockReading> takeReading(AnalyzerCycleOutput& output, const CaptureCycle& cycle)
{
    BlockReading reading;
    if (!output.takeAnalysed(reading.hasEstimate, reading.ratio))
        return std::nullopt;
    reading.level = output.level();
    reading.referenceHz = cycle.fft().TargetFreq;
    reading.string = output.string();
    reading.pickedString = output.pickedString();
    if (reading.hasEstimate) {
        reading.measuredHz = cycle.fft().MeasuredFreq;
        reading.needleDegrees = needleDegreesFor(reading.ratio);
    }
    return reading;
}

std::optional<AnalysisHalt> analyseStream(const SampleReader& reader, const AnalysisSettings& settings,
                                          const std::function<void(const BlockReading&)>& sink)
{
    SilentTuningView tuningView;
    std::int32_t tuningIndex = 0;
    // selectTuning sets tuningIndex, so it has to run before the cycle is built with that index.
    selectTuning(tuningView, tuningIndex, settings.tuning);

    // The cycle and the output work on this same object, which is how a string picked in
    // recordedBlock becomes the cycle's selected string.
    PlainCycleControls controls = analyserControls(settings);
    AnalyzerCycleOutput output(settings, controls);
    SamplesCycleDevice device(reader);
    CaptureCycle cycle(controls, output, device, tuningIndex);
    cycle.setPreciseReading(settings.precise);
    cycle.TrackBar1Change();  // Threshold := the slider, i.e. the asked level

    std::optional<AnalysisHalt> halt;
    // Start requests the first block, and the handler's further requests keep the loop going. The
    // loop ends when a request cannot be filled.
    cycle.TuneClick();
    while (device.takePending()) {
        // The start is read before the handler runs, because the handler can request the next
        // block and so move blockStart() on.
        const std::int64_t start = device.blockStart();
        try {
            cycle.MMWimData();
        } catch (const std::exception& e) {
            halt = AnalysisHalt{start, e.what()};
            break;
        }
        auto reading = takeReading(output, cycle);
        // A block that was only listened to gives no reading, and the loop goes on to the next.
        if (!reading)
            continue;
        reading->startSample = start;
        sink(*reading);
    }
    cycle.StopClick();
    // The failure is raised only after the loop, so readings made before it have already reached
    // the sink and the cycle has been stopped.
    if (const auto failure = device.readFailure())
        std::rethrow_exception(failure);
    return halt;
}

namespace {

// Feeds a hop reading the samples as reader gives them, 32 hops at a time,
// handing each estimate to `each` as it comes.
template <typename Estimate, typename Reading, typename Each>
void feedInHops(const SampleReader& reader, Reading& reading, const Each& each)
{
    std::vector<std::int16_t> chunk(Reading::Hop * 32);
    std::vector<Estimate> estimates;
    for (;;) {
        const std::size_t got = reader(chunk.data(), chunk.size());
        estimates.clear();
        reading.feed(chunk.data(), got, estimates);
        for (const Estimate& e : estimates)
            each(e);
        // A short chunk counts as the end here, unlike in SamplesCycleDevice::capture, so the
        // reader must fill the whole request until its samples run out. When the length is an
        // exact multiple of the chunk, one more round runs with 0 samples.
        if (got < chunk.size())
            return;
    }
}

} // namespace

AnalysisResult analyseSamples(const std::vector<std::int16_t>& samples,
                              const AnalysisSettings& settings)
{
    std::size_t next = 0;
    const SampleReader reader = [&](std::int16_t* out, std::size_t count) {
        // next never passes samples.size(), so the unsigned subtraction cannot wrap. At the end n
        // is 0, which tells the device that the samples are over.
        const std::size_t n = std::min(count, samples.size() - next);
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(next), n, out);
        next += n;
        return n;
    };
    AnalysisResult result;
    result.halt = analyseStream(reader, settings,
                                [&](const BlockReading& reading) { result.readings.push_back(reading); });
    return result;
}

// Only the tuning and the string are used from the settings; threshold, precise and autoString
// have no effect here.
void analyseContinuous(const SampleReader& reader, const AnalysisSettings& settings,
                       const std::function<void(double seconds, const BlockReading&)>& sink)
{
    const float reference = TuningFreqs(settings.tuning, settings.string);
    ContinuousReading continuous(SampleRate, instrumentRange());
    continuous.selectString(stringWindow(reference));
    feedInHops<ContinuousEstimate>(reader, continuous, [&](const ContinuousEstimate& e) {
        BlockReading reading;
        // In this mode startSample holds the hop's end, not the start of a block. Rounding keeps a
        // product that falls just under a whole sample from losing one.
        reading.startSample = static_cast<std::int64_t>(std::llround(e.time * SampleRate));
        reading.level = static_cast<std::int32_t>(std::lround(e.rms));
        reading.referenceHz = reference;
        reading.string = settings.string;
        if (e.frequency) {
            reading.hasEstimate = true;
            // The frequency is narrowed to float before the division, so the ratio matches the
            // measuredHz that is reported.
            reading.measuredHz = static_cast<float>(*e.frequency);
            // As the cycle gives the needle MeasuredFreq / TargetFreq.
            reading.ratio = static_cast<Extended>(reading.measuredHz)
                            / static_cast<Extended>(reference);
            reading.needleDegrees = needleDegreesFor(reading.ratio);
        }
        sink(e.time, reading);
    });
}

void analyseStrum(const SampleReader& reader, const std::vector<double>& references,
                  const std::function<void(const StrumEstimate&)>& sink)
{
    StrumReading strum(SampleRate, references);
    feedInHops<StrumEstimate>(reader, strum, sink);
}

void analyseStage(const SampleReader& reader, const stage::StageSettings& settings,
                  const std::function<void(double seconds, const stage::StageModel&)>& sink)
{
    // As ui/stage/StageWindow: the reading made over the model's first
    // range, then both set from the settings.
    stage::StageModel model;
    ContinuousReading continuous(stage::ReadingRate, model.readingRange());
    model.configure(settings);
    // The range is asked for again because configure may have changed it since the reading was
    // built.
    continuous.selectRange(model.readingRange(), model.promptLowHz());
    feedInHops<ContinuousEstimate>(reader, continuous, [&](const ContinuousEstimate& e) {
        // The model takes the estimate before the sink is called, so the sink sees this hop
        // included. It is one model changed in place, so a sink must copy what it wants to keep.
        model.apply(e);
        sink(e.time, model);
    });
}

} // namespace korvelo
