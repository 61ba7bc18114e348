// SPDX-License-Identifier: GPL-3.0-or-later
// The program body: command line, back ends, application title, the main
// window and the first About box, the message loop, and the shut-down that
// every way out goes through.

#include "testhooks.h"

#include "app/options.h"

#include "core/classic/formlayout.h"
#include "core/classic/licence.h"
#include "devices/messageandhalt.h"
#include "devices/muteswitch.h"
#include "devices/wavetunerdevices.h"
#include "platform/mm/mixerapi.h"
#include "platform/soundserver/inputs.h"
#include "platform/soundserver/soundsystem.h"
#include "platform/mm/waveapi.h"
#include "ui/main/application.h"
#include "ui/main/mainwindow.h"
#include "ui/main/messages.h"
#include "ui/main/screenscale.h"
#include "ui/main/termination.h"
#include "ui/stage/stagesettings.h"
#include "ui/stage/stagewindow.h"

#include "core/stage/stagemodel.h"
#include "core/stage/stagenotes.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace korvelo;

using layout::ApplicationTitle;

bool asksForTextOnly(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h") || !std::strcmp(a, "-?") ||
            !std::strcmp(a, "--help-all") || !std::strcmp(a, "--version") || !std::strcmp(a, "-v") ||
            !std::strcmp(a, "--list-devices"))
            return true;
    }
    return false;
}

bool asksForStage(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--"))
            break;
        if (!std::strcmp(argv[i], "--stage"))
            return true;
    }
    return false;
}

// Halt: the shut-down runs, then the program ends at once with status 0.
// The forms the application owns go first, while Qt is whole: left to the
// exit handlers, an About box would be destroyed after Qt's thread storage
// and crash the way out of a failed Capture.
[[noreturn]] void halt()
{
    if (TMain* window = Main())
        window->MainDestroy();
    if (StageWindow* stage = StageWindow::current())
        stage->shutDown();
    destroyAboutBoxes();
    testhooks::finish();
    std::fflush(nullptr);
    std::exit(0);
}

}  // namespace

int main(int argc, char** argv)
{
    // Before Qt starts threads of its own: this sets the environment.
    announceSoundClient(SoundClientName, SoundClientIcon);
    QCoreApplication::setApplicationName(QStringLiteral("korvelo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVELO_VERSION));

    // --help and --version need no display.
    if (asksForTextOnly(argc, argv)) {
        QCoreApplication textOnly(argc, argv);
        QCommandLineParser parser;
        describeProgramOptions(parser);
        // The version is followed by the licence, which Qt's own answer
        // leaves out; anything wrong on the line is Qt's to report.
        if (parser.parse(textOnly.arguments()) && parser.isSet(QStringLiteral("version"))) {
            std::printf("korvelo %s\n%s", KORVELO_VERSION, LicenceNotice);
            return 0;
        }
        parser.process(textOnly);
        if (parser.isSet(QStringLiteral("list-devices"))) {
            for (const std::string& name : waveCaptureDeviceNames())
                std::printf("%s\n", name.c_str());
        }
        return 0;
    }

    // Positions, sizes and font heights are pixels of the layout. On a
    // high-DPI screen the whole window is scaled by a whole factor (2 on a
    // 192-dpi desktop), so every line, picture pixel and the needle land on
    // whole device pixels.
    // The stage view is drawn as vectors at any scale, fractional ones too.
    if (asksForStage(argc, argv))
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    else
        useWholeScaleFactors();

    QApplication app(argc, argv);
    QCommandLineParser parser;
    describeProgramOptions(parser);
    parser.process(app);
    if (const QString problem = programOptionsProblem(parser); !problem.isEmpty()) {
        std::fprintf(stderr, "korvelo: %s\n", problem.toLocal8Bit().constData());
        return 1;
    }
    const ProgramOptions options = programOptionsFrom(parser);

    if (waveSelectBackend({options.backend.toStdString(), options.device.toStdString(),
                           options.input.toStdString()}) != MMSYSERR_NOERROR) {
        std::fprintf(stderr, "korvelo: %s\n", waveBackendError().c_str());
        return 1;
    }
    if (mixerSelectBackend(options.mixerBackend.toStdString(), std::string()) != MMSYSERR_NOERROR) {
        std::fprintf(stderr, "korvelo: unknown mixer back end: %s\n",
                     options.mixerBackend.toLocal8Bit().constData());
        return 1;
    }
    if (options.backend == QLatin1String("fake"))
        testhooks::install();

    // The title names the program in its message boxes. It is not made the
    // display name: X11 platforms would append that to every window caption,
    // and the main window's caption is "KVO11" alone.
    setApplicationTitle(QString::fromLatin1(ApplicationTitle));
    QGuiApplication::setDesktopFileName(QStringLiteral(KORVELO_APP_ID));
    setShowMessage([](const std::string& text) { showMessageBox(QString::fromStdString(text)); });
    setHalt([] { halt(); });

    // A termination signal closes the main window like its close box does;
    // the shut-down then runs when the message loop has ended. Before the
    // loop runs, a signal can only be seen inside a start-up message box
    // (the failed probe's), where there is no loop to end: Halt instead.
    // The shut-down is not run from here, as the code that opened the box
    // still uses the objects it frees.
    bool looping = false;
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, [&looping] {
        if (!looping)
            halt();
        if (TMain* window = Main())
            window->close();
        if (StageWindow* stage = StageWindow::current())
            stage->close();
        QCoreApplication::quit();
    });

    // The devices outlive the window, whose shut-down releases them.
    WaveTunerDevices devices;
    if (options.stage) {
        QCoreApplication::setOrganizationName(QStringLiteral("korvelo"));
        installStageTranslation();
        StageOverrides overrides;
        if (!options.reference.isEmpty())
            overrides.referenceTenths = stage::parseReference(options.reference.toStdString(), nullptr);
        if (!options.mode.isEmpty())
            overrides.mode = stage::parseMode(options.mode.toStdString());
        if (!options.instrument.isEmpty())
            overrides.instrument = options.instrument.toStdString();
        if (!options.tuning.isEmpty())
            overrides.tuning = options.tuning.toStdString();
        // The settings are read once, here; an own tuning named on the
        // command line must be one of those kept.
        StageViewSettings settings;
        if (overrides.instrument == OwnTuningsId && overrides.tuning) {
            if (const QString problem = ownTuningProblem(settings, *overrides.tuning); !problem.isEmpty()) {
                std::fprintf(stderr, "korvelo: %s\n", problem.toLocal8Bit().constData());
                return 1;
            }
        }
        DevicesMuteSwitch mute(devices);
        auto stageWindow = std::make_unique<StageWindow>(mute, settings, overrides);
        stageWindow->show();
        testhooks::event(QStringLiteral("shown: stage view"));
        looping = true;
        const int status = app.exec();
        stageWindow->shutDown();
        stageWindow.reset();
        testhooks::finish();
        return status;
    }

    auto mainWindow = std::make_unique<TMain>(devices);
    mainWindow->setPreciseReading(options.precise);
    mainWindow->show();
    testhooks::event(QStringLiteral("shown: main window"));
    createAboutBox();
    testhooks::event(QStringLiteral("shown: about box"));

    looping = true;
    const int status = app.exec();

    mainWindow->hide();
    mainWindow.reset();
    destroyAboutBoxes();
    testhooks::finish();
    return status;
}
