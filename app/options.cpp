// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/options.h"

#include "core/stage/stagemodel.h"
#include "core/stage/stagenotes.h"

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
    const bool stage = parser.isSet(QStringLiteral("stage"));
    for (const char* name : {"reference", "mode", "instrument", "tuning"}) {
        if (parser.isSet(QLatin1String(name)) && !stage)
            return QStringLiteral("--%1 is a setting of the stage view: give --stage with it").arg(QLatin1String(name));
    }
    if (parser.isSet(QStringLiteral("precise")) && stage)
        return QStringLiteral("--precise is for the classic window; the stage view always reads precisely");
    if (parser.isSet(QStringLiteral("reference"))) {
        std::string why;
        if (!stage::parseReference(parser.value(QStringLiteral("reference")).toStdString(), &why))
            return QStringLiteral("--reference: %1").arg(QString::fromStdString(why));
    }
    if (parser.isSet(QStringLiteral("mode")) && !stage::parseMode(parser.value(QStringLiteral("mode")).toStdString()))
        return QStringLiteral("--mode: '%1' is not chromatic, tuning or strum").arg(parser.value(QStringLiteral("mode")));
    const QString instrument = parser.value(QStringLiteral("instrument"));
    if (parser.isSet(QStringLiteral("instrument")) && instrument != QLatin1String("own")
        && !stage::instrumentById(instrument.toStdString()))
        return QStringLiteral("--instrument: '%1' is not one of guitar, guitar7, bass4, bass5, ukulele, own").arg(instrument);
    if (parser.isSet(QStringLiteral("tuning")) && instrument != QLatin1String("own")) {
        // Own tunings are checked against the kept list before the view opens
        // (ownTuningProblem), where the settings are read.
        const std::string id = instrument.isEmpty() ? std::string("guitar") : instrument.toStdString();
        const stage::Instrument* i = stage::instrumentById(id);
        const QString tuning = parser.value(QStringLiteral("tuning"));
        if (!stage::tuningByName(*i, tuning.toStdString())) {
            QStringList names;
            for (const stage::Tuning& t : i->tunings)
                names << QString::fromStdString(t.name);
            return QStringLiteral("--tuning: %1 has no tuning '%2' (it has: %3)")
                .arg(QString::fromStdString(id), tuning, names.join(QStringLiteral(", ")));
        }
    }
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
    o.stage = parser.isSet(QStringLiteral("stage"));
    o.reference = parser.value(QStringLiteral("reference"));
    o.mode = parser.value(QStringLiteral("mode"));
    o.instrument = parser.value(QStringLiteral("instrument"));
    o.tuning = parser.value(QStringLiteral("tuning"));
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
