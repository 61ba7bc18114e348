// SPDX-License-Identifier: GPL-3.0-or-later
// The sampled-instrument material of the accuracy table.
//
//   accuracy_material midi OUT.mid SHIFT PROGRAM:NOTE...
//     a MIDI file of the notes in turn (note i on at 0.5 + 4.5 i s for
//     3.5 s), each on its General MIDI program, SHIFT half notes up.
//   accuracy_material prepare RENDER.wav FOURTH.wav OUTDIR PROGRAM:NOTE...
//     from the 48 kHz renders of those files (the notes, and the same notes
//     a fourth up): for each note its truth, the first partial's frequency
//     over 0.5-3.0 s after the onset measured on the 48 kHz render with a
//     long Hann window, printed as "index truth_hz"; and OUTDIR/nI-COND.wav,
//     the note from 0.25 s before its onset at 4096 Hz, 16 bits, in each
//     condition (clean, pink20, pink10, pink5, hum, reverb, vibrato, fourth).
//   accuracy_material strum-midi DIR PROGRAM SEED
//     DIR/strum.mid: eight strums of the six open strings of the standard
//     tuning (seeded detunings, gaps, directions and strings left out),
//     then each string's notes of them alone.
//   accuracy_material strum-prepare DIR PROGRAM SEED
//     from its 48 kHz render DIR/strum.wav, each strum's recordings in five
//     conditions and each string's truth from its solo part (strumPrepare).
// Every random figure comes from a seed made of the note's index and the
// condition, so the same renders give the same files.

#include "tests/support/wavwrite.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double OutRate = 4096.0;
constexpr double FirstOnset = 0.5;
constexpr double NoteSpacing = 4.5;
constexpr double NoteSeconds = 3.5;
constexpr double Lead = 0.25;          // of each file before the onset
constexpr double FileSeconds = 4.0;    // lead, the note and its release
constexpr double TruthFrom = 0.5;
constexpr double TruthTo = 3.0;

struct NoteSpec {
    int program;
    int note;
};

std::vector<NoteSpec> parseNotes(char** begin, char** end)
{
    std::vector<NoteSpec> notes;
    for (char** a = begin; a != end; ++a) {
        NoteSpec n{};
        char tail = 0;
        if (std::sscanf(*a, "%d:%d%c", &n.program, &n.note, &tail) != 2 || n.program < 0 || n.program > 127
            || n.note < 0 || n.note > 127)
            throw std::runtime_error(std::string("not PROGRAM:NOTE: ") + *a);
        notes.push_back(n);
    }
    if (notes.empty())
        throw std::runtime_error("no notes given");
    return notes;
}

// --- MIDI -------------------------------------------------------------------

void variableLength(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    std::uint8_t bytes[5];
    int n = 0;
    bytes[n++] = v & 0x7f;
    while ((v >>= 7) != 0)
        bytes[n++] = static_cast<std::uint8_t>(0x80 | (v & 0x7f));
    while (n > 0)
        out.push_back(bytes[--n]);
}

void writeMidi(const std::string& path, int shift, const std::vector<NoteSpec>& notes)
{
    constexpr std::uint32_t TicksPerSecond = 960;  // 480 a quarter at 120 a minute
    std::vector<std::uint8_t> track;
    std::uint32_t now = 0;
    auto event = [&](std::uint32_t at, std::initializer_list<std::uint8_t> bytes) {
        variableLength(track, at - now);
        now = at;
        track.insert(track.end(), bytes);
    };
    event(0, {0xff, 0x51, 0x03, 0x07, 0xa1, 0x20});  // 500000 us a quarter
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const auto on = static_cast<std::uint32_t>((FirstOnset + NoteSpacing * static_cast<double>(i))
                                                   * TicksPerSecond);
        const auto off = on + static_cast<std::uint32_t>(NoteSeconds * TicksPerSecond);
        const auto key = static_cast<std::uint8_t>(std::clamp(notes[i].note + shift, 0, 127));
        event(on > 0 ? on - 1 : 0, {0xc0, static_cast<std::uint8_t>(notes[i].program)});
        event(on, {0x90, key, 100});
        event(off, {0x80, key, 64});
    }
    event(now + TicksPerSecond, {0xff, 0x2f, 0x00});
    std::vector<std::uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0,
                                   'M', 'T', 'r', 'k'};
    const auto size = static_cast<std::uint32_t>(track.size());
    for (int s = 24; s >= 0; s -= 8)
        file.push_back(static_cast<std::uint8_t>(size >> s));
    file.insert(file.end(), track.begin(), track.end());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// --- audio files ------------------------------------------------------------

