// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The strum reading: every string of a known tuning from one strum of the
// open strings, each string's first partial a hop of 128 samples at
// 4096 Hz (31.25 ms) after the strum began.
//
// The strings' references are handed in (Hz, the tuning's notes). A strum
// starts at an onset (a hop at least the least level and more than three
// times as loud as each of the two before; a string struck again, or a new
// strum, starts another) and lasts while its hops stay within 40 dB of its
// loudest. Its window starts Settle samples after the onset, once the
// strings struck after the first (up to 25 ms apart, by five hops) all
// sound, grows up to
// LongestWindow samples and then slides; from FirstWindow samples on, each
// hop reads every string.
//
// One tapered transform of the window (transform.h) serves all strings.
// Each string's partials are searched near its own series: the first within
// SearchCents of its reference, the others where the partials found so far
// put them, and fitted to the stiff-string law. A partial that lies where
// another string's may (within ShareCents of one, as E2's third lies on B3
// and its fourth on E4) belongs to the string for which it is the lower
// partial; the other leaves it out of its fit. A string whose partials are
// all such (B3 and E4 of the standard tuning) reads only where what it
// found is not the lower string's partial as that string's own series
// predicts it (within a few cents, or a fraction of the window's lobe,
// where the window cannot tell them apart: such a string gives nothing
// until it reads apart from it; a peak twice as loud as the lower strings'
// partials there could be, those that merge into it added, is the
// string's all the same), nor a side lobe of it. What sounded before the
// onset (mains hum, a string still ringing) is read from the samples before
// it; a peak no more than twice as loud as that there is not the strum's. Where a lower string's partial lies under the first
// partial's lobe, a joint fit of both sinusoids places it. The reading is
// the first partial as located at the exact
// transform's maximum where it is the string's own, strong and on the
// series; the series' first partial elsewhere. A string none of whose
// partials stands out of the noise around it gives nothing.

#include "core/analysis/hopsegmenter.h"
#include "core/analysis/transform.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvelo {

struct StrumString {
    double frequency = 0.0;   // Hz, the first partial
    double confidence = 0.0;  // 0..1: how far its partials stand out of the noise around them
};

struct StrumEstimate {
    double time = 0.0;            // s from the first sample fed to the end of the hop
    bool onset = false;           // a strum (or a string struck again) began in this hop
    bool sounding = false;        // a strum rings in this hop
    double windowSeconds = 0.0;   // length of the window read (0: none)
    // One per string, in the order the references were handed in; nothing
    // for a string without a reading.
    std::vector<std::optional<StrumString>> strings;
};

class StrumReading {
public:
    static constexpr std::size_t Hop = HopSegmenter::Hop;
    static constexpr std::size_t Settle = 640;
    static constexpr std::size_t FirstWindow = 1024;
    static constexpr std::size_t LongestWindow = 2048;
    static constexpr double SearchCents = 60.0;
    static constexpr double ShareCents = 75.0;
    static constexpr double LowestHz = 25.0;
    static constexpr int MostPartials = 12;   // searched of each string

    // sampleRate in samples per second (the tuner's is 4096); references,
    // one to twelve strings' first partials in Hz, each from LowestHz to
    // SearchCents under 0.45 of the rate. Throws std::invalid_argument
    // otherwise.
    StrumReading(double sampleRate, std::vector<double> references);

    const std::vector<double>& references() const { return m_references; }

    // Hops quieter than this RMS (on the input's scale) hold no strum;
    // 30 (-61 dB of the 16-bit range) unless set.
    void setLeastLevel(double rms) { m_hops.setLeastLevel(rms); }

    // Forgets the strum and the time: the next sample fed is at time 0.
    void reset();

    // Feeds samples (any scale, any DC); appends one estimate for each hop
    // completed.
    void feed(const float* samples, std::size_t count, std::vector<StrumEstimate>& out);
    void feed(const std::int16_t* samples, std::size_t count, std::vector<StrumEstimate>& out);

private:
    // Where a string's k-th partial may also be another string's j-th.
    struct Coincidence {
        std::size_t other;
        int number;
    };
    struct PartialPlace {
        int number;
        bool used;                             // the string's, for its fit
        std::vector<Coincidence> lowerOfOther; // others' higher partials it lies on
    };
    struct Found {
        int number;
        double frequency;
        double magnitude;
    };
    struct StringState {
        bool read = false;
        double f0 = 0.0;         // its reading, the first partial
        double stiffness = 0.0;  // B of the string's fit
        double strongest = 0.0;  // its strongest partial's magnitude
        std::array<double, MostPartials + 1> magnitudes{};  // of its partials found, by number (0: none)
    };

    void completeHop(std::vector<StrumEstimate>& out);
    // Where a string read predicts its partial of that number.
    static double partialOf(const StringState& string, int number);
    void analyse(StrumEstimate& estimate);
    void prepareFloor();
    double floorAt(double hz) const;
    std::optional<StrumString> readString(std::size_t s);
    // The first partial's place near a peak on the grid, where lower
    // strings' partials at underHz may lie under its lobe.
    double firstPartialAt(double gridHz, const std::vector<double>& underHz) const;
    static constexpr std::size_t MostJoint = 4;
    // How loud a string read may have its partial of that number, from
    // its partials found about it.
    static double neighbourLevel(const StringState& string, int number);  // the first partial and up to three under it

    double m_rate;
    std::vector<double> m_references;
    std::vector<std::size_t> m_order;              // strings from the lowest reference up
    std::vector<std::vector<PartialPlace>> m_places;
    TaperedTransform m_transform;
    std::vector<double> m_bandFloor;               // the median magnitude of each third of an octave
    std::vector<double> m_scratch;
    std::vector<StringState> m_state;

    HopSegmenter m_hops;            // the last LongestWindow samples, the hops' levels
    // What sounded before the strum's onset (mains hum, a string still
    // ringing): its magnitudes and its taper's sum, for the window read.
    void takeBackground();
    double backgroundAt(double hz) const;
    std::vector<double> m_background;
    double m_backgroundSum = 0.0;
    double m_backgroundScale = 0.0;   // the window's taper sum over the background's
    bool m_inStrum = false;
    std::size_t m_strumSamples = 0;
    double m_loudest = 0.0;
};

} // namespace korvelo
