// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tuner's control loop: listen in short blocks until one is loud
// enough, record one long block, analyse it, show the result, listen again.

#include "core/classic/fftunit.h"
#include "core/classic/measurement.h"
#include "core/classic/numbers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korvelo {

// The cycle's controls: its two buttons, the string selector, the slider
// and the status panel. A window implements them with its widgets;
// PlainCycleControls holds them as values where there is no window.
class CycleControls {
public:
    virtual ~CycleControls() = default;
    virtual void setTuneEnabled(bool enabled) = 0;
    virtual void setStopEnabled(bool enabled) = 0;
    virtual bool stopEnabled() const = 0;
    // RadioGroup1.SetFocus, then SelectNext(active control, forward, tab stops).
    virtual void focusStringSelector() = 0;
    virtual void focusTune() = 0;
    virtual void setStatusText(const std::string& text) = 0;   // panel 0
    virtual std::int32_t trackBarPosition() const = 0;         // TrackBar1
    virtual std::int32_t selectedStringIndex() const = 0;      // RadioGroup1.ItemIndex
};

// What the cycle makes of the blocks: each block's level, and of a
// recorded block its samples and the needle's ratio. A window shows it;
// the analyser collects it.
class CycleOutput {
public:
    virtual ~CycleOutput() = default;
    virtual void setLevelPosition(std::int32_t position) = 0;  // ProgressBar1
    virtual void drawNeedle(Extended ratio) = 0;
    // A recorded block gave no estimate (all weights zero around the peak):
    // the needle stays as it is and listening goes on.
    virtual void showNoEstimate() {}
    // A recorded block is about to be analysed: its samples on the sample
    // scale. Called before the selected string is asked for, so an output
    // that picks the string from the sound can select it here.
    virtual void recordedBlock(const float* /*samples*/, std::int32_t /*count*/) {}
};

// The cycle's controls without a window: the buttons' states, the status
// text, the slider's position and the selected string held as values; the
// focus goes nowhere.
class PlainCycleControls final : public CycleControls {
public:
    void setTuneEnabled(bool enabled) override { m_tuneEnabled = enabled; }
    void setStopEnabled(bool enabled) override { m_stopEnabled = enabled; }
    bool stopEnabled() const override { return m_stopEnabled; }
    void focusStringSelector() override {}
    void focusTune() override {}
    void setStatusText(const std::string& text) override { m_status = text; }
    std::int32_t trackBarPosition() const override { return m_trackBar; }
    std::int32_t selectedStringIndex() const override { return m_stringIndex; }

    bool tuneEnabled() const { return m_tuneEnabled; }
    const std::string& statusText() const { return m_status; }
    void setTrackBarPosition(std::int32_t position) { m_trackBar = position; }
    void setSelectedStringIndex(std::int32_t index) { m_stringIndex = index; }

private:
    bool m_tuneEnabled = true;
    bool m_stopEnabled = false;
    std::string m_status;
    std::int32_t m_trackBar = 0;
    std::int32_t m_stringIndex = 0;
};

// What the wave input does for the cycle.
class CycleDevice {
public:
    virtual ~CycleDevice() = default;
    // Open, buffer for n samples, prepare, queue, start. May end the program.
    virtual void capture(std::int32_t n) = 0;
    // True when both the device object and its buffer exist and the device
    // is open (opened for a block and not closed since).
    virtual bool canClose() const = 0;
    virtual void close() = 0;
    virtual std::int32_t bitsPerSample() const = 0;  // 16 or 8
    // The last block's samples; valid after close() until the next capture().
    virtual const std::int16_t* samples16() const = 0;
    virtual const std::uint8_t* samples8() const = 0;
};

// A sample on the one scale 0..65535 about the mid level 32768.
constexpr std::int32_t sampleValue16(std::int16_t s) { return std::int32_t{s} + 32768; }
constexpr std::int32_t sampleValue8(std::uint8_t b) { return std::int32_t{b} * 256; }

inline constexpr const char* ListeningText = "Listening...";
inline constexpr const char* RecordingText = "Recording...";
inline constexpr const char* StoppedText = "Press start to begin.";   // after Stop
inline constexpr const char* StartUpText = "Press Start to begin.";   // after start-up

// The handlers work on the cycle's own FFTUnit (BlockLength, Threshold, Re,
// Im, Spectrum, TargetFreq, MeasuredFreq) and read the current tuning from
// tuningIndex, which its Tuning menu (TuningMenu::TuningIndex) sets.
class CaptureCycle {
public:
    CaptureCycle(CycleControls& controls, CycleOutput& output, CycleDevice& device,
                 const std::int32_t& tuningIndex);
    CaptureCycle(const CaptureCycle&) = delete;
    CaptureCycle& operator=(const CaptureCycle&) = delete;

    // Start-up's values: listening blocks and the start threshold
    // (FFTUnit::StartThreshold). Until then both are 0.
    void setStartValues();

    void TuneClick();
    void StopClick();
    void TrackBar1Change();
    // One call per buffer the device gives back. Exceptions propagate: they
    // halt the cycle, and the caller shows them.
    void MMWimData();

    // Off by default. On, a recorded block is read by PreciseFrequency
    // (core/classic/precisereading.h) instead of FFT and FindFrequency; everything else
    // the handler does stays as it is.
    void setPreciseReading(bool on) { m_precise = on; }
    bool preciseReading() const { return m_precise; }

    // Called with each recorded block's measurement, after the output has
    // been given its needle (or told there is none).
    void setMeasurementListener(std::function<void(const Measurement&)> listener)
    {
        m_measured = std::move(listener);
    }

    // The analysis' state as the last handler left it.
    FFTUnit& fft() { return *m_fft; }
    const FFTUnit& fft() const { return *m_fft; }

private:
    CycleControls& m_controls;
    CycleOutput& m_output;
    CycleDevice& m_device;
    const std::int32_t& m_tuningIndex;
    std::unique_ptr<FFTUnit> m_fft;
    std::function<void(const Measurement&)> m_measured;
    bool m_precise = false;
};

// A window's handlers of the cycle. A handler that asks the device for a
// block may show a message box, whose nested loop could hand the window
// the next block while the handler still runs; such a notification waits
// until the handler has returned, so the cycle never sees a block early.
class CycleHandlers {
public:
    // repost queues one notification again on the window's own queue.
    explicit CycleHandlers(std::function<void()> repost);

    // The cycle the handlers drive; none (nullptr) makes them do nothing.
    void setCycle(CaptureCycle* cycle) { m_cycle = cycle; }

    void TuneClick();
    void StopClick();
    void TrackBar1Change();
    void MMWimData();

    // A notification from the device: true when MMWimData may run now;
    // false when it has to wait, and will be reposted.
    bool admit();

private:
    class RequestScope;

    std::function<void()> m_repost;
    CaptureCycle* m_cycle = nullptr;
    int m_requestDepth = 0;
    int m_deferred = 0;
};

} // namespace korvelo
