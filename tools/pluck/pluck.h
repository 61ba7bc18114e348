// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A plucked string of exactly known pitch: a sum of partials, each decaying
// on its own, shaped as an ideal string plucked at one point or weighted as
// asked. The partials are whole multiples of the fundamental, or stretched
// as a stiff string's are; either way the first partial is exactly the given
// frequency, with no detuning from a delay line's rounding. Noise at a given
// signal-to-noise ratio and clipping make the harder cases a tuner meets.

#include <limits>
#include <string>
#include <vector>

namespace korvelo {

struct PluckParams {
    std::vector<double> freqs{82.41};  // Hz, one a pluck, used in turn
    int rate = 44100;                  // frames per second
    int channels = 1;                  // the same signal in every channel
    double seconds = 2.0;              // length of one pluck
    int plucks = 0;                    // 0: one pluck a frequency
    double gap = 0.5;                  // silence between plucks, seconds
    double silenceBefore = 0.0;        // silence before the first pluck, seconds
    double amplitude = 0.5;            // peak of each pluck, full scale 1.0
    double decay = 1.0;                // time constant of the fundamental, seconds
    double pluckPosition = 0.13;       // fraction of the string length
    // Amplitudes of partials 1, 2, ... (only these sound); empty: the shape
    // of a string plucked at pluckPosition.
    std::vector<double> harmonics;
    // B of a stiff string: partial k at k f0 sqrt(1 + B k^2), f0 chosen so
    // that partial 1 is the asked frequency. 0: exactly harmonic.
    double inharmonicity = 0.0;
    // Steady white noise over each pluck, this many dB below the pluck's
    // mean power over its first half second; none when not finite.
    double snrDb = std::numeric_limits<double>::infinity();
    unsigned long long seed = 1;       // of the noise
    // Clipped at this fraction of the pluck's peak (with the noise), then
    // scaled to the amplitude; 1: no clipping.
    double clip = 1.0;
};

// The lowest frequency a pluck may have: below it the count of partials up
// to the highest one made grows without bound.
inline constexpr double MinPluckHz = 10.0;
// The most samples (frames times channels) a recording may hold: 2^26, over
// 25 minutes of mono at 44.1 kHz. It is made in memory as doubles, 512 MiB.
inline constexpr double MaxPluckSamples = 67108864.0;

// The samples the recording of params holds, worked out in floating point
// so that no count of frames can overflow. Only meaningful for parameters
// whose durations are finite.
double pluckSampleCount(const PluckParams& params);

// Throws std::invalid_argument naming the field for a value out of range,
// and naming the size for a recording above MaxPluckSamples.
void checkPluckParams(const PluckParams& params);

// One pluck at one frequency, mono, params.seconds long, peak params.amplitude.
// index numbers the plucks of a recording, so each has noise of its own.
std::vector<double> synthesizePluck(const PluckParams& params, double freq, int index = 0);

// The frequency of partial k (1, 2, ...) of a pluck whose first partial is freq.
double partialFrequency(const PluckParams& params, double freq, int k);

// Standard normal deviates from a seed, the same on every platform.
class NoiseSource {
public:
    explicit NoiseSource(unsigned long long seed);
    double next();

private:
    unsigned long long m_state;
    double m_spare = 0.0;
    bool m_hasSpare = false;
};

// The whole recording, interleaved frames of params.channels samples.
std::vector<double> synthesizeRecording(const PluckParams& params);

// The libsndfile format for a file name (.wav, .flac, .ogg, any case);
// throws std::invalid_argument naming the file for any other name.
int recordingFormatFor(const std::string& path);

// Writes the recording; the format follows the file name (.wav, .flac, .ogg),
// 16-bit PCM where the format has it. Throws std::runtime_error naming the file.
void writeRecording(const std::string& path, const PluckParams& params,
                    const std::vector<double>& frames);

} // namespace korvelo
