// korvelo-muteguard: started by the tuner before it turns the playback mute
// switch on (platform/muteguard.h), not by hand. Its standard input is the
// connection to the tuner; when that closes without the tuner saying the
// switch is back, it puts the switch back as the tuner's shut-down would.
//
//   korvelo-muteguard --mixer-backend NAME --mixer-device DEVICE --restore on|off

#include "devices/mixer.h"
#include "platform/mixerapi.h"
#include "platform/muteguard.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using namespace korvelo;
using Clock = std::chrono::steady_clock;

// While no sound server takes the write (stopped, restarting), try again
// this often, and give up after this long.
constexpr auto RetryInterval = std::chrono::milliseconds(200);
constexpr auto GiveUpAfter = std::chrono::minutes(5);

int usage(const std::string& why)
{
    std::fprintf(stderr,
                 "korvelo-muteguard: %s\n"
                 "usage: korvelo-muteguard --mixer-backend NAME --mixer-device DEVICE --restore on|off\n"
                 "(started by korvelo itself; its standard input is the connection to it)\n",
                 why.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string backend;
    std::string device;
    std::string restore;
    bool haveBackend = false;
    bool haveDevice = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        std::string* target = nullptr;
        if (option == "--mixer-backend") {
            target = &backend;
            haveBackend = true;
        } else if (option == "--mixer-device") {
            target = &device;
            haveDevice = true;
        } else if (option == "--restore") {
            target = &restore;
        } else {
            return usage("unknown option: " + option);
        }
        if (++i == argc)
            return usage(option + ": needs a value");
        *target = argv[i];
    }
    if (!haveBackend || !haveDevice)
        return usage("--mixer-backend and --mixer-device are both needed");
    if (restore != "on" && restore != "off")
        return usage("--restore: on or off, not '" + restore + "'");
    const bool muted = restore == "on";

    // Signals meant for the tuner (a terminal's interrupt, a hang-up, a
    // signal to everything of that name) must not end the guard before the
    // tuner has gone; it ends by itself once it has.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        std::signal(s, SIG_IGN);

    if (mixerSelectBackend(backend, device) != MMSYSERR_NOERROR)
        return usage("unknown mixer back end: " + backend);

    if (muteGuardAwaitEnd(0))
        return 0;

    // The tuner ended without putting the switch back, or its own write did
    // not go through: write it as its shut-down does, until a server takes it.
    const auto giveUp = Clock::now() + GiveUpAfter;
    for (;;) {
        Tmixer mixer;
        mixer.LastResult = -1;  // stays so unless the write itself was made
        mixer.SetMute(muted);
        if (mixer.LastResult == 0)
            return 0;
        if (Clock::now() >= giveUp) {
            std::fprintf(stderr,
                         "korvelo-muteguard: the playback mute switch could not be put back %s: "
                         "no mixer took the write for five minutes\n",
                         muted ? "on" : "off");
            return 1;
        }
        std::this_thread::sleep_for(RetryInterval);
    }
}
