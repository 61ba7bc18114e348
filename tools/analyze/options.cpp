// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"

#include "core/classic/tunings.h"
#include "core/stage/stagenotes.h"
#include "owntunings.h"
#include "tools/shared/longoptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <span>

namespace korvelo {

// Turns the command line into an AnalyzeOptions or throws an OptionError that says what was wrong.
// Options are first collected in whatever order they come, and the words for tuning, string, mode
// and reference stay plain text, because what they mean depends on whether --stage or --instrument
// is also given. That text is then read against the stage view's instruments, its kept own tunings
// or the classic catalogue. Which words were given is held as a set of bits, and three tables of
// rules are run over it between those readings, so a value read in one step can be relied on in
// the next.
const char* const AnalyzeUsage =
    "Usage: korvelo-analyze [OPTION]... FILE...\n"
    "  or:  korvelo-analyze --live [--seconds S] [--device NAME | --input FILE] [OPTION]...\n"
#ifdef _WIN32
    // The Windows build reads recordings with a reader of its own.
    "Runs the tuner's capture cycle over recordings (PCM WAV of 8 or 16 bits at 4096 Hz;\n"
    "several channels are averaged) and prints one reading per analysed 2048-sample block.\n"
#else
    "Runs the tuner's capture cycle over recordings (any file libsndfile reads; several\n"
    "channels are averaged, any rate is resampled to 4096 Hz) and prints one reading per\n"
    "analysed 2048-sample block.\n"
#endif
    "\n"
    "  --tuning N|CAPTION   tuning by number 1..11 or menu caption, e.g. \"Dropped D\"\n"
    "                       (default 1, Normal)\n"
    "  --string S|auto      string 1..6, 1 the lowest (default 1); auto: for each block\n"
    "                       the string of the tuning it sounds nearest to\n"
    "  --threshold L        level 0..32768 that starts a recording (default 400)\n"
    "  --precise            the precise reading instead of the tuner's own (a tapered\n"
    "                       transform refined over the partials), same blocks, same window\n"
    "  --continuous         the continuous reading instead: one reading every 128 samples\n"
    "                       (31 ms) from a window that starts at each note's onset and\n"
    "                       grows to 2048 samples; the first column is time_s, the end of\n"
    "                       the window in seconds from the start, and level the RMS of its\n"
    "                       last 128 samples (files, one string by number)\n"
    "  --strum              the strum reading instead: every string of the tuning from\n"
    "                       one strum of the open strings, one row per string with a\n"
    "                       reading every 128 samples (files); --tsv columns: time_s\n"
    "                       string freq_hz cents confidence (string 1 the first of the\n"
    "                       tuning's notes, cents from its equal-tempered note)\n"
    "  --stage              what the stage view shows instead, from its own reading and\n"
    "                       policy: one row every 128 samples with the note, cents,\n"
    "                       frequency, string, state (shown, held or none) and how far\n"
    "                       a note a semitone or more from the string is; with\n"
    "  --mode M             chromatic or tuning (default tuning)\n"
    "  --instrument I       with --strum or --stage: an instrument of the stage view\n"
    "                       (guitar, guitar7, bass4, bass5, ukulele); --tuning then names\n"
    "                       one of its tunings (default: its first); own: --tuning\n"
    "                       names one of the view's own tunings, as it keeps them;\n"
    "                       with --stage --string N fixes string N, 1 the first\n"
    "                       (default auto)\n"
    "  --reference HZ       with --stage: A4 from 415 to 466 Hz, in tenths at most\n"
    "                       (default 440)\n"
    "  --tsv                tab-separated columns: start_sample level freq_hz\n"
    "                       reference_hz cents needle_deg (and string with --string auto)\n"
    "  --live               analyse the live wave input instead of files; start_sample\n"
    "                       becomes seconds since start; ends on --seconds or SIGINT/SIGTERM\n"
    "  --seconds S          with --live: stop after S seconds\n"
    "  --device NAME        with --live: the capture device (default: the system default)\n"
    "  --input FILE         with --live: play FILE as the input device\n"
    "  --list-devices       list the capture devices --device accepts, one a line,\n"
    "                       and exit\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "  --                   the words after it are FILEs, even one beginning with '-'\n"
    "\n"
    "Exit status: 0 all files analysed; 2 bad option or a file that could not be read\n"
    "(the other files still run); 1 an analysis or device failure.\n";

namespace {

// The stage view's own tunings, as its command line names them.
constexpr const char* OwnInstrument = "own";

// Brings a caption and a typed word to one form, so that "&Dropped D" and " dropped d" both become
// "dropped d". The & goes wherever it stands, but only spaces at the two ends are cut, so spacing
// between words still has to match.
std::string withoutAccelerator(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        // The cast to unsigned char is needed because std::tolower is undefined for the negative
        // values a plain char can hold.
        if (c != '&')
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    const auto first = out.find_first_not_of(' ');
    const auto last = out.find_last_not_of(' ');
    // Text of nothing but spaces or & gives an empty string, which tuningFromText refuses before
    // it compares captions.
    return first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
}

// The whole of text as a T; nothing when anything is left over or the
// value is out of T's range.
template <typename T>
std::optional<T> parsed(const std::string& text)
{
    T value{};
    const char* end = text.data() + text.size();
    // std::from_chars ignores the locale and skips no leading space or plus sign, so " 3" and "+3"
    // are refused, and "3x" stops with ptr short of the end.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> wholeNumber(const std::string& text)
{
    return parsed<std::int64_t>(text);
}

// Reads into 64 bits and narrows only after the range check, so the cast loses nothing. Text too
// long even for 64 bits comes back as no value and gets the same message as one just outside the
// range.
std::int32_t integerIn(const std::string& option, const std::string& text, std::int32_t low,
                       std::int32_t high)
{
    const auto value = wholeNumber(text);
    if (!value || *value < low || *value > high)
        throw OptionError(option + ": expected a whole number from " + std::to_string(low)
                          + " to " + std::to_string(high) + ", got '" + text + "'");
    return static_cast<std::int32_t>(*value);
}

double positiveSeconds(const std::string& option, const std::string& text)
{
    const auto value = parsed<double>(text);
    // std::from_chars takes "inf" and "nan" as doubles, so both need refusing here. A NaN would
    // pass the comparison with 0, since it compares false with everything.
    if (!value || !std::isfinite(*value) || *value <= 0.0)
        throw OptionError(option + ": expected a number of seconds above 0, got '" + text + "'");
    return *value;
}

// An own tuning the stage view keeps, by its name.
stage::Tuning keptOwnTuning(const std::optional<std::string>& name)
{
    // An own tuning has no default: without a name there is nothing to fall back on, unlike the
    // listed instruments, which start at their first tuning.
    if (!name)
        throw OptionError("--instrument own: give --tuning NAME, the name of one of the stage view's own tunings");
    const auto file = stageSettingsFile();
    if (!file)
        throw OptionError("--instrument own: neither XDG_CONFIG_HOME nor HOME is set, so there are no kept settings to read");
    std::vector<stage::Tuning> kept;
    std::error_code error;
    // A file that does not exist leaves the list empty and leads to the "keeps none" message
    // below, while one that exists but cannot be opened is an error of its own. The error_code
    // form keeps the test from throwing a filesystem exception in place of an OptionError.
    if (std::filesystem::exists(*file, error)) {
        std::ifstream in(*file);
        if (!in)
            throw OptionError("--instrument own: cannot read the stage view's settings " + *file);
        kept = ownTuningsIn(in);
    }
    std::string known;
    for (const stage::Tuning& t : kept) {
        // The name must match exactly, case included, and the first of two tunings with the same
        // name is taken. The names passed on the way are gathered only for the message when none
        // fits.
        if (t.name == *name)
            return t;
        known += (known.empty() ? "'" : ", '") + t.name + "'";
    }
    if (kept.empty())
        throw OptionError("--tuning: no own tuning '" + *name + "': the stage view keeps none (in " + *file + ")");
    throw OptionError("--tuning: no own tuning '" + *name + "' (the stage view keeps " + known + ")");
}

// The stage view's instruments' ids, for the message that refuses another.
std::string instrumentIds()
{
    std::string ids;
    for (const stage::Instrument& i : stage::instruments())
        ids += (ids.empty() ? "" : ", ") + i.id;
    return ids;
}

// Builds the stage view's settings from the raw words, with nothing meaning not given. The order
// matters: the mode is read before the string, because a fixed string is refused in chromatic
// mode, and the tuning before the string, because its notes set how many strings there are.
stage::StageSettings stageSettingsFrom(const std::optional<std::string>& instrumentText,
                                       const std::optional<std::string>& tuningText,
                                       const std::optional<std::string>& stringText,
                                       const std::optional<std::string>& modeText,
                                       const std::optional<std::string>& referenceText)
{
    stage::StageSettings s;
    if (modeText) {
        const auto mode = stage::parseMode(*modeText);
        if (!mode)
            throw OptionError("--mode: expected chromatic or tuning, got '" + *modeText + "'");
        // The view's strum mode shows the note as tuning mode does; its
        // cards are the strum reading's, which --strum gives.
        if (*mode == stage::Mode::Strum)
            throw OptionError("--mode: strum's cards are the strum reading's: read them with --strum");
        s.mode = *mode;
    }
    if (instrumentText && *instrumentText == OwnInstrument) {
        s.tuning = keptOwnTuning(tuningText);
    }
    // Without --instrument the first instrument listed is used, and its first tuning unless
    // --tuning picks another.
    const stage::Instrument* instrument = &stage::instruments().front();
    if (instrumentText && *instrumentText == OwnInstrument) {
        // Its tuning is read above.
    } else if (instrumentText) {
        // parseAnalyzeOptions has already refused an unknown id when it met the option. The test
        // here keeps the pointer from being used when null, whatever the caller passes.
        instrument = stage::instrumentById(*instrumentText);
        if (!instrument) {
            throw OptionError("--instrument: expected one of " + instrumentIds() + ", got '" + *instrumentText
                              + "'");
        }
    }
    // A zero-based index into the instrument's tunings. It stays unused for own tunings, which
    // have been copied into the settings above.
    std::size_t tuning = 0;
    if (instrumentText && *instrumentText == OwnInstrument) {
        // Read above.
    } else if (tuningText) {
        const auto byName = stage::tuningByName(*instrument, *tuningText);
        const auto number = wholeNumber(*tuningText);
        // A name is preferred to a number, so a tuning whose name looks like a number can still be
        // reached by it. Numbers count from 1: "2" becomes index 1, and "0" or one past the last
        // tuning is refused.
        if (byName)
            tuning = *byName;
        else if (number && *number >= 1 && static_cast<std::size_t>(*number) <= instrument->tunings.size())
            tuning = static_cast<std::size_t>(*number - 1);
        else
            throw OptionError("--tuning: " + instrument->name + " has no tuning '" + *tuningText
                              + "' (a name as the view lists it, or a number from 1 to "
                              + std::to_string(instrument->tunings.size()) + ")");
    }
    // Must not run for own tunings: it would replace the kept tuning with the first one of the
    // default instrument.
    if (!instrumentText || *instrumentText != OwnInstrument)
        s.tuning = instrument->tunings[tuning];
    // The word auto leaves fixedString at its default, the same as giving no --string at all.
    if (stringText && *stringText != "auto") {
        const auto value = wholeNumber(*stringText);
        // The upper bound is the chosen tuning's own number of notes, so a four-string bass
        // refuses string 5 where a five-string one takes it.
        const auto strings = static_cast<std::int64_t>(s.tuning.notes.size());
        if (!value || *value < 1 || *value > strings)
            throw OptionError("--string: expected a whole number from 1 to " + std::to_string(strings)
                              + " (the tuning's strings) or auto, got '" + *stringText + "'");
        if (s.mode == stage::Mode::Chromatic)
            throw OptionError("--string: a string is fixed in tuning mode only, not with --mode chromatic");
        // Strings are counted from 1 on the command line and from 0 in the settings, so --string 1
        // is stored as 0.
        s.fixedString = static_cast<int>(*value - 1);
    }
    if (referenceText) {
        std::string why;
        // The parser hands back the reason for a refusal through why, so the message can say what
        // was wrong with the text and not merely repeat it.
        const auto tenths = stage::parseReference(*referenceText, &why);
        if (!tenths)
            throw OptionError("--reference: " + why);
        s.referenceTenths = *tenths;
    }
    return s;
}

} // namespace

// Text that is a whole number is judged as a number only: "2" gives tuning 2, while "12" or "0"
// gives nothing and is not tried as a caption. Other text is compared with each caption after both
// have gone through withoutAccelerator.
std::optional<std::int32_t> tuningFromText(const std::string& text)
{
    if (const auto number = wholeNumber(text)) {
        if (*number >= 1 && *number <= TuningCount)
            return static_cast<std::int32_t>(*number);
        return std::nullopt;
    }
    const std::string wanted = withoutAccelerator(text);
    // Empty text is refused first, so it can never match a caption that would also reduce to
    // nothing.
    if (wanted.empty())
        return std::nullopt;
    for (const auto& entry : TuningCatalogue) {
        if (withoutAccelerator(entry.caption) == wanted)
            return entry.number;
    }
    return std::nullopt;
}

namespace {

namespace words {

// The words given, as far as the readings' rules ask about them (NoFile:
// no FILE; AutoString: --string auto, for the tuner's own strings).
enum Word : unsigned { Live, Continuous, Strum, Stage, Precise, Threshold, String, AutoString, Mode,
                       Reference, Instrument, Seconds, Device, Input, File, NoFile };

// Gives each word a bit of its own by its place in the enum: Live is 1, Continuous 2, Strum 4,
// Stage 8. An unsigned must have room for as many bits as there are words, which sets a limit on
// adding more.
constexpr unsigned bit(Word w) { return 1u << w; }

// A word refused when `when` is given (all of it) and `unless` is not (any
// of it). The rules are checked in this order, in three steps between the
// values read (the classic tuning after the first, the strum's strings
// after the second), so that of two faults the same is named every time.
struct Rule {
    // These three are masks built with bit(), so one field can hold several words joined with |.
    unsigned refused;
    unsigned when;
    unsigned unless;
    const char* message;
};

// Both are the empty mask, and checkRules makes them mean what they say: asking for all of no
// words holds every time, and finding any of no words holds at no time.
constexpr unsigned Always = 0;
constexpr unsigned Never = 0;

// What the stage view's and the continuous reading take.
constexpr Rule ReadingRules[] = {
    {bit(Live), bit(Stage), Never, "--stage: reads files only, not with --live"},
    {bit(Continuous), bit(Stage), Never, "--stage: is a reading of its own, not with --continuous"},
    {bit(Strum), bit(Stage), Never, "--stage: is a reading of its own, not with --strum"},
    {bit(Precise), bit(Stage), Never, "--stage: is a reading of its own, not with --precise"},
    {bit(Threshold), bit(Stage), Never, "--stage: finds each note's onset itself, not with --threshold"},
    {bit(Mode), Always, bit(Stage), "--mode: only with --stage"},
    {bit(Reference), Always, bit(Stage), "--reference: only with --stage"},
    {bit(Live), bit(Continuous), Never, "--continuous: reads files only, not with --live"},
    {bit(AutoString), bit(Continuous), Never,
     "--continuous: reads against a string given by number, not --string auto"},
    {bit(Precise), bit(Continuous), Never, "--continuous: is a reading of its own, not with --precise"},
    {bit(Threshold), bit(Continuous), Never, "--continuous: finds each note's onset itself, not with --threshold"},
};

// What the strum reading takes.
constexpr Rule StrumRules[] = {
    {bit(Instrument), Always, bit(Strum) | bit(Stage), "--instrument: only with --strum or --stage"},
    {bit(Continuous), bit(Strum), Never, "--strum: is a reading of its own, not with --continuous"},
    {bit(Live), bit(Strum), Never, "--strum: reads files only, not with --live"},
    {bit(String), bit(Strum), Never, "--strum: reads every string of the tuning, not with --string"},
    {bit(Precise), bit(Strum), Never, "--strum: is a reading of its own, not with --precise"},
    {bit(Threshold), bit(Strum), Never, "--strum: finds the strum's onset itself, not with --threshold"},
};

// The live input's own words, and the files.
constexpr Rule LiveRules[] = {
    {bit(File), bit(Live), Never, "--live: takes no FILE arguments (use --input FILE)"},
    {bit(Input), bit(Live) | bit(Device), Never, "--input: cannot be used together with --device"},
    {bit(Seconds), Always, bit(Live), "--seconds: only with --live"},
    {bit(Device), Always, bit(Live), "--device: only with --live"},
    {bit(Input), Always, bit(Live), "--input: only with --live"},
    {bit(NoFile), Always, bit(Live), "no FILE given (see --help)"},
};

// Throws for the first rule that is broken, so earlier rows win. With --live --stage the set holds
// 1 and 8: the first reading rule finds its refused bit 1, its whole condition 8 and no exception,
// and throws. With --mode alone, the condition is empty and the Stage bit that would excuse it is
// absent, so that row throws too.
void checkRules(std::span<const Rule> rules, unsigned given)
{
    for (const Rule& rule : rules) {
        // The condition is compared with the whole mask, not just tested for being non-zero. The
        // row for --input with --device depends on this: it needs Live and Device together, and
        // without --live the plainer "only with --live" rows answer instead.
        if ((given & rule.refused) && (given & rule.when) == rule.when && !(given & rule.unless))
            throw OptionError(rule.message);
    }
}

} // namespace words

// The strum reading's strings: each string's name and reference (Hz) at the
// default A4, lowest first as the tuning lists them.
void setStrumStrings(AnalyzeOptions& options, const stage::Tuning& tuning)
{
    // Each note, a MIDI number, adds one entry to both lists, so the same index means the same
    // string in each. The reference pitch is fixed at the default because --reference is refused
    // without --stage, and --stage is refused with --strum.
    for (int midi : tuning.notes) {
        options.strumNames.push_back(stage::noteName(midi));
        options.strumReferences.push_back(
            stage::noteFrequency(midi, stage::referenceHz(stage::ReferenceDefaultTenths)));
    }
}

// Finds the tuning to strum in one of three places: the kept own tunings, the named instrument,
// or, with no instrument, the guitar tuning that bears the classic tuning's caption. For the last,
// options.settings.tuning must already have been read from the command line.
stage::Tuning strumTuning(const AnalyzeOptions& options, const std::optional<std::string>& tuningText)
{
    if (options.instrument == OwnInstrument)
        return keptOwnTuning(tuningText);
    if (!options.instrument.empty()) {
        // The pointer is used unchecked because parseAnalyzeOptions stores only ids it has found,
        // apart from own, which has returned above.
        const stage::Instrument& instrument = *stage::instrumentById(options.instrument);
        if (!tuningText)
            return instrument.tunings.front();
        const auto found = stage::tuningByName(instrument, *tuningText);
        if (!found) {
            std::string known;
            for (const auto& t : instrument.tunings)
                known += (known.empty() ? "'" : ", '") + t.name + "'";
            throw OptionError("--tuning: " + options.instrument + " has no tuning '" + *tuningText
                              + "' (it has " + known + ")");
        }
        return instrument.tunings[*found];
    }
    // The classic catalogue's strings, at its notes' equal-tempered pitches
    // (the guitar's tuning of the same name in the stage view).
    const stage::Instrument& guitar = *stage::instrumentById("guitar");
    // The tuning number counts from 1 and the catalogue from 0, so the default tuning 1 reads
    // entry 0. This needs the catalogue to stay in the order of its numbers.
    const std::string caption = TuningCatalogue[static_cast<std::size_t>(options.settings.tuning - 1)].caption;
    const auto found = stage::tuningByName(guitar, caption);
    if (!found)
        throw OptionError("--tuning: the guitar has no tuning '" + caption + "'");
    return guitar.tunings[*found];
}

} // namespace

// Works in two passes. The first stores each option and checks those values that can be judged
// alone; the second, once all options are known, reads the postponed words and applies the rules.
// A fault met while storing is therefore reported before any clash between options.
AnalyzeOptions parseAnalyzeOptions(int argc, char** argv)
{
    // The codes start at 1000 to keep clear of the character values that getopt-style parsing uses
    // for short options and for errors. They are separate from the enum in words, which numbers
    // bits and not options.
    enum { Tuning = 1000, String, Threshold, Precise, Tsv, Live, Seconds, Device, Input, ListDevices,
           Help, Version, Continuous, Strum, InstrumentOption, Stage, Mode, Reference };
    static const option longOptions[] = {
        {"tuning", required_argument, nullptr, Tuning},
        {"string", required_argument, nullptr, String},
        {"threshold", required_argument, nullptr, Threshold},
        {"precise", no_argument, nullptr, Precise},
        {"continuous", no_argument, nullptr, Continuous},
        {"strum", no_argument, nullptr, Strum},
        {"instrument", required_argument, nullptr, InstrumentOption},
        {"stage", no_argument, nullptr, Stage},
        {"mode", required_argument, nullptr, Mode},
        {"reference", required_argument, nullptr, Reference},
        {"tsv", no_argument, nullptr, Tsv},
        {"live", no_argument, nullptr, Live},
        {"seconds", required_argument, nullptr, Seconds},
        {"device", required_argument, nullptr, Device},
        {"input", required_argument, nullptr, Input},
        {"list-devices", no_argument, nullptr, ListDevices},
        {"help", no_argument, nullptr, Help},
        {"version", no_argument, nullptr, Version},
        {nullptr, 0, nullptr, 0},
    };

    AnalyzeOptions options;
    // Needed because the stored threshold cannot tell a typed --threshold 400 from the default of
    // 400, and the rules refuse the option itself, whatever its value.
    bool thresholdGiven = false;
    // --tuning and --string mean the stage view's with --stage and an
    // instrument's with --instrument, which may come after them: their words
    // are read once every option is known.
    std::optional<std::string> tuningText, stringText, modeText, referenceText;
    const int firstFile = readLongOptions<OptionError>(argc, argv, longOptions, [&](int c, const std::string& arg) {
        switch (c) {
        case Tuning: tuningText = arg; break;
        case InstrumentOption:
            // Checked at once, because strumTuning later looks the id up again and uses the result
            // without a test.
            if (arg != OwnInstrument && stage::instrumentById(arg) == nullptr)
                throw OptionError("--instrument: expected one of " + instrumentIds() + ", " + OwnInstrument
                                  + ", got '" + arg + "'");
            options.instrument = arg;
            break;
        case Strum: options.strum = true; break;
        case String: stringText = arg; break;
        case Stage: options.stage = true; break;
        case Mode: modeText = arg; break;
        case Reference: referenceText = arg; break;
        case Precise: options.settings.precise = true; break;
        case Continuous: options.continuous = true; break;
        case Threshold:
            options.settings.threshold = integerIn("--threshold", arg, 0, 32768);
            thresholdGiven = true;
            break;
        case Tsv: options.tsv = true; break;
        case Live: options.live = true; break;
        case Seconds: options.seconds = positiveSeconds("--seconds", arg); break;
        case Device:
            // An empty name is refused because an empty string in the options stands for "not
            // given" when the set of words is built below.
            if (arg.empty())
                throw OptionError("--device: the device name is empty");
            options.device = arg;
            break;
        case Input:
            if (arg.empty())
                throw OptionError("--input: the file name is empty");
            options.inputFile = arg;
            break;
        // The words that only ask for information return false here, where the others return true
        // to go on reading.
        case ListDevices: options.listDevices = true; return false;
        case Help: options.help = true; return false;
        case Version: options.version = true; return false;
        }
        return true;
    });
    // A negative index means there are no files to collect. The options go back as they are,
    // before the postponed words and the rules, so asking for help does not fail for want of a
    // FILE.
    if (firstFile < 0)
        return options;
    for (int i = firstFile; i < argc; ++i)
        options.files.emplace_back(argv[i]);
    // An instrument, a device or an input file is never empty when given.
    using words::bit;
    const auto word = [](bool on, words::Word w) { return on ? bit(w) : 0u; };
    // Collects every word the rules ask about except AutoString, which is added below once the
    // string has been read. File and NoFile are opposites, so exactly one of them is set, and the
    // rules can refuse either the presence or the absence of files.
    unsigned given = word(options.live, words::Live) | word(options.continuous, words::Continuous)
                     | word(options.strum, words::Strum) | word(options.stage, words::Stage)
                     | word(options.settings.precise, words::Precise) | word(thresholdGiven, words::Threshold)
                     | word(stringText.has_value(), words::String) | word(modeText.has_value(), words::Mode)
                     | word(referenceText.has_value(), words::Reference)
                     | word(!options.instrument.empty(), words::Instrument)
                     | word(options.seconds.has_value(), words::Seconds)
                     | word(!options.device.empty(), words::Device) | word(!options.inputFile.empty(), words::Input)
                     | word(!options.files.empty(), words::File) | word(options.files.empty(), words::NoFile);

    // With --stage the postponed words belong to the stage view and fill stageSettings; the
    // tuner's own string and tuning keep their defaults.
    if (options.stage) {
        options.stageSettings = stageSettingsFrom(
            (given & bit(words::Instrument)) ? std::optional<std::string>(options.instrument) : std::nullopt,
            tuningText, stringText, modeText, referenceText);
    } else {
        if (stringText) {
            options.settings.autoString = *stringText == "auto";
            if (options.settings.autoString) {
                // Set only outside --stage, where auto asks for the tuner's own choice of string.
                // The continuous reading refuses this bit but accepts a string given by number.
                given |= bit(words::AutoString);
            } else {
                const auto value = wholeNumber(*stringText);
                if (!value || *value < 1 || *value > StringCount)
                    throw OptionError("--string: expected a whole number from 1 to "
                                      + std::to_string(StringCount) + " or auto, got '" + *stringText + "'");
                options.settings.string = static_cast<std::int32_t>(*value);
            }
        }
    }
    // From here on --stage cannot stand together with --strum, --live or --continuous.
    words::checkRules(words::ReadingRules, given);
    // The classic catalogue is asked only when neither an instrument nor the stage view claims the
    // word. With --instrument it names one of that instrument's tunings, and a caption check here
    // would refuse names the classic menu lacks.
    if (tuningText && !(given & bit(words::Instrument)) && !options.stage) {
        const auto tuning = tuningFromText(*tuningText);
        if (!tuning)
            throw OptionError("--tuning: expected a number from 1 to " + std::to_string(TuningCount)
                              + " or a Tuning menu caption, got '" + *tuningText + "'");
        options.settings.tuning = *tuning;
    }
    // Run before the strum's strings are looked up, so a clash such as --strum --live is named
    // ahead of an unknown tuning of the instrument. It also refuses --instrument without --strum
    // or --stage, where the tuning text has been left unread.
    words::checkRules(words::StrumRules, given);
    if (options.strum)
        setStrumStrings(options, strumTuning(options, tuningText));
    // Last of the three, so a missing FILE is reported only when nothing else is at fault.
    words::checkRules(words::LiveRules, given);
    return options;
}

} // namespace korvelo
