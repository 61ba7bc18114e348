// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/options.h"

#include "core/stage/stageoptions.h"

#include <QCommandLineOption>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <string>
#include <utility>

namespace korvelo {

// Turns the command line into a ProgramOptions in three steps that share nothing but the parser.
// The first step registers the options, the second looks for a reason to refuse what was given,
// and the third reads the values and fills in defaults. The caller lets the parser process the
// arguments between the first and second steps, and goes on to the third only when the second
// returned an empty text, because the third checks nothing itself.
void describeProgramOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral("Guitar tuner"));
    parser.addHelpOption();
    parser.addVersionOption();
    // An entry with a third string takes a value; one without it, such as list-devices, precise or
    // stage, is a plain flag that is asked about with isSet.
    parser.addOption({QStringLiteral("device"),
                      QStringLiteral("Capture from the ALSA PCM NAME (default: KORVELO_DEVICE or \"default\")."),
                      QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("list-devices"),
                      QStringLiteral("List the capture devices --device accepts, one a line, and exit.")});
    parser.addOption({QStringLiteral("input"),
                      QStringLiteral("Play the recording FILE as the input device."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("precise"),
                      QStringLiteral("Swing the needle from the precise reading of each recorded block "
                                     "(its partials fitted) instead of the tuner's own.")});
    parser.addOption({QStringLiteral("stage"),
                      QStringLiteral("Open the stage view: a large, resizable tuner window that listens at once, "
                                     "for any string instrument.")});
    parser.addOption({QStringLiteral("reference"),
                      QStringLiteral("Stage view: the reference A4 in Hz, 415 to 466 in steps of 0.1 (default 440)."),
                      QStringLiteral("HZ")});
    parser.addOption({QStringLiteral("mode"),
                      QStringLiteral("Stage view: chromatic (the nearest note), tuning (the strings of a tuning) "
                                     "or strum (every string of the tuning from one strum)."),
                      QStringLiteral("MODE")});
    parser.addOption({QStringLiteral("instrument"),
                      QStringLiteral("Stage view: guitar, guitar7, bass4, bass5, ukulele or own."),
                      QStringLiteral("ID")});
    parser.addOption({QStringLiteral("tuning"),
                      QStringLiteral("Stage view: the tuning by its name (\"Normal\", \"Dropped D\", \"Standard\", ...)."),
                      QStringLiteral("NAME")});
    // For the test suites: the scripted back ends.
    QCommandLineOption backend(QStringLiteral("backend"), QString(), QStringLiteral("NAME"));
    // Hidden from the help text only: the parser still accepts the option and its value.
    backend.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(backend);
    QCommandLineOption mixer(QStringLiteral("mixer-backend"), QString(), QStringLiteral("NAME"));
    mixer.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(mixer);
}

// The first check that fails decides the message, so an empty --device given along with --input is
// reported as the forbidden pair, not as an empty name.
QString programOptionsProblem(const QCommandLineParser& parser)
{
    // A word the program does not use is refused rather than ignored: the
    // user meant something by it, most likely a recording to play.
    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty())
        return QStringLiteral("unexpected argument '%1' (to play a recording, give --input FILE)")
            .arg(positional.first());
    // Only the command line counts here: a device named in KORVELO_DEVICE does not clash with
    // --input.
    const bool device = parser.isSet(QStringLiteral("device"));
    const bool input = parser.isSet(QStringLiteral("input"));
    if (device && input)
        return QStringLiteral("--input cannot be used together with --device");
    // programOptionsFrom takes an empty device for one not given, so without this check an empty
    // name would silently fall back to KORVELO_DEVICE.
    if (device && parser.value(QStringLiteral("device")).isEmpty())
        return QStringLiteral("--device: the device name is empty");
    // Likewise, an empty file name would later choose the "alsa" back end instead of "recording".
    if (input && parser.value(QStringLiteral("input")).isEmpty())
        return QStringLiteral("--input: the file name is empty");
    // The stage view's settings are checked in the core, in the words the
    // Windows program uses too.
    stage::StageOptions o;
    o.stage = parser.isSet(QStringLiteral("stage"));
    o.precise = parser.isSet(QStringLiteral("precise"));
    const std::pair<const char*, std::optional<std::string>*> values[] = {
        {"reference", &o.reference}, {"mode", &o.mode}, {"instrument", &o.instrument}, {"tuning", &o.tuning}};
    for (const auto& [name, value] : values) {
        // value() gives an empty string for an absent option too, so isSet keeps the two apart: an
        // absent option leaves its field without a value, while an empty one reaches the core's
        // check as an empty string.
        if (parser.isSet(QLatin1String(name)))
            *value = parser.value(QLatin1String(name)).toStdString();
    }
    if (const std::string problem = stage::stageOptionsProblem(o); !problem.empty())
        return QString::fromStdString(problem);
    return QString();
}

// The order matters: the default back end depends on the input, and the default mixer on the back
// end.
ProgramOptions programOptionsFrom(const QCommandLineParser& parser)
{
    ProgramOptions o;
    o.device = parser.value(QStringLiteral("device"));
    // May still be empty afterwards, when neither the option nor the variable names a device.
    if (o.device.isEmpty())
        o.device = qEnvironmentVariable("KORVELO_DEVICE");
    o.input = parser.value(QStringLiteral("input"));
    o.precise = parser.isSet(QStringLiteral("precise"));
    o.stage = parser.isSet(QStringLiteral("stage"));
    // These four stay as text; main parses them where needed, after programOptionsProblem has
    // accepted them.
    o.reference = parser.value(QStringLiteral("reference"));
    o.mode = parser.value(QStringLiteral("mode"));
    o.instrument = parser.value(QStringLiteral("instrument"));
    o.tuning = parser.value(QStringLiteral("tuning"));
    o.backend = parser.value(QStringLiteral("backend"));
    if (o.backend.isEmpty())
        o.backend = qEnvironmentVariable("KORVELO_BACKEND");
    // Reached only when neither the option nor the variable chose: --input a.wav alone gives
    // "recording", but with KORVELO_BACKEND=fake the back end stays "fake".
    if (o.backend.isEmpty())
        o.backend = o.input.isEmpty() ? QStringLiteral("alsa") : QStringLiteral("recording");
    o.mixerBackend = parser.value(QStringLiteral("mixer-backend"));
    if (o.mixerBackend.isEmpty())
        o.mixerBackend = qEnvironmentVariable("KORVELO_MIXER_BACKEND");
    // Follows the back end as finally settled, so --backend fake brings the fake mixer with it
    // unless one was named, while "recording" gets the "alsa" mixer.
    if (o.mixerBackend.isEmpty())
        o.mixerBackend = o.backend == QLatin1String("fake") ? QStringLiteral("fake") : QStringLiteral("alsa");
    return o;
}

}  // namespace korvelo
