#include "analysis.h"

#include "core/fftunit.h"
#include "core/needle.h"
#include "core/tunings.h"

#include <exception>

namespace korvelo {

void AnalyzerCycleView::drawNeedle(Extended ratio)
{
    m_analysed = true;
    m_hasEstimate = true;
    m_ratio = ratio;
}

void AnalyzerCycleView::showNoEstimate()
{
    m_analysed = true;
    m_hasEstimate = false;
    m_ratio = 0.0L;
}

bool AnalyzerCycleView::takeAnalysed(bool& hasEstimate, Extended& ratio)
{
    if (!m_analysed)
        return false;
    m_analysed = false;
    hasEstimate = m_hasEstimate;
    ratio = m_ratio;
    return true;
}

void SamplesCycleDevice::capture(std::int32_t n)
{
    const auto size = static_cast<std::int64_t>(m_samples.size());
    m_blockStart = m_next;
    if (n <= 0 || m_next + n > size) {
        // The recording ends inside this block: it never completes.
        m_next = size;
        m_pending = false;
        m_open = false;
        return;
    }
    const auto first = m_samples.begin() + static_cast<std::ptrdiff_t>(m_next);
    m_block.assign(first, first + n);
    m_next += n;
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

std::optional<BlockReading> takeReading(AnalyzerCycleView& view)
{
    BlockReading reading;
    if (!view.takeAnalysed(reading.hasEstimate, reading.ratio))
        return std::nullopt;
    reading.level = view.level();
    reading.referenceHz = FFTUnit::TargetFreq;
    if (reading.hasEstimate) {
        reading.measuredHz = FFTUnit::MeasuredFreq;
        reading.needleDegrees = needleDegreesFor(reading.ratio);
    }
    return reading;
}

AnalysisResult analyseSamples(const std::vector<std::int16_t>& samples,
                              const AnalysisSettings& settings)
{
    SilentTuningView tuningView;
    selectTuning(tuningView, settings.tuning);

    AnalyzerCycleView view(settings);
    SamplesCycleDevice device(samples);
    CaptureCycle cycle(view, device);
    cycle.TrackBar1Change();  // Threshold := the slider, i.e. the asked level

    AnalysisResult result;
    cycle.TuneClick();
    while (device.takePending()) {
        const std::int64_t start = device.blockStart();
        try {
            cycle.MMWimData();
        } catch (const std::exception& e) {
            result.halt = AnalysisHalt{start, e.what()};
            break;
        }
        auto reading = takeReading(view);
        if (!reading)
            continue;
        reading->startSample = start;
        result.readings.push_back(*reading);
    }
    cycle.StopClick();
    return result;
}

} // namespace korvelo
