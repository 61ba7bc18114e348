// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pitch analysis: an unscaled 8192-point radix-2 transform of one block,
// the peak search around the selected string's reference and a centroid
// over the 21 bins around the peak, and the level of a block.
//
// The arithmetic is reproduced exactly: every expression is evaluated in
// Extended and rounded to single only where it is stored into a single.

#include "core/classic/numbers.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace korvelo {

inline constexpr std::int32_t SampleRate = 4096;
inline constexpr std::int32_t FFTSize = 8192;
// The two block lengths of the capture cycle: a listening block, and the
// recorded block that is analysed.
inline constexpr std::int32_t ListenBlock = 128;
inline constexpr std::int32_t RecordBlock = 2048;

// An 8192-entry single array with indices 0..8191.
using SampleArray = RangeArray<float, 0, FFTSize - 1>;

// The pitch analysis with its state: the capture cycle owns one. Its three
// arrays take 96 KiB, so it is made only on the heap (create), never on a
// stack.
class FFTUnit {
public:
    static std::unique_ptr<FFTUnit> create();
    FFTUnit(const FFTUnit&) = delete;
    FFTUnit& operator=(const FFTUnit&) = delete;

    // The state, in declaration order. All start at zero.
    float MeasuredFreq = 0.0f;       // the last estimate, Hz
    float TargetFreq = 0.0f;         // reference of the selected string, Hz
    std::int32_t BitRevOut = 0;      // result of BitReverse
    std::int32_t BitRevIn = 0;       // argument of BitReverse, used up by it
    std::int32_t BlockLength = 0;    // samples of the block requested next (128 or 2048)
    std::int32_t Threshold = 0;      // recognition level
    // The recognition level start-up sets, below the slider's start position.
    static constexpr std::int32_t StartThreshold = 400;
    SampleArray Re;
    SampleArray Im;
    SampleArray Spectrum;            // |X[k]| for k = 1..4095; the rest stays 0

    // Starts from 1 and doubles it n times; n <= 0 gives 1.
    static std::int32_t Pow2(std::int32_t n);

    // Reverses the 13-bit pattern of BitRevIn (0..8191) into BitRevOut and
    // leaves BitRevIn at 0.
    void BitReverse();

    // sqrt(Re[b]^2 + Im[b]^2) with b the bit reversal of k, rounded to single.
    float Magnitude(std::int32_t k);

    // The transform of Re + i*Im in place (output in bit-reversed order),
    // then Spectrum[1..4095].
    void FFT();

    // The frequency in Hz of the centroid around the strongest bin within
    // three semitone steps of TargetFreq, held as a 6-byte real. No value
    // when every weight around the peak is zero (0/0: an exactly constant
    // block).
    std::optional<Extended> FindFrequency() const;

    // The window of the peak search in bins, lo..hi, for a reference in Hz.
    struct SearchWindow {
        std::int32_t lo;
        std::int32_t hi;
    };
    static SearchWindow searchWindow(float targetFreq);

    // The mean absolute deviation from 32768 of buffer[80..count-1],
    // truncated. count <= 80 has no samples to average and raises MathError.
    static std::int32_t SignalLevel(const SampleArray& buffer, std::int32_t count);

private:
    FFTUnit() = default;
};

} // namespace korvelo
