// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"

#include "tools/shared/longoptions.h"

#include <cmath>
#include <charconv>
#include <sstream>
#include <string>
#include <vector>

namespace korvelo {

namespace {

using BadOption = PluckOptionError;

// The whole of text as a T; anything left over or out of T's range is refused.
template <typename T>
T parseNumber(const std::string& option, const std::string& text, const char* expected)
{
    // from_chars ignores the locale, so the decimal separator is a point everywhere. It accepts no
    // leading space or plus sign.
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Three ways to fail: nothing there, no number or one out of range (1e999), or characters left
    // over ("12x" stops at the x, so ptr is short of end).
    if (text.empty() || ec != std::errc() || ptr != end)
        throw BadOption(option + ": " + expected + ": '" + text + "'");
    return value;
}

// "inf" and "nan" parse successfully here, so finiteness has to be checked by whoever uses the
// value.
double parseDouble(const std::string& option, const std::string& text)
{
    return parseNumber<double>(option, text, "not a number");
}

// Only plain digits with an optional minus sign pass: "1e3" and "44100.0" both leave characters
// over and are refused.
int parseInt(const std::string& option, const std::string& text)
{
    return parseNumber<int>(option, text, "not a whole number");
}

// Splits at commas, so "82.41,110" gives two values. An empty item in the middle, as in "1,,2", is
// refused by parseDouble.
std::vector<double> parseList(const std::string& option, const std::string& text)
{
    std::vector<double> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        values.push_back(parseDouble(option, item));
    // getline yields no item after a final comma, so "1," would otherwise pass as a list of one.
    // The empty test comes first because back() on an empty string is undefined.
    if (values.empty() || text.back() == ',')
        throw BadOption(option + ": not a list of numbers: '" + text + "'");
    return values;
}

} // namespace

// The text is written by hand: when a limit in checkPluckParams or a file type in
// recordingFormatFor changes, it has to be changed here as well.
const char* const PluckUsage =
    "Usage: korvelo-pluck [OPTION]... FILE\n"
    "Writes a plucked-string recording of exactly known pitch to FILE\n"
    "(.wav or .flac: 16-bit PCM; .ogg: Vorbis).\n"
    "\n"
    "  --freq HZ[,HZ...]    fundamental of each pluck, used in turn, 10 Hz or above\n"
    "                       (default 82.41)\n"
    "  --rate N             frames per second (default 44100)\n"
    "  --channels N         channels, each the same signal (default 1)\n"
    "  --seconds S          length of one pluck (default 2)\n"
    "  --plucks N           number of plucks (default: one a frequency)\n"
    "  --gap S              silence between plucks (default 0.5)\n"
    "  --silence-before S   silence before the first pluck (default 0)\n"
    "  --amplitude A        peak of each pluck, 0 < A <= 1 (default 0.5)\n"
    "  --decay S            decay time constant of the fundamental (default 1)\n"
    "  --harmonics A[,A...] amplitudes of partials 1, 2, ... instead of a plucked\n"
    "                       string's (e.g. 0.1,1 for a second partial 20 dB above\n"
    "                       the first; 1 for a sine)\n"
    "  --inharmonicity B    a stiff string: partial k at k f0 sqrt(1 + B k^2), the first\n"
    "                       partial at --freq (0..0.01, default 0)\n"
    "  --snr DB             steady white noise over each pluck, DB below the pluck's\n"
    "                       mean power over its first half second (default: none)\n"
    "  --seed N             seed of the noise (default 1); the same seed, the same file\n"
    "  --clip C             clip at C times the peak (with the noise), then scale to\n"
    "                       --amplitude; 0 < C <= 1 (default 1: no clipping)\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "A recording holds at most 67108864 samples (frames times channels, over\n"
    "25 minutes of mono at 44100 Hz); a larger one is refused before anything\n"
    "is made.\n";

// Reads the options into a PluckParams, then checks the finished set and the file name. An option
// that is not given leaves its field at PluckParams' own initial value; one given twice keeps the
// last value, and a repeated list replaces the earlier one.
PluckCommand parsePluckCommand(int argc, char** argv)
{
    // The codes start at 1000 to stay clear of character values such as the '?' with which
    // getopt_long reports an error.
    enum { Freq = 1000, Rate, Channels, Seconds, Plucks, Gap, SilenceBefore, Amplitude, Decay,
           Harmonics, Inharmonicity, Snr, Seed, Clip, Help, Version };
    static const option options[] = {
        {"freq", required_argument, nullptr, Freq},
        {"rate", required_argument, nullptr, Rate},
        {"channels", required_argument, nullptr, Channels},
        {"seconds", required_argument, nullptr, Seconds},
        {"plucks", required_argument, nullptr, Plucks},
        {"gap", required_argument, nullptr, Gap},
        {"silence-before", required_argument, nullptr, SilenceBefore},
        {"amplitude", required_argument, nullptr, Amplitude},
        {"decay", required_argument, nullptr, Decay},
        {"harmonics", required_argument, nullptr, Harmonics},
        {"inharmonicity", required_argument, nullptr, Inharmonicity},
        {"snr", required_argument, nullptr, Snr},
        {"seed", required_argument, nullptr, Seed},
        {"clip", required_argument, nullptr, Clip},
        {"help", no_argument, nullptr, Help},
        {"version", no_argument, nullptr, Version},
        {nullptr, 0, nullptr, 0},
    };

    PluckCommand command;
    PluckParams& params = command.params;
    // The callback returns true to go on and false to stop. Values are only parsed here, apart
    // from --snr; ranges wait until all options are known.
    const int first = readLongOptions<BadOption>(argc, argv, options, [&](int c, const std::string& arg) {
        switch (c) {
        case Freq: params.freqs = parseList("--freq", arg); break;
        case Rate: params.rate = parseInt("--rate", arg); break;
        case Channels: params.channels = parseInt("--channels", arg); break;
        case Seconds: params.seconds = parseDouble("--seconds", arg); break;
        case Plucks: params.plucks = parseInt("--plucks", arg); break;
        case Gap: params.gap = parseDouble("--gap", arg); break;
        case SilenceBefore: params.silenceBefore = parseDouble("--silence-before", arg); break;
        case Amplitude: params.amplitude = parseDouble("--amplitude", arg); break;
        case Decay: params.decay = parseDouble("--decay", arg); break;
        case Harmonics: params.harmonics = parseList("--harmonics", arg); break;
        case Inharmonicity: params.inharmonicity = parseDouble("--inharmonicity", arg); break;
        case Snr:
            params.snrDb = parseDouble("--snr", arg);
            // Infinity must be stopped here: checkPluckParams lets it through, since an infinite
            // snrDb is how synthesizePluck is told to add no noise.
            if (!std::isfinite(params.snrDb))
                throw BadOption("--snr: not a finite number: '" + arg + "'");
            break;
        case Seed:
            // Parsed as unsigned, for which from_chars takes no minus sign, so "-1" is refused
            // instead of wrapping to a huge seed.
            params.seed = parseNumber<unsigned long long>("--seed", arg, "not a whole number 0 or above");
            break;
        case Clip: params.clip = parseDouble("--clip", arg); break;
        // Stopping here means that arguments after --help are not looked at, while a bad value
        // before it is still an error.
        case Help: command.help = true; return false;
        case Version: command.version = true; return false;
        }
        return true;
    });
    // The way out for --help and --version: path is still empty and params are unchecked, so the
    // caller must look at those two flags first.
    if (first < 0)
        return command;
    // first is the index of the first argument that is not an option, so the difference counts the
    // file names.
    if (argc - first != 1)
        throw BadOption("exactly one output FILE is needed (see --help)");
    try {
        // Run after the last option because some limits depend on others: with --rate 8000, --freq
        // 5000 fails against 0.45 x 8000 = 3600 whichever of the two came first.
        checkPluckParams(params);
        // The format itself is dropped; the call is made for its exception on an unknown
        // extension, so a bad name is refused before any synthesis.
        recordingFormatFor(argv[first]);
    } catch (const std::invalid_argument& e) {
        // Turned into the parser's own exception type, so callers have one type to expect for a
        // bad command line.
        throw BadOption(e.what());
    }
    command.path = argv[first];
    return command;
}

} // namespace korvelo
