#pragma once
// A plucked string of exactly known pitch: a sum of harmonics at whole
// multiples of the fundamental, each decaying on its own, shaped as an ideal
// string plucked at one point. Being exactly harmonic, the fundamental is the
// given frequency with no detuning from a delay line's rounding.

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
};

// Throws std::invalid_argument naming the field for a value out of range.
void checkPluckParams(const PluckParams& params);

// One pluck at one frequency, mono, params.seconds long, peak params.amplitude.
std::vector<double> synthesizePluck(const PluckParams& params, double freq);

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
