// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/classic/capturecycle.h"

#include "core/classic/fftunit.h"
#include "core/classic/precisereading.h"
#include "core/classic/tunings.h"

#include <stdexcept>

namespace korvelo {

CaptureCycle::CaptureCycle(CycleControls& controls, CycleOutput& output, CycleDevice& device,
                           const std::int32_t& tuningIndex)
    : m_controls(controls),
      m_output(output),
      m_device(device),
      m_tuningIndex(tuningIndex),
      m_fft(FFTUnit::create())
{
}

void CaptureCycle::setStartValues()
{
    m_fft->BlockLength = ListenBlock;
    m_fft->Threshold = FFTUnit::StartThreshold;
}

void CaptureCycle::TuneClick()
{
    m_controls.setTuneEnabled(false);
    m_controls.setStopEnabled(true);  // returned blocks are accepted from here on
    m_controls.focusStringSelector();
    m_fft->BlockLength = ListenBlock;
    m_controls.setStatusText(ListeningText);
    m_device.capture(m_fft->BlockLength);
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
    m_fft->Threshold = m_controls.trackBarPosition();
}

void CaptureCycle::MMWimData()
{
    if (!m_controls.stopEnabled())
        return;
    // The needle's ratio is an Extended division of its own, outside the
    // analysis functions that set the precision themselves.
    const ExtendedPrecision precision;

    m_device.close();

    m_fft->Re.fill(32768.0f);
    m_fft->Im.fill(0.0f);
    if (m_device.bitsPerSample() == 16) {
        const std::int16_t* samples = m_device.samples16();
        if (samples == nullptr)
            throw std::runtime_error("The wave input gave back no samples");
        for (std::int32_t i = 0; i <= m_fft->BlockLength - 1; ++i)
            m_fft->Re[i] = static_cast<float>(sampleValue16(samples[i]));
    } else {
        const std::uint8_t* samples = m_device.samples8();
        if (samples == nullptr)
            throw std::runtime_error("The wave input gave back no samples");
        for (std::int32_t i = 0; i <= m_fft->BlockLength - 1; ++i)
            m_fft->Re[i] = static_cast<float>(sampleValue8(samples[i]));
    }

    const std::int32_t level = FFTUnit::SignalLevel(m_fft->Re, m_fft->BlockLength);

    if (level < m_fft->Threshold && m_fft->BlockLength == ListenBlock) {
        // Quiet: keep listening, status untouched.
    } else if (m_fft->BlockLength == ListenBlock) {
        // The loud listening block itself is not analysed.
        m_fft->BlockLength = RecordBlock;
        m_controls.setStatusText(RecordingText);
    } else {
        m_output.recordedBlock(m_fft->Re.data(), m_fft->BlockLength);
        std::optional<Extended> estimate;
        std::int32_t string = 0;
        if (m_precise) {
            string = m_controls.selectedStringIndex() + 1;
            m_fft->TargetFreq = TuningFreqs(m_tuningIndex, string);
            if (const auto hz = PreciseFrequency(m_fft->Re.data(), m_fft->BlockLength, m_fft->TargetFreq))
                estimate = static_cast<Extended>(*hz);
        } else {
            m_fft->FFT();
            string = m_controls.selectedStringIndex() + 1;
            m_fft->TargetFreq = TuningFreqs(m_tuningIndex, string);
            estimate = m_fft->FindFrequency();
        }
        Measurement measurement;
        measurement.referenceHz = m_fft->TargetFreq;
        measurement.tuning = m_tuningIndex;
        measurement.string = string;
        measurement.reading = m_precise ? ReadingKind::Precise : ReadingKind::Tuner;
        if (estimate) {
            m_fft->MeasuredFreq = toSingle(*estimate);
            measurement.measuredHz = m_fft->MeasuredFreq;
            measurement.ratio = checkedDivide(static_cast<Extended>(m_fft->MeasuredFreq),
                                              static_cast<Extended>(m_fft->TargetFreq));
            m_output.drawNeedle(*measurement.ratio);
        } else {
            // A constant block (or, read precisely, one with no pitch in the
            // window): nothing to measure, so the needle stays and listening
            // goes on rather than halting the tuner.
            measurement.measuredHz = m_fft->MeasuredFreq;
            m_output.showNoEstimate();
        }
        if (m_measured)
            m_measured(measurement);
        m_controls.setStatusText(ListeningText);
        m_fft->BlockLength = ListenBlock;
    }

    m_output.setLevelPosition(level);
    m_device.capture(m_fft->BlockLength);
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
