// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The continuous reading: a pitch estimate every hop of 128 samples at
// 4096 Hz (31.25 ms) from a window that starts short at a note's onset and
// grows while the note lasts, up to half a second, then slides. The
// analyser's --continuous reading and the stage view both read through it.
//
// Fed samples in any number (on the 16-bit scale, any DC: the cycle's
// 0..65535 about 32768 or signed), it gives one timed estimate for each
// complete hop, with the hop's level. The notes: an onset is a hop at least
// the least level and more than three times (9.5 dB) as loud as each of the
// two hops before it, whether or not a note sounds (a string plucked again
// while it rings starts a note of its own); the note lasts while its hops
// stay within 40 dB of its loudest and at least the least level. Between
// notes, and in the hop in which a note ends, a hop gives no estimate.
//
// Two modes: a selected string's (the window searched around its
// reference; a block whose pitch over the instrument's range is another
// note gives no estimate), or a wide range over a whole instrument (or a
// chromatic range), where the note's own fundamental is read.

#include "core/analysis/hopsegmenter.h"
#include "core/analysis/pitchanalyser.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvelo {

struct ContinuousEstimate {
    double time = 0.0;               // s from the first sample fed to the end of the hop
    double level = -120.0;           // the hop's RMS about its mean, dB of the 16-bit full scale
                                     // (32768); -120 for silence
    double rms = 0.0;                // the same RMS on the input's scale
    bool onset = false;              // a note began in this hop
    bool sounding = false;           // a note sounds in this hop (not in the hop in which it ends)
    double windowSeconds = 0.0;      // length of the window analysed (0: none)
    std::optional<double> frequency; // Hz, the first partial; nothing without an estimate
    double confidence = 0.0;         // 0..1: how far the partials stand out of the noise (0 without)
};

class ContinuousReading {
public:
    static constexpr std::size_t Hop = HopSegmenter::Hop;
    // The first reading comes at the end of the first hop in which the note
    // has sounded for a whole hop's length, from at least the last
    // FirstWindow samples; in the wide mode once it has sounded
    // firstWindowFor the range's lowest note, from its own samples while
    // they are fewer than FirstWindow. The window then grows from the onset.
    static constexpr std::size_t FirstWindow = 256;
    static constexpr std::size_t LongestWindow = 2048;

    // The samples a wide reading's note must have sounded before it reads a
    // pitch as low as lowHz: three of its periods (a shorter window's lobes
    // pass for a subharmonic's partials), at least a hop, at most
    // LongestWindow. Counted from the note's first sample, so the first
    // reading comes at the end of the hop in which the note reaches it,
    // wherever in its hop the note began.
    static std::size_t firstWindowFor(double lowHz, double sampleRate = 4096.0);
    // The same in whole hops, at least FirstWindow: where the first wide
    // reading comes after an onset on a hop's first sample.
    static std::size_t windowFor(double lowHz, double sampleRate = 4096.0);

    // sampleRate in samples per second (the tuner's is 4096); whole, the
    // instrument's range, over which a string's block is checked for another
    // note (the classic tuner's instrumentRange()). Starts in the wide mode
    // over whole.
    ContinuousReading(double sampleRate, PitchRange whole);

    // The selected string's mode: the window searched around its reference
    // (the classic tuner's stringWindow()).
    void selectString(PitchRange window);
    // The wide mode over [lowHz, highHz] (fundamentals searched); takes
    // effect at the next hop.
    void selectRange(double lowHz, double highHz) { selectRange(lowHz, highHz, lowHz); }
    void selectRange(PitchRange range) { selectRange(range.lowHz, range.highHz); }
    // As above, but the first reading comes once the window reads
    // promptLowHz (at least lowHz); a fundamental below it is searched once
    // the window holds three of its periods (windowFor).
    void selectRange(double lowHz, double highHz, double promptLowHz);
    void selectRange(PitchRange range, double promptLowHz)
    {
        selectRange(range.lowHz, range.highHz, promptLowHz);
    }

    // Hops quieter than this RMS (on the input's scale) hold no note;
    // 30 (-61 dB of the 16-bit range) unless set.
    void setLeastLevel(double rms) { m_hops.setLeastLevel(rms); }

    // Forgets the note and the time: the next sample fed is at time 0.
    void reset();

    // Feeds samples; appends one estimate for each hop completed.
    void feed(const float* samples, std::size_t count, std::vector<ContinuousEstimate>& out);
    void feed(const std::int16_t* samples, std::size_t count, std::vector<ContinuousEstimate>& out);

    // Samples fed since the start (or reset).
    std::size_t samplesFed() const { return m_hops.fed(); }

private:
    void completeHop(std::vector<ContinuousEstimate>& out);
    std::optional<PitchEstimate> readWide();

    double m_rate;
    PitchAnalyser m_analyser;
    bool m_stringMode = false;
    PitchRange m_range;
    PitchRange m_whole;
    std::size_t m_firstWindow = Hop;  // samples a note sounds before its first estimate

    HopSegmenter m_hops;            // the last LongestWindow samples, the hops' levels
    std::vector<float> m_window;    // the window handed to the analyser
    bool m_inNote = false;
    std::size_t m_noteSamples = 0;  // since the onset, at most LongestWindow
    double m_noteLoudest = 0.0;
    // The wide mode's note: its last estimate, the first partial it holds
    // once two agree, and another note's estimates that disagree with it.
    std::optional<double> m_lastWide;
    std::optional<double> m_held;
    std::optional<double> m_rival;
    int m_rivalHops = 0;
};

} // namespace korvelo