struct Audio {
    double rate = 0.0;
    std::vector<double> samples;  // mono
};

Audio readMono(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    if (info.channels < 1 || info.frames <= 0 || info.frames > (std::int64_t{1} << 28)) {
        sf_close(file);
        throw std::runtime_error(path + ": no samples, or too many");
    }
    std::vector<double> frames(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_double(file, frames.data(), info.frames);
    sf_close(file);
    Audio audio;
    audio.rate = info.samplerate;
    audio.samples.resize(static_cast<std::size_t>(got));
    for (std::size_t i = 0; i < audio.samples.size(); ++i) {
        double sum = 0.0;
        for (int c = 0; c < info.channels; ++c)
            sum += frames[i * static_cast<std::size_t>(info.channels) + static_cast<std::size_t>(c)];
        audio.samples[i] = sum / info.channels;
    }
    return audio;
}

// Samples on the 16-bit scale, rounded and clipped as a recorder would.
void writeWav16(const std::string& path, const std::vector<double>& samples)
{
    std::vector<std::int16_t> pcm(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(std::lround(std::clamp(samples[i], -32768.0, 32767.0)));
    korvelo::test::writeSamples16(path, 4096, 1, pcm);
}

std::vector<double> segment(const Audio& audio, double from, double seconds)
{
    const auto first = static_cast<std::ptrdiff_t>(std::llround(from * audio.rate));
    const auto count = static_cast<std::size_t>(std::llround(seconds * audio.rate));
    std::vector<double> out(count, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::ptrdiff_t at = first + static_cast<std::ptrdiff_t>(i);
        if (at >= 0 && at < static_cast<std::ptrdiff_t>(audio.samples.size()))
            out[i] = audio.samples[static_cast<std::size_t>(at)];
    }
    return out;
}

std::vector<double> toOutRate(const std::vector<double>& in, double rate)
{
    std::vector<double> out(static_cast<std::size_t>(std::llround(static_cast<double>(in.size()) * OutRate / rate)));
    size_t done = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    const soxr_error_t error = soxr_oneshot(rate, OutRate, 1, in.data(), in.size(), nullptr, out.data(),
                                            out.size(), &done, &io, &quality, nullptr);
    if (error)
        throw std::runtime_error(std::string("resampling: ") + error);
    out.resize(done);
    return out;
}

// --- truth ------------------------------------------------------------------

// |X(f)| of samples already windowed.
double magnitudeAt(const std::vector<double>& x, double rate, double hz)
{
    const double w = 2.0 * Pi * hz / rate;
    // Goertzel's recurrence, in long double for 10^5 samples.
    long double s1 = 0.0L, s2 = 0.0L;
    const long double c = 2.0L * std::cos(static_cast<long double>(w));
    const std::size_t n = x.size();
    for (std::size_t i = 0; i < n; ++i) {
        const long double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const long double re = s1 - s2 * std::cos(static_cast<long double>(w));
    const long double im = s2 * std::sin(static_cast<long double>(w));
    return static_cast<double>(std::sqrt(re * re + im * im));
}

// The first partial: the highest peak within a semitone of the note's
// equal-tempered pitch, on a grid of a quarter of the window's resolution,
// then narrowed down by golden sections.
double truthOf(const Audio& render, double onset, int note)
{
    std::vector<double> x = segment(render, onset + TruthFrom, TruthTo - TruthFrom);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] *= 0.5 - 0.5 * std::cos(2.0 * Pi * (static_cast<double>(i) + 0.5) / static_cast<double>(x.size()));
    const double nominal = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    const double step = 0.25 * render.rate / static_cast<double>(x.size());
    double best = nominal;
    double bestMagnitude = -1.0;
    for (double f = nominal * std::pow(2.0, -100.0 / 1200.0); f <= nominal * std::pow(2.0, 100.0 / 1200.0);
         f += step) {
        const double m = magnitudeAt(x, render.rate, f);
        if (m > bestMagnitude) {
            bestMagnitude = m;
            best = f;
        }
    }
    double lo = best - step, hi = best + step;
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    double ma = magnitudeAt(x, render.rate, a), mb = magnitudeAt(x, render.rate, b);
    for (int i = 0; i < 40; ++i) {
        if (ma > mb) {
            hi = b;
            b = a;
            mb = ma;
            a = hi - g * (hi - lo);
            ma = magnitudeAt(x, render.rate, a);
        } else {
            lo = a;
            a = b;
            ma = mb;
            b = lo + g * (hi - lo);
            mb = magnitudeAt(x, render.rate, b);
        }
    }
    return 0.5 * (lo + hi);
}

// --- conditions -------------------------------------------------------------

double power(const std::vector<double>& x, std::size_t from, std::size_t count)
{
    double sum = 0.0;
    count = std::min(count, x.size() - std::min(from, x.size()));
    for (std::size_t i = from; i < from + count; ++i)
        sum += x[i] * x[i];
    return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

// Pink noise of unit RMS: white noise through a filter of -3 dB an octave
// (three poles and zeros spread over the band).
std::vector<double> pinkNoise(std::size_t count, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> white(0.0, 1.0);
    std::vector<double> out(count);
    double b0 = 0, b1 = 0, b2 = 0;
    for (std::size_t i = 0; i < count + 4096; ++i) {
        const double w = white(random);
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        const double v = b0 + b1 + b2 + w * 0.1848;
        if (i >= 4096)
            out[i - 4096] = v;  // past the filter's start
    }
    const double rms = std::sqrt(power(out, 0, out.size()));
    for (double& v : out)
        v /= rms;
    return out;
}

// Windowed-sinc reading of x at a fractional position.
double interpolate(const std::vector<double>& x, double position)
{
    constexpr int Half = 12;
    const auto centre = static_cast<std::ptrdiff_t>(std::floor(position));
    double sum = 0.0;
    for (std::ptrdiff_t k = centre - Half + 1; k <= centre + Half; ++k) {
        if (k < 0 || k >= static_cast<std::ptrdiff_t>(x.size()))
            continue;
        const double d = position - static_cast<double>(k);
        const double sinc = std::abs(d) < 1e-12 ? 1.0 : std::sin(Pi * d) / (Pi * d);
        const double window = 0.5 + 0.5 * std::cos(Pi * d / Half);
        sum += x[static_cast<std::size_t>(k)] * sinc * window;
    }
    return sum;
}

std::vector<double> condition(const std::string& kind, const std::vector<double>& note,
                              const std::vector<double>& fourth, std::uint32_t seed)
{
    const auto onset = static_cast<std::size_t>(Lead * OutRate);
    const double notePower = power(note, onset, static_cast<std::size_t>(OutRate));
    std::vector<double> out = note;
    auto addNoise = [&](double snrDb) {
        const auto noise = pinkNoise(out.size(), seed);
        const double rms = std::sqrt(notePower) * std::pow(10.0, -snrDb / 20.0);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] += rms * noise[i];
    };
    if (kind == "clean") {
    } else if (kind == "pink20") {
        addNoise(20.0);
    } else if (kind == "pink10") {
        addNoise(10.0);
    } else if (kind == "pink5") {
        addNoise(5.0);
    } else if (kind == "hum") {
        // Mains at 50 Hz with its harmonics, 20 dB below the note's first
        // second, throughout.
        const double amplitudes[] = {1.0, 0.7, 0.5, 0.35, 0.25, 0.15};
        double sum = 0.0;
        for (const double a : amplitudes)
            sum += 0.5 * a * a;
        const double scale = std::sqrt(notePower * 0.01 / sum);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = static_cast<double>(i) / OutRate;
            for (int k = 1; k <= 6; ++k)
                out[i] += scale * amplitudes[k - 1] * std::sin(2.0 * Pi * 50.0 * k * t + 0.7 * k);
        }
    } else if (kind == "reverb") {
        // A room of 1 s (60 dB) of seeded diffuse echoes, as loud as half
        // the direct sound, the first after 20 ms.
        std::mt19937 random(seed);
        std::normal_distribution<double> white(0.0, 1.0);
        const auto length = static_cast<std::size_t>(OutRate);
        const auto gap = static_cast<std::size_t>(0.02 * OutRate);
        std::vector<double> response(length, 0.0);
        double energy = 0.0;
        for (std::size_t i = gap; i < length; ++i) {
            response[i] = white(random) * std::pow(10.0, -3.0 * static_cast<double>(i) / OutRate);
            energy += response[i] * response[i];
        }
        for (double& r : response)
            r *= std::sqrt(0.5 / energy);
        for (std::size_t i = 0; i < out.size(); ++i) {
            double wet = 0.0;
            const std::size_t taps = std::min(length, i + 1);
            for (std::size_t j = gap; j < taps; ++j)
                wet += response[j] * note[i - j];
            out[i] += wet;
        }
    } else if (kind == "vibrato") {
        // +-15 c at 5.5 Hz from the onset on, about the note's own pitch.
        double position = 0.0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = (static_cast<double>(i) - static_cast<double>(onset)) / OutRate;
            out[i] = interpolate(note, position);
            const double ratio = t < 0.0 ? 1.0 : std::pow(2.0, 15.0 * std::sin(2.0 * Pi * 5.5 * t) / 1200.0);
            position += ratio;
        }
    } else if (kind == "fourth") {
        // Another string a fourth up, 6 dB below the note.
        const double fourthPower = power(fourth, onset, static_cast<std::size_t>(OutRate));
        const double scale = fourthPower > 0.0 ? std::sqrt(notePower / fourthPower) * 0.5 : 0.0;
        for (std::size_t i = 0; i < out.size() && i < fourth.size(); ++i)
            out[i] += scale * fourth[i];
    } else {
        throw std::runtime_error("no condition " + kind);
    }
    return out;
}

