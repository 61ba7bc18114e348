// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The continuous reading: a pitch estimate every hop of 128 samples at
// 4096 Hz (31.25 ms) from a window that starts short at a note's onset and
// grows while the note lasts, up to half a second, then slides.
//
// Fed samples in any number (on the 16-bit scale, any DC: the cycle's
// 0..65535 about 32768 or signed), it gives one timed estimate for each
// complete hop. An onset is a hop whose level rises well above the hops
// before it; the note lasts while its level stays within 40 dB of the
// note's loudest hop and above the least level. Between notes every hop
// gives a reading without an estimate.
//
// Two modes: a selected string's (the same window around its reference
// as the tuner's reading searches; a block whose pitch over the
// instrument's range is another note gives no estimate), or a wide range
// over a whole instrument (or a chromatic range), where the note's own
// fundamental is read.

#include "core/analysis/pitchanalyser.h"

#include <cstddef>
#include <vector>

namespace korvelo {

struct ContinuousEstimate {
    double time = 0.0;          // s from the first sample fed to the end of the hop just read
    bool hasEstimate = false;
    double frequency = 0.0;     // Hz, the first partial (0 without an estimate)
    double confidence = 0.0;    // 0..1: how far the partials stand out of the noise (0 without)
    double level = 0.0;         // RMS of the hop about the window's mean, on the input's scale
    double windowSeconds = 0.0; // length of the window analysed (0 between notes)
};

class ContinuousReading {
public:
    static constexpr std::size_t Hop = 128;
    // The first reading comes at the end of the first hop in which the note
    // has sounded for a whole hop's length (in the wide mode, FirstWindow
    // samples), from the last FirstWindow samples; the window then grows
    // from the onset.
    static constexpr std::size_t FirstWindow = 256;
    static constexpr std::size_t LongestWindow = 2048;

    // sampleRate in samples per second (the tuner's is 4096); whole, the
    // instrument's range, over which a string's block is checked for another
    // note (the classic tuner's instrumentRange()). Starts in the wide mode
    // over whole.
    ContinuousReading(double sampleRate, PitchRange whole);

    // The selected string's mode: the window searched around its reference
    // (the classic tuner's stringWindow()).
    void selectString(PitchRange window);
    // The wide mode over [lowHz, highHz] (fundamentals searched).
    void selectRange(double lowHz, double highHz);

    // Hops quieter than this RMS (on the input's scale) hold no note;
    // 30 (-61 dB of the 16-bit range) unless set.
    void setLeastLevel(double rms);

    // Forgets the note and the time: the next sample fed is at time 0.
    void reset();

    // Feeds samples; appends one estimate for each hop completed.
    void feed(const float* samples, std::size_t count, std::vector<ContinuousEstimate>& out);

    // Samples fed since the start (or reset).
    std::size_t samplesFed() const { return m_fed; }

private:
    void completeHop(std::vector<ContinuousEstimate>& out);

    double m_rate;
    PitchAnalyser m_analyser;
    bool m_stringMode = false;
    PitchRange m_range;
    PitchRange m_whole;
    double m_leastLevel = 30.0;

    std::vector<float> m_history;   // the last LongestWindow samples, oldest first
    std::vector<float> m_hop;       // the hop being filled
    std::vector<float> m_window;    // the window handed to the analyser
    std::size_t m_fed = 0;
    bool m_inNote = false;
    std::size_t m_noteSamples = 0;  // since the onset, at most LongestWindow
    double m_noteLoudest = 0.0;
    double m_previousLevels[2] = {0.0, 0.0};
    double m_previousMean = 0.0;
};

} // namespace korvelo
