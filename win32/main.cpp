// SPDX-License-Identifier: GPL-3.0-or-later
// The program body on Windows: command line, the main window and the first
// About box, the message loop, and the shut-down that every way out goes
// through (Exit, the close box, Alt+F4, the end of the session, Ctrl+C or
// Ctrl+Break in the console it was started from).

#include "core/classic/formlayout.h"
#include "core/classic/licence.h"
#include "core/stage/stageoptions.h"
#include "devices/messageandhalt.h"
#include "devices/wavetunerdevices.h"
#include "platform/win32/waveinputs.h"
#include "win32/consolecontrol.h"
#include "win32/helpwindow.h"
#include "win32/mainwindow.h"
#include "win32/stage/stageini.h"
#include "win32/stage/stagewindow.h"
#include "win32/usage.h"
#include "win32/winapp.h"

#include <windows.h>
#include <mmsystem.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace korvelo;
using namespace korvelo::win32;

struct Options {
    bool help = false;
    bool version = false;
    bool listDevices = false;
    stage::StageOptions stage;  // --stage, its settings and --precise
    std::optional<UINT> device;
    std::string error;  // empty when the command line is understood
};

// A whole decimal number that fits; anything else is refused.
std::optional<unsigned long> wholeNumber(const std::string& text)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoul(text);
}

Options parse(const std::vector<std::string>& args)
{
    Options o;
    // The stage view's options that take a value, as "--name VALUE" or
    // "--name=VALUE".
    const std::pair<std::string, std::optional<std::string>*> valued[] = {
        {"--reference", &o.stage.reference}, {"--mode", &o.stage.mode},
        {"--instrument", &o.stage.instrument}, {"--tuning", &o.stage.tuning}};
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool taken = false;
        for (const auto& [name, value] : valued) {
            if (arg == name) {
                if (i + 1 >= args.size()) {
                    o.error = name + " needs a value";
                    return o;
                }
                *value = args[++i];
                taken = true;
            } else if (arg.rfind(name + "=", 0) == 0) {
                *value = arg.substr(name.size() + 1);
                taken = true;
            }
        }
        if (taken)
            continue;
        if (arg == "--stage") {
            o.stage.stage = true;
        } else if (arg == "--help" || arg == "-h" || arg == "/?") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--list-devices") {
            o.listDevices = true;
        } else if (arg == "--precise") {
            o.stage.precise = true;
        } else if (arg == "--device" || arg.rfind("--device=", 0) == 0) {
            std::string value;
            if (arg == "--device") {
                if (i + 1 >= args.size()) {
                    o.error = "--device needs a device number";
                    return o;
                }
                value = args[++i];
            } else {
                value = arg.substr(9);
            }
            const auto n = wholeNumber(value);
            if (!n) {
                o.error = "--device needs a device number (0, 1, ...), not \"" + value + "\"";
                return o;
            }
            o.device = static_cast<UINT>(*n);
        } else {
            o.error = "unknown option \"" + arg + "\"";
            return o;
        }
    }
    if (o.error.empty())
        o.error = stage::stageOptionsProblem(o.stage);
    return o;
}

std::vector<std::string> arguments()
{
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide && i < count; ++i)
        args.push_back(narrow(wide[i]));
    LocalFree(wide);
    return args;
}