int prepare(const std::string& renderPath, const std::string& fourthPath, const std::string& outDir,
            const std::vector<NoteSpec>& notes)
{
    const Audio render = readMono(renderPath);
    const Audio fourthRender = readMono(fourthPath);
    static const char* const Conditions[] = {"clean", "pink20", "pink10", "pink5",
                                             "hum",   "reverb", "vibrato", "fourth"};
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const double onset = FirstOnset + NoteSpacing * static_cast<double>(i);
        const double truth = truthOf(render, onset, notes[i].note);
        const auto note = toOutRate(segment(render, onset - Lead, FileSeconds), render.rate);
        const auto fourth = toOutRate(segment(fourthRender, onset - Lead, FileSeconds), fourthRender.rate);
        // The clean note's peak at 12000 of the 16-bit range; the same
        // scale for every condition.
        double peak = 0.0;
        for (const double v : note)
            peak = std::max(peak, std::abs(v));
        if (!(peak > 0.0))
            throw std::runtime_error("note " + std::to_string(i) + " is silent in " + renderPath);
        for (std::size_t c = 0; c < std::size(Conditions); ++c) {
            auto samples = condition(Conditions[c], note, fourth, static_cast<std::uint32_t>(1000 * i + c + 1));
            for (double& v : samples)
                v *= 12000.0 / peak;
            writeWav16(outDir + "/n" + std::to_string(i) + "-" + Conditions[c] + ".wav", samples);
        }
        std::printf("%zu %.6f\n", i, truth);
    }
    return 0;
}

