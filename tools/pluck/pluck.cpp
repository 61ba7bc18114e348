// SPDX-License-Identifier: GPL-3.0-or-later
#include "pluck.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace korvelo {

namespace {

constexpr double AttackSeconds = 0.002;  // a click-free start
constexpr double ReleaseSeconds = 0.005; // a click-free end
// At 44100 Hz the limit is 19845 Hz. checkPluckParams holds --freq below the same fraction, so
// partial 1 is not cut off; change both together.
constexpr double HighestHarmonicHz = 0.45; // of the rate: stay clear of Nyquist

// Rounds to the nearest frame, just as pluckSampleCount does; if the two differed, the size check
// would no longer match what is made. seconds must not be negative, or the cast would give a huge
// count.
std::size_t framesFor(double seconds, int rate)
{
    return static_cast<std::size_t>(std::llround(seconds * rate));
}

// A dot counts only after the last slash: "takes.d/pluck" has no extension, while "a/Pluck.WAV"
// gives "wav".
std::string lowerExtension(const std::string& path)
{
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Scales to the given peak; silence stays silent.
void normalise(std::vector<double>& x, double peakWanted)
{
    double peak = 0.0;
    for (const double v : x)
        peak = std::max(peak, std::abs(v));
    // Without this test an all-zero signal would divide by zero.
    if (peak > 0.0) {
        const double scale = peakWanted / peak;
        for (double& v : x)
            v *= scale;
    }
}

} // namespace

// Throws invalid_argument at the first value out of range. The parser calls it to refuse a command
// early, and synthesizeRecording calls it again for parameters that came another way. The size
// check is last because it needs finite, bounded values to work with.
void checkPluckParams(const PluckParams& params)
{
    auto require = [](bool ok, const char* what) {
        if (!ok)
            throw std::invalid_argument(what);
    };
    require(!params.freqs.empty(), "--freq: at least one frequency is needed");
    require(params.rate >= 1000 && params.rate <= 384000, "--rate: must be 1000..384000");
    for (const double f : params.freqs)
        require(std::isfinite(f) && f >= MinPluckHz && f < 0.45 * params.rate,
                "--freq: each frequency must be at least 10 Hz and below 0.45 x the rate");
    require(params.channels >= 1 && params.channels <= 8, "--channels: must be 1..8");
    require(std::isfinite(params.seconds) && params.seconds > 0.0 && params.seconds <= 600.0,
            "--seconds: must be above 0 and at most 600");
    require(params.plucks >= 0 && params.plucks <= 1000, "--plucks: must be 0..1000");
    require(std::isfinite(params.gap) && params.gap >= 0.0 && params.gap <= 600.0,
            "--gap: must be 0..600");
    require(std::isfinite(params.silenceBefore) && params.silenceBefore >= 0.0
                && params.silenceBefore <= 600.0,
            "--silence-before: must be 0..600");
    require(std::isfinite(params.amplitude) && params.amplitude > 0.0 && params.amplitude <= 1.0,
            "--amplitude: must be above 0 and at most 1");
    require(std::isfinite(params.decay) && params.decay > 0.0, "--decay: must be a finite number of seconds above 0");
    require(params.pluckPosition > 0.0 && params.pluckPosition < 1.0,
            "pluck position must lie strictly inside the string");
    // An empty list stands for the plucked string's own weights, so it counts as sounding; a given
    // list must have an amplitude above 0, or the recording would be silent.
    bool sounds = params.harmonics.empty();
    for (const double a : params.harmonics) {
        require(std::isfinite(a) && a >= 0.0, "--harmonics: each amplitude must be 0 or above");
        sounds = sounds || a > 0.0;
    }
    require(sounds, "--harmonics: at least one amplitude must be above 0");
    require(params.harmonics.size() <= 1000, "--harmonics: at most 1000 amplitudes");
    require(std::isfinite(params.inharmonicity) && params.inharmonicity >= 0.0
                && params.inharmonicity <= 0.01,
            "--inharmonicity: must be 0..0.01");
    // Infinity passes on purpose: it stands for no noise.
    require(!std::isnan(params.snrDb) && params.snrDb > -40.0,
            "--snr: must be a number of dB above -40");
    require(std::isfinite(params.clip) && params.clip > 0.0 && params.clip <= 1.0,
            "--clip: must be above 0 and at most 1");
    // Counted in double because the single limits still allow about 1.8e12 samples together (1000
    // plucks and gaps of 600 s, 384000 Hz, 8 channels), far more than an int holds.
    const double samples = pluckSampleCount(params);
    if (samples > MaxPluckSamples) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "the recording would hold %.0f samples (%.0f MiB while it is made); "
                      "at most %.0f are made (--seconds, --plucks, --gap, --silence-before, "
                      "--rate, --channels)",
                      samples, samples * sizeof(double) / 1048576.0, MaxPluckSamples);
        throw std::invalid_argument(text);
    }
}

