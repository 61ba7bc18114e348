// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The precise reading: the pitch of one recorded block from its partials.
//
// The block is tapered (flat, with raised-cosine ends) and transformed with
// four-fold zero padding.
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

#include <complex>
#include <cstdint>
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
    // count must be at least 256 and at most maxBlock; range within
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
    void prepare(const float* samples, std::size_t count);
    std::optional<PitchEstimate> search(PitchRange range, bool wide, bool fine,
                                        std::vector<Partial>* partials = nullptr) const;
    std::optional<PitchEstimate> searchAt(PitchRange range, bool wide, bool fine,
                                          std::vector<Partial>* partials = nullptr) const;
    double presentLevel() const;
    double harmonicScore(double f0) const;
    double peakNear(double hz, double belowHz, double aboveHz) const;
    int sharedFactor(double f0) const;
    std::optional<Partial> locatePartial(int number, double predictedHz, double radiusHz,
                                         bool fine) const;
    struct Peak {
        double frequency;
        double magnitude;
    };
    Peak refinePeak(double hz) const;
    std::complex<double> transformAt(double omega, std::complex<double>* first,
                                     std::complex<double>* second) const;

    double m_rate;
    std::size_t m_maxBlock;
    std::size_t m_count = 0;
    std::vector<double> m_taper;           // for blocks of its length
    std::vector<double> m_weighted;        // the tapered block, mean removed
    std::vector<double> m_re, m_im;        // the half-length transform
    std::vector<double> m_magnitude;       // |X| on the padded grid, 0..size/2
    std::vector<double> m_scratch;
    std::vector<double> m_cos, m_sin;      // its twiddles, stage by stage
    std::vector<double> m_splitCos, m_splitSin;
    std::vector<std::uint32_t> m_reversed;
    double m_floor = 0.0;                  // median magnitude over the band
    double m_strongest = 0.0;              // largest magnitude over the band
    double m_binHz = 0.0;
    bool m_refineEvery = true;
};

// Whether a pitch found over the whole range is another note than a
// string's own reading (not within 60 c of it, nor of its second or third
// partial).
bool isAnotherNote(double soundingHz, double ownHz);

// The window the tuner searches around a string's reference, in Hz.
PitchRange stringWindow(float targetFreq);

// The range of every string of every tuning, three semitones either side.
PitchRange instrumentRange();

// The precise reading of one recorded block in the tuner's own terms: the
// samples as the cycle holds them (0..65535 about 32768), searched within
// the same window around targetFreq as FindFrequency searches. Nothing
// where the block has no pitch there, or where its pitch over the
// instrument's range is another note.
std::optional<double> PreciseFrequency(const float* samples, std::int32_t count, float targetFreq);

// The number (1..6) of the string of a tuning whose reference lies nearest
// in cents to freqHz.
std::int32_t nearestString(std::int32_t tuning, double freqHz);

// The string a recorded block sounds in a tuning, from a pitch estimate over
// the range of all six strings (three semitones beyond the lowest and the
// highest); nothing when the block has no pitch there.
std::optional<std::int32_t> StringOfBlock(const float* samples, std::int32_t count,
                                          std::int32_t tuning);

} // namespace korvelo