// --- strums ------------------------------------------------------------------

constexpr int StrumCount = 8;
constexpr int StrumStrings = 6;
constexpr int StrumNotes[StrumStrings] = {40, 45, 50, 55, 59, 64};  // E2 A2 D3 G3 B3 E4

struct StrumPlan {
    double detune[StrumStrings];  // cents, by the pitch bend of the string's channel
    double offset[StrumStrings];  // s after the strum's start
    bool sounds[StrumStrings];
};

// Seeded: each string detuned within +-30 c, struck 0-25 ms after the one
// before, down (low to high) on even strums and up on odd ones; the second
// of every four strums leaves one string out, the fourth two.
std::vector<StrumPlan> strumPlans(std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> detune(-30.0, 30.0);
    std::uniform_real_distribution<double> gap(0.0, 0.025);
    std::uniform_int_distribution<int> string(0, StrumStrings - 1);
    std::vector<StrumPlan> plans(StrumCount);
    for (int i = 0; i < StrumCount; ++i) {
        StrumPlan& p = plans[static_cast<std::size_t>(i)];
        for (int s = 0; s < StrumStrings; ++s) {
            p.detune[s] = detune(random);
            p.sounds[s] = true;
        }
        double at = 0.0;
        for (int n = 0; n < StrumStrings; ++n) {
            const int s = i % 2 == 0 ? n : StrumStrings - 1 - n;
            p.offset[s] = at;
            at += gap(random);
        }
        const int leftOut = i % 4 == 1 ? 1 : i % 4 == 3 ? 2 : 0;
        for (int n = 0; n < leftOut;) {
            const int s = string(random);
            if (p.sounds[s]) {
                p.sounds[s] = false;
                ++n;
            }
        }
    }
    return plans;
}