// Must give the number of samples synthesizeRecording makes, without allocating anything. Three
// plucks of 2 s with 0.5 s gaps at 44100 Hz mono: 3 x 88200 + 2 x 22050 = 308700.
double pluckSampleCount(const PluckParams& params)
{
    const double plucks = params.plucks > 0 ? params.plucks : static_cast<double>(params.freqs.size());
    const auto frames = [&](double seconds) { return std::round(seconds * params.rate); };
    const double all = frames(params.silenceBefore) + plucks * frames(params.seconds)
                       + std::max(0.0, plucks - 1.0) * frames(params.gap);
    return all * params.channels;
}

double partialFrequency(const PluckParams& params, double freq, int k)
{
    const double b = params.inharmonicity;
    // Dividing by 1 + B keeps partial 1 exactly at freq. With B = 0.01 and freq = 100, partial 2
    // lies at 200 x sqrt(1.04 / 1.01), about 202.95 Hz instead of 200.
    return k * freq * std::sqrt((1.0 + b * k * k) / (1.0 + b));
}

// SplitMix64: a fully specified generator, so a seed gives the same noise
// with any standard library.
NoiseSource::NoiseSource(unsigned long long seed) : m_state(seed) {}

// Normally distributed values with mean 0 and variance 1. Box-Muller makes two from two uniform
// numbers, so every second call returns the stored one.
double NoiseSource::next()
{
    if (m_hasSpare) {
        m_hasSpare = false;
        return m_spare;
    }
    // Relies on unsigned arithmetic wrapping modulo 2^64.
    const auto uniform = [this] {
        m_state += 0x9E3779B97F4A7C15ull;
        unsigned long long z = m_state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // 53 bits in (0, 1]: never 0, so the logarithm is finite.
        return (static_cast<double>(z >> 11) + 1.0) * 0x1.0p-53;
    };
    // Box-Muller.
    const double radius = std::sqrt(-2.0 * std::log(uniform()));
    // Drawn in a statement of its own, after the radius: inside one expression the compiler could
    // choose the order of the two draws, and a seed would no longer fix the noise.
    const double angle = 2.0 * std::numbers::pi * uniform();
    m_spare = radius * std::sin(angle);
    m_hasSpare = true;
    return radius * std::cos(angle);
}

// Sums decaying sine partials, fades both ends, scales to a peak of 1, then adds noise, clips and
// scales to the wanted amplitude. index only selects the stretch of noise; without noise, equal
// frequencies give equal plucks.
std::vector<double> synthesizePluck(const PluckParams& params, double freq, int index)
{
    const std::size_t length = framesFor(params.seconds, params.rate);
    std::vector<double> out(length, 0.0);
    const double rate = params.rate;
    // For a plucked string, as many partials as fit below the limit: freq 82.41 at 44100 Hz gives
    // 240. Even 10 Hz at 384000 Hz gives about 17280, whose square still fits the int product k *
    // k below.
    const int harmonics = params.harmonics.empty()
                              ? std::max(1, static_cast<int>(HighestHarmonicHz * rate / freq))
                              : static_cast<int>(params.harmonics.size());
    const double p = params.pluckPosition;

    for (int k = 1; k <= harmonics; ++k) {
        const double partialHz = partialFrequency(params, freq, k);
        // Stiffness pushes partials above k x freq, so the count can be too high, and a
        // --harmonics list may run past the limit as well. Frequencies rise with k, so everything
        // after this one is out too.
        if (partialHz >= HighestHarmonicHz * rate)
            break;
        // An ideal string plucked at p: amplitude sin(pi k p) / k^2; higher
        // harmonics die away faster, as on a real string.
        const double weight = params.harmonics.empty()
                                  ? std::sin(std::numbers::pi * k * p)
                                        / (k * k * std::sin(std::numbers::pi * p))
                                  : params.harmonics[static_cast<std::size_t>(k - 1)];
        // Drops string partials more than 80 dB below the first, such as those with a node at the
        // plucking point (k = 4 for p = 0.25). From a given list only exact zeros are skipped, so
        // a tiny amplitude that was asked for still sounds.
        if (params.harmonics.empty() ? std::abs(weight) < 1e-4 : weight == 0.0)
            continue;
        // Partial 1 decays with the time constant --decay; partial 6 has 1 + 0.6 x 5 = 4, a
        // quarter of it.
        const double tau = params.decay / (1.0 + 0.6 * (k - 1));
        const double cyclesPerFrame = partialHz / rate;
        for (std::size_t n = 0; n < length; ++n) {
            // The whole cycles are dropped before the multiplication by 2 pi
            // so the phase stays exact however long the pluck.
            const double cycles = cyclesPerFrame * static_cast<double>(n);
            const double phase = 2.0 * std::numbers::pi * (cycles - std::floor(cycles));
            out[n] += weight * std::exp(-static_cast<double>(n) / (tau * rate)) * std::sin(phase);
        }
    }

    // At least one frame each, so the divisions below have no zero divisor.
    const auto attack = std::max<std::size_t>(1, framesFor(AttackSeconds, params.rate));
    const auto release = std::max<std::size_t>(1, framesFor(ReleaseSeconds, params.rate));
    const auto attackFrames = static_cast<double>(attack);
    const auto releaseFrames = static_cast<double>(release);
    // Half-cosine fades: the first sample is exactly 0 and the last nearly so. In a pluck shorter
    // than both fades together they overlap and their gains multiply.
    for (std::size_t n = 0; n < length; ++n) {
        double gain = 1.0;
        if (n < attack)
            gain *= 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(n) / attackFrames);
        if (length - n <= release)
            gain *= 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(length - n) / releaseFrames);
        out[n] *= gain;
    }

    normalise(out, 1.0);
    // A very short --seconds can round to no frames at all (0.00001 s at 44100 Hz); the mean power
    // would then divide by zero.
    if (std::isfinite(params.snrDb) && length > 0) {
        // A pluck shorter than half a second is measured over its whole length.
        const std::size_t head = std::min(length, std::max<std::size_t>(1, framesFor(0.5, params.rate)));
        double power = 0.0;
        for (std::size_t n = 0; n < head; ++n)
            power += out[n] * out[n];
        power /= static_cast<double>(head);
        // The root turns noise power into a standard deviation: a mean power of 0.04 at 20 dB
        // gives noise power 0.0004, so sigma is 0.02.
        const double sigma = std::sqrt(power * std::pow(10.0, -params.snrDb / 10.0));
        // Each pluck its own stretch of noise, whatever the others are.
        NoiseSource noise(params.seed + 0x100000000ull * static_cast<unsigned long long>(index));
        for (double& v : out)
            v += sigma * noise.next();
    }
    if (params.clip < 1.0) {
        for (double& v : out)
            v = std::clamp(v, -params.clip, params.clip);
    }
    // Last, so the peak equals --amplitude whatever noise and clipping did to it. Signal and noise
    // are scaled alike, which keeps their ratio.
    normalise(out, params.amplitude);
    return out;
}

