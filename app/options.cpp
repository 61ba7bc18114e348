#include "app/options.h"

#include <QCommandLineOption>
#include <QStringList>
#include <QtGlobal>

namespace korvelo {

void describeProgramOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral("Guitar tuner"));
    parser.addHelpOption();
    parser.addVersionOption();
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
    // For the test suites: the scripted back ends.
    QCommandLineOption backend(QStringLiteral("backend"), QString(), QStringLiteral("NAME"));
    backend.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(backend);
    QCommandLineOption mixer(QStringLiteral("mixer-backend"), QString(), QStringLiteral("NAME"));
    mixer.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(mixer);
}

QString programOptionsProblem(const QCommandLineParser& parser)
{
    // A word the program does not use is refused rather than ignored: the
    // user meant something by it, most likely a recording to play.
    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty())
        return QStringLiteral("unexpected argument '%1' (to play a recording, give --input FILE)")
            .arg(positional.first());
    const bool device = parser.isSet(QStringLiteral("device"));
    const bool input = parser.isSet(QStringLiteral("input"));
    if (device && input)
        return QStringLiteral("--input cannot be used together with --device");
    if (device && parser.value(QStringLiteral("device")).isEmpty())
        return QStringLiteral("--device: the device name is empty");
    if (input && parser.value(QStringLiteral("input")).isEmpty())
        return QStringLiteral("--input: the file name is empty");
    return QString();
}

ProgramOptions programOptionsFrom(const QCommandLineParser& parser)
{
    ProgramOptions o;
    o.device = parser.value(QStringLiteral("device"));
    if (o.device.isEmpty())
        o.device = qEnvironmentVariable("KORVELO_DEVICE");
    o.input = parser.value(QStringLiteral("input"));
    o.precise = parser.isSet(QStringLiteral("precise"));
    o.backend = parser.value(QStringLiteral("backend"));
    if (o.backend.isEmpty())
        o.backend = qEnvironmentVariable("KORVELO_BACKEND");
    if (o.backend.isEmpty())
        o.backend = o.input.isEmpty() ? QStringLiteral("alsa") : QStringLiteral("recording");
    o.mixerBackend = parser.value(QStringLiteral("mixer-backend"));
    if (o.mixerBackend.isEmpty())
        o.mixerBackend = qEnvironmentVariable("KORVELO_MIXER_BACKEND");
    if (o.mixerBackend.isEmpty())
        o.mixerBackend = o.backend == QLatin1String("fake") ? QStringLiteral("fake") : QStringLiteral("alsa");
    return o;
}

}  // namespace korvelo