// Text for the user outside the window: to the standard stream when there
// is one (a console or a redirection), else to the console the program was
// started from, else in a message box.
void tell(const std::string& text, bool error)
{
    const auto write = [&text](HANDLE h) {
        if (!h || h == INVALID_HANDLE_VALUE || GetFileType(h) == FILE_TYPE_UNKNOWN)
            return false;
        DWORD written = 0;
        return WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
               written == text.size();
    };
    if (write(GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE)))
        return;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        const bool done = write(console);
        if (console != INVALID_HANDLE_VALUE)
            CloseHandle(console);
        if (done)
            return;
    }
    MessageBoxW(nullptr, widen(messageBoxLayout(text)).c_str(), widen(layout::ApplicationTitle).c_str(),
                MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

std::unique_ptr<TMain> g_main;
std::unique_ptr<StageWindow> g_stage;
std::unique_ptr<WaveTunerDevices> g_devices;

void shutDown()
{
    if (g_stage) {
        g_stage->shutDown();
        g_stage.reset();
    }
    if (g_main) {
        ShowWindow(g_main->handle(), SW_HIDE);
        g_main->MainDestroy();
    }
    destroyAboutBoxes();
    g_main.reset();
    consoleShutDownDone();
}

// Halt: the shut-down runs, then the program ends at once with status 0.
[[noreturn]] void halt()
{
    shutDown();
    std::fflush(nullptr);
    std::exit(0);
}

// The stage view: drawn as vectors at each monitor's own scale, so the
// process is per-monitor aware (v2) rather than scaled by the system.
int runStage(const Options& options)
{
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    const auto setContext = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    if (!setContext || !setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
        SetProcessDPIAware();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    StageIni settings(StageIni::defaultPath());
    const stage::StageChoice choice = stage::stageChoiceFrom(options.stage);
    if (choice.instrument == stage::OwnInstrumentId && choice.tuning) {
        if (const std::string problem = stage::ownTuningProblem(settings.ownTunings(), *choice.tuning);
            !problem.empty()) {
            tell("korvelo: " + problem + "\n", true);
            return 2;
        }
    }
    installConsoleControl();
    setShowMessage([](const std::string& text) { showMessageBox(text); });
    setShowMessageOnAnyThread([](const std::string& text) { showMessageBox(text); });
    setHalt([] { halt(); });

    g_devices = std::make_unique<WaveTunerDevices>(options.device.value_or(WAVE_MAPPER));
    g_stage = std::make_unique<StageWindow>(*g_devices, settings, choice);
    setConsoleControlTarget(g_stage->handle());
    g_stage->show();
    int status = 0;
    MSG message{};
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            status = static_cast<int>(message.wParam);
            break;
        }
        if (got == -1) {
            status = 1;
            break;
        }
        if (g_stage && g_stage->takeKey(message))
            continue;
        dispatch(message);
    }
    shutDown();
    return status;
}

}  // namespace

int main()
{
    const Options options = parse(arguments());
    if (!options.error.empty()) {
        tell("korvelo: " + options.error + "\n\n" + Usage, true);
        return 2;
    }
    if (options.help) {
        tell(Usage, false);
        return 0;
    }
    if (options.version) {
        tell(std::string(layout::ApplicationTitle) + " " KORVELO_VERSION "\n" + LicenceNotice, false);
        return 0;
    }
    if (options.listDevices) {
        // The numbers --device accepts, each with the name the system gives it.
        std::string list;
        for (const SystemWaveInput& input : systemWaveInputs())
            list += std::to_string(input.number) + " " + (input.name ? narrow(*input.name) : std::string("(no name)")) + "\n";
        tell(list.empty() ? std::string("korvelo: there is no wave-input device\n") : list, list.empty());
        return list.empty() ? 1 : 0;
    }
    if (options.device) {
        const UINT count = waveInGetNumDevs();
        if (*options.device >= count) {
            tell("korvelo: there is no wave-input device " + std::to_string(*options.device) + " (there are " +
                     std::to_string(count) + ")\n",
                 true);
            return 2;
        }
    }

    if (options.stage.stage)
        return runStage(options);

    // Positions, sizes and font heights are pixels; the About box scales
    // itself to the screen's resolution.
    SetProcessDPIAware();
    // The meter's accessible object is handed to other programs through
    // COM, in the window thread's apartment.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    installConsoleControl();
    setShowMessage([](const std::string& text) { showMessageBox(text); });
    // A message box belongs to the thread that opens it: the block watch's
    // shows while the window's thread may be held by a device.
    setShowMessageOnAnyThread([](const std::string& text) { showMessageBox(text); });
    setHalt([] { halt(); });

    g_devices = std::make_unique<WaveTunerDevices>(options.device.value_or(WAVE_MAPPER));
    g_main = std::make_unique<TMain>(*g_devices, [] { Halt(); });
    g_main->form().setPreciseReading(options.stage.precise);
    HelpWindow help;
    help.setAnchor(g_main->handle());
    g_main->setHelpHandler([&help](int topic) { help.helpContext(g_main->helpFile(), topic); });
    g_main->show();
    setConsoleControlTarget(g_main->handle());
    createAboutBox(g_main->handle());

    const int status = runMessageLoop();
    shutDown();
    return status;
}
