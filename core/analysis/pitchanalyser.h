// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The precise reading: the pitch of one recorded block from its partials.
//
// The block is tapered (flat, with raised-cosine ends) and transformed with
// four-fold zero padding (transform.h).
// A harmonic sum over the search range picks the fundamental's rough place;
// each partial is then located at the maximum of the block's exact discrete-
// time Fourier transform (Newton steps from an interpolated peak), and the
// partials are fitted, weighted by their strength, to the stiff-string law
// f_k = k f0 sqrt(1 + B k^2). The reading is the first partial as located,
// where it stands within 40 dB of the strongest partial and within 25 c of
// the fit's first partial (the series found and confirmed it) in a block of
// eight of its periods or more; elsewhere the fit's first partial, so a missing fundamental,
// inharmonic overtones, noise, clipping and DC move it little. Double
// precision throughout; independent of FFTUnit.

#include "core/analysis/transform.h"

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace korvelo {

struct PitchEstimate {
    double frequency = 0.0;      // Hz: the first partial, or the series' where it is missing
    double series = 0.0;         // Hz: the first partial of the fitted series
    bool fromFirstPartial = false; // frequency is the first partial as located
    double prominence = 0.0;     // strongest partial over the band's median magnitude
    double inharmonicity = 0.0;  // B of the fit (0 when it could not be fitted)
    int partials = 0;            // partials that entered the fit
};

// A range of fundamentals to search, in Hz.
struct PitchRange {
    double lowHz = 0.0;
    double highHz = 0.0;
};

// Holds its work space, so one analyser reads block after block without
// allocating. Not for two threads at once.
class PitchAnalyser {
public:
    // sampleRate in samples per second; blocks of up to maxBlock samples.
    explicit PitchAnalyser(double sampleRate, std::size_t maxBlock = 2048);

    // The pitch of samples[0..count) (any scale, any DC) within range, or
    // nothing where there is no pitch there: silence, a constant block,
    // noise, or a tone whose partials all sit at a multiple of a fundamental
    // inside the range (a higher note heard through its subharmonic).
    // count must be at least 128 and at most maxBlock; range within
    // (0, sampleRate / 2). Throws std::invalid_argument otherwise.
    std::optional<PitchEstimate> estimate(const float* samples, std::size_t count,
                                          PitchRange range);

    // As estimate within range, but nothing where the block's pitch over
    // the whole range (as estimateWide) is another note: a string selected
    // does not read a note that is not it.
    std::optional<PitchEstimate> estimateString(const float* samples, std::size_t count,
                                                PitchRange range, PitchRange whole);

    // As estimate, but over a wide range where a note may have partials at
    // several candidates' multiples: the winner of the harmonic sum is moved
    // up to the fundamental its partials share (so a pluck heard through
    // its subharmonic reads at its own pitch).
    std::optional<PitchEstimate> estimateWide(const float* samples, std::size_t count,
                                              PitchRange range);

    // As estimate, over another range of the block the last call read
    // (its transform kept): nothing before any block was read.
    std::optional<PitchEstimate> estimateAgain(PitchRange range);
    // Whether, in the block last read, f0's partials off the multiples of m
    // hold next to nothing beside those on them: f0 is a subharmonic of m f0.
    // Partials below fromPartial are not looked at.
    bool isSubharmonic(double f0, int m, int fromPartial = 1) const;

    // On (the default), every partial is located at the exact transform's
    // maximum. Off, where the first partial is the reading only it is: the
    // reading is the same to a small fraction of a cent at about a tenth of
    // the work, but the series (and its inharmonicity) only as close as the
    // grid's interpolated peaks.
    void setRefineEveryPartial(bool on) { m_refineEvery = on; }

private:
    struct Partial {
        int number;
        double frequency;
        double magnitude;
    };

    std::optional<PitchEstimate> analyse(const float* samples, std::size_t count,
                                         PitchRange range, bool wide);
    void check(const float* samples, std::size_t count, PitchRange range) const;
    std::optional<PitchEstimate> search(PitchRange range, bool wide, bool fine,
                                        std::vector<Partial>* partials = nullptr) const;
    std::optional<PitchEstimate> searchAt(PitchRange range, bool wide, bool fine,
                                          std::vector<Partial>* partials = nullptr) const;
    double presentLevel() const;
    double harmonicScore(double f0) const;
    double peakNear(double hz, double belowHz, double aboveHz) const;
    int sharedFactor(double f0) const;
    static constexpr int WideCheckPartials = 8;
    static constexpr int MainsHarmonics = 8;
    std::array<double, WideCheckPartials + 1> multiples(double f0) const;
    double settleWide(double rough, PitchRange range) const;
    void suppressMains();
    std::optional<Partial> locatePartial(int number, double predictedHz, double radiusHz,
                                         bool fine) const;
    using Peak = TaperedTransform::Peak;

    double m_rate;
    std::size_t m_maxBlock;
    TaperedTransform m_transform;          // the block's, as last prepared
    bool m_refineEvery = true;
};

// Whether a pitch found over the whole range is another note than a
// string's own reading (not within 60 c of it, nor of its second or third
// partial).
bool isAnotherNote(double soundingHz, double ownHz);

} // namespace korvelo
