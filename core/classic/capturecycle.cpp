// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/classic/capturecycle.h"

#include "core/classic/fftunit.h"
#include "core/classic/precisereading.h"
#include "core/classic/tunings.h"

#include <stdexcept>

namespace korvelo {

using namespace FFTUnit;

CaptureCycle::CaptureCycle(CycleControls& controls, CycleOutput& output, CycleDevice& device)
    : m_controls(controls), m_output(output), m_device(device)
{
}

void CaptureCycle::TuneClick()
{
    m_controls.setTuneEnabled(false);
    m_controls.setStopEnabled(true);  // returned blocks are accepted from here on
    m_controls.focusStringSelector();
    BlockLength = ListenBlock;
    m_controls.setStatusText(ListeningText);
    m_device.capture(BlockLength);
}

void CaptureCycle::StopClick()
{
    m_controls.setTuneEnabled(true);
    m_controls.focusTune();
    m_controls.setStopEnabled(false);  // the block Close gives back is ignored
    m_output.setLevelPosition(0);
    m_controls.setStatusText(StoppedText);
    // After an error in the block handler the device is already closed.
    if (m_device.canClose())
        m_device.close();
}

void CaptureCycle::TrackBar1Change()
{
    Threshold = m_controls.trackBarPosition();
}

void CaptureCycle::MMWimData()
{
    if (!m_controls.stopEnabled())
        return;
    // The needle's ratio is an Extended division of its own, outside the
    // analysis functions that set the precision themselves.
    const ExtendedPrecision precision;

    m_device.close();

    Re.fill(32768.0f);
    Im.fill(0.0f);
    if (m_device.bitsPerSample() == 16) {
        const std::int16_t* samples = m_device.samples16();
        if (samples == nullptr)
            throw std::runtime_error("The wave input gave back no samples");
        for (std::int32_t i = 0; i <= BlockLength - 1; ++i)
            Re[i] = static_cast<float>(sampleValue16(samples[i]));
    } else {
        const std::uint8_t* samples = m_device.samples8();
        if (samples == nullptr)
            throw std::runtime_error("The wave input gave back no samples");
        for (std::int32_t i = 0; i <= BlockLength - 1; ++i)
            Re[i] = static_cast<float>(sampleValue8(samples[i]));
    }

    const std::int32_t level = SignalLevel(Re, BlockLength);

    if (level < Threshold && BlockLength == ListenBlock) {
        // Quiet: keep listening, status untouched.
    } else if (BlockLength == ListenBlock) {
        // The loud listening block itself is not analysed.
        BlockLength = RecordBlock;
        m_controls.setStatusText(RecordingText);
    } else {
        m_output.recordedBlock(Re.data(), BlockLength);
        std::optional<Extended> estimate;
        std::int32_t string = 0;
        if (m_precise) {
            string = m_controls.selectedStringIndex() + 1;
            TargetFreq = TuningFreqs(TuningIndex, string);
            if (const auto hz = PreciseFrequency(Re.data(), BlockLength, TargetFreq))
                estimate = static_cast<Extended>(*hz);
        } else {
            FFT();
            string = m_controls.selectedStringIndex() + 1;
            TargetFreq = TuningFreqs(TuningIndex, string);
            estimate = FindFrequency();
        }
        Measurement measurement;
        measurement.referenceHz = TargetFreq;
        measurement.tuning = TuningIndex;
        measurement.string = string;
        measurement.reading = m_precise ? ReadingKind::Precise : ReadingKind::Tuner;
        if (estimate) {
            MeasuredFreq = toSingle(*estimate);
            measurement.measuredHz = MeasuredFreq;
            measurement.ratio = checkedDivide(static_cast<Extended>(MeasuredFreq),
                                              static_cast<Extended>(TargetFreq));
            m_output.drawNeedle(*measurement.ratio);
        } else {
            // A constant block (or, read precisely, one with no pitch in the
            // window): nothing to measure, so the needle stays and listening
            // goes on rather than halting the tuner.
            measurement.measuredHz = MeasuredFreq;
            m_output.showNoEstimate();
        }
        if (m_measured)
            m_measured(measurement);
        m_controls.setStatusText(ListeningText);
        BlockLength = ListenBlock;
    }

    m_output.setLevelPosition(level);
    m_device.capture(BlockLength);
}

// Marks a handler that asks the device for a block; when the last one
// returns, the notifications that came meanwhile are queued again.
class CycleHandlers::RequestScope {
public:
    explicit RequestScope(CycleHandlers& handlers) : m_handlers(handlers) { ++m_handlers.m_requestDepth; }
    ~RequestScope()
    {
        if (--m_handlers.m_requestDepth > 0 || m_handlers.m_deferred == 0)
            return;
        const int pending = m_handlers.m_deferred;
        m_handlers.m_deferred = 0;
        for (int i = 0; i < pending; ++i)
            m_handlers.m_repost();
    }
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

private:
    CycleHandlers& m_handlers;
};

CycleHandlers::CycleHandlers(std::function<void()> repost) : m_repost(std::move(repost)) {}

void CycleHandlers::TuneClick()
{
    const RequestScope scope(*this);
    if (m_cycle)
        m_cycle->TuneClick();
}

void CycleHandlers::StopClick()
{
    if (m_cycle)
        m_cycle->StopClick();
}

void CycleHandlers::TrackBar1Change()
{
    if (m_cycle)
        m_cycle->TrackBar1Change();
}

void CycleHandlers::MMWimData()
{
    const RequestScope scope(*this);
    if (m_cycle)
        m_cycle->MMWimData();
}

bool CycleHandlers::admit()
{
    if (m_requestDepth == 0)
        return true;
    ++m_deferred;
    return false;
}

} // namespace korvelo