// The strums, then (one part after another, StrumPart apart, so a sound
// font is loaded once for all) each string's notes of them alone; each
// string on a channel of its own (0-5) bent to its detuning (a bend range
// of two half notes), on program.
constexpr double StrumPart = NoteSpacing * StrumCount + 2.0;

void writeStrumMidi(const std::string& path, int program, const std::vector<StrumPlan>& plans)
{
    constexpr double TicksPerSecond = 960.0;
    struct Event {
        std::uint32_t at;
        int order;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Event> events;
    for (int c = 0; c < StrumStrings; ++c)
        events.push_back({0, 0, {static_cast<std::uint8_t>(0xc0 | c), static_cast<std::uint8_t>(program)}});
    for (int part = 0; part <= StrumStrings; ++part) {
    const int only = part - 1;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const double start = StrumPart * part + FirstOnset + NoteSpacing * static_cast<double>(i);
        for (int s = 0; s < StrumStrings; ++s) {
            if (!plans[i].sounds[s] || (only >= 0 && s != only))
                continue;
            const auto c = static_cast<std::uint8_t>(s);
            const auto on = static_cast<std::uint32_t>(std::lround((start + plans[i].offset[s]) * TicksPerSecond));
            const auto off = static_cast<std::uint32_t>(std::lround((start + NoteSeconds) * TicksPerSecond));
            const int bend = std::clamp(8192 + static_cast<int>(std::lround(plans[i].detune[s] / 200.0 * 8192.0)), 0, 16383);
            events.push_back({on - 10, 1, {static_cast<std::uint8_t>(0xe0 | c), static_cast<std::uint8_t>(bend & 0x7f),
                                           static_cast<std::uint8_t>(bend >> 7)}});
            events.push_back({on, 2, {static_cast<std::uint8_t>(0x90 | c), static_cast<std::uint8_t>(StrumNotes[s]), 100}});
            events.push_back({off, 3, {static_cast<std::uint8_t>(0x80 | c), static_cast<std::uint8_t>(StrumNotes[s]), 64}});
        }
    }
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.at != b.at ? a.at < b.at : a.order < b.order; });
    std::vector<std::uint8_t> track;
    std::uint32_t now = 0;
    auto event = [&](std::uint32_t at, const std::vector<std::uint8_t>& bytes) {
        variableLength(track, at - now);
        now = at;
        track.insert(track.end(), bytes.begin(), bytes.end());
    };
    event(0, {0xff, 0x51, 0x03, 0x07, 0xa1, 0x20});
    for (const Event& e : events)
        event(e.at, e.bytes);
    event(now + static_cast<std::uint32_t>(TicksPerSecond), {0xff, 0x2f, 0x00});
    std::vector<std::uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0,
                                   'M', 'T', 'r', 'k'};
    const auto size = static_cast<std::uint32_t>(track.size());
    for (int b = 24; b >= 0; b -= 8)
        file.push_back(static_cast<std::uint8_t>(size >> b));
    file.insert(file.end(), track.begin(), track.end());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