// Lays out silence, then the plucks with gaps between them, as interleaved samples: one value per
// channel for each frame. The check comes first because the buffer sizes below are computed from
// unsigned casts.
std::vector<double> synthesizeRecording(const PluckParams& params)
{
    checkPluckParams(params);
    // The same rule as in pluckSampleCount: 0 plucks means one for each frequency.
    const int plucks = params.plucks > 0 ? params.plucks : static_cast<int>(params.freqs.size());
    const auto channels = static_cast<std::size_t>(params.channels);
    std::vector<double> frames(framesFor(params.silenceBefore, params.rate) * channels, 0.0);
    const std::size_t gapSamples = framesFor(params.gap, params.rate) * channels;

    for (int i = 0; i < plucks; ++i) {
        // Gaps come only between plucks, none after the last, as pluckSampleCount assumes.
        if (i > 0)
            frames.insert(frames.end(), gapSamples, 0.0);
        // Frequencies are taken in turn: two of them and five plucks give 1, 2, 1, 2, 1.
        const auto pluck = synthesizePluck(params, params.freqs[i % params.freqs.size()], i);
        for (const double v : pluck)
            frames.insert(frames.end(), channels, v);
    }
    return frames;
}

int recordingFormatFor(const std::string& path)
{
    const std::string ext = lowerExtension(path);
    if (ext == "wav")
        return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    if (ext == "flac")
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    if (ext == "ogg")
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    throw std::invalid_argument(path + ": unknown file type (use .wav, .flac or .ogg)");
}

void writeRecording(const std::string& path, const PluckParams& params,
                    const std::vector<double>& frames)
{
    // Worked out before sf_open, so an unknown extension throws without creating a file.
    const int format = recordingFormatFor(path);
    SF_INFO info{};
    info.samplerate = params.rate;
    info.channels = params.channels;
    info.format = format;
    if (!sf_format_check(&info))
        throw std::runtime_error(path + ": this format cannot hold " + std::to_string(params.rate)
                                 + " Hz, " + std::to_string(params.channels) + " channels");
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // There is no handle after a failed open; passing null asks libsndfile for the error of that
    // open.
    if (!file)
        throw std::runtime_error(path + ": cannot write (" + sf_strerror(nullptr) + ")");
    // Values of exactly 1.0 must not wrap round on conversion to integers.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // sf_writef_double counts frames, not samples: six samples in two channels are three frames.
    const auto count = static_cast<sf_count_t>(frames.size() / params.channels);
    const sf_count_t written = sf_writef_double(file, frames.data(), count);
    // Copied before sf_close, after which the handle can no longer be asked.
    const std::string error = sf_strerror(file);
    const int closed = sf_close(file);
    // Tested only once the file is closed, so the handle is released on failure too, and an error
    // while the last data is written out also counts.
    if (written != count || closed != 0)
        throw std::runtime_error(path + ": write failed (" + error + ")");
}

} // namespace korvelo