int strumMidi(const std::string& dir, int program, std::uint32_t seed)
{
    writeStrumMidi(dir + "/strum.mid", program, strumPlans(seed));
    return 0;
}

// From the render of strum.mid: DIR/sI-COND.wav, strum I
// from 0.25 s before its start at 4096 Hz in each condition; and for each
// string of each strum a line "I STRING SOUNDS TRUTH_HZ ONSET_S", the truth
// measured on the string's solo part as the sampled notes' is, the onset
// in the file's time.
int strumPrepare(const std::string& dir, int program, std::uint32_t seed)
{
    (void)program;
    const auto plans = strumPlans(seed);
    const Audio render = readMono(dir + "/strum.wav");
    static const char* const Conditions[] = {"clean", "pink20", "pink10", "hum", "reverb"};
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const double start = FirstOnset + NoteSpacing * static_cast<double>(i);
        const auto strum = toOutRate(segment(render, start - Lead, FileSeconds), render.rate);
        double peak = 0.0;
        for (const double v : strum)
            peak = std::max(peak, std::abs(v));
        if (!(peak > 0.0))
            throw std::runtime_error("strum " + std::to_string(i) + " is silent");
        for (std::size_t c = 0; c < std::size(Conditions); ++c) {
            auto samples = condition(Conditions[c], strum, {}, static_cast<std::uint32_t>(5000 + 100 * i + c));
            for (double& v : samples)
                v *= 12000.0 / peak;
            writeWav16(dir + "/s" + std::to_string(i) + "-" + Conditions[c] + ".wav", samples);
        }
        for (int s = 0; s < StrumStrings; ++s) {
            const double onset = start + plans[i].offset[s];
            const double truth
                = plans[i].sounds[s] ? truthOf(render, StrumPart * (s + 1) + onset, StrumNotes[s]) : 0.0;
            std::printf("%zu %d %d %.6f %.6f\n", i, s + 1, plans[i].sounds[s] ? 1 : 0, truth,
                        Lead + plans[i].offset[s]);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "midi" && argc >= 5) {
            writeMidi(argv[2], std::stoi(argv[3]), parseNotes(argv + 4, argv + argc));
            return 0;
        }
        if (command == "strum-midi" && argc == 5)
            return strumMidi(argv[2], std::stoi(argv[3]), static_cast<std::uint32_t>(std::stoul(argv[4])));
        if (command == "strum-prepare" && argc == 5)
            return strumPrepare(argv[2], std::stoi(argv[3]), static_cast<std::uint32_t>(std::stoul(argv[4])));
        if (command == "prepare" && argc >= 6)
            return prepare(argv[2], argv[3], argv[4], parseNotes(argv + 5, argv + argc));
        std::fprintf(stderr, "usage: accuracy_material midi OUT.mid SHIFT PROGRAM:NOTE...\n"
                             "       accuracy_material prepare RENDER.wav FOURTH.wav OUTDIR PROGRAM:NOTE...\n"
                             "       accuracy_material strum-midi DIR PROGRAM SEED\n"
                             "       accuracy_material strum-prepare DIR PROGRAM SEED\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "accuracy_material: %s\n", e.what());
        return 1;
    }
}
