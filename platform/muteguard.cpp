#include "muteguard.h"

#ifdef _WIN32

// No guard process on Windows yet: the shut-down's own restore is the only
// one there.
namespace korvelo {
std::string muteGuardStart(bool) { return {}; }
void muteGuardFinish() {}
bool muteGuardAwaitEnd(int) { return false; }
std::string muteGuardProgram() { return "korvelo-muteguard.exe"; }
} // namespace korvelo

#else

#include "mixerapi.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvelo {

namespace {

// The connection's words.
constexpr char Ready[] = "ready\n";        // guard to tuner: it is waiting
constexpr char Restored[] = "restored\n";  // tuner to guard: the switch is back
// How long the tuner waits for the guard to say it is ready. A guard that
// does not answer is ended: it must not wake up later and write the switch
// while the tuner runs.
constexpr int ReadyMilliseconds = 3000;

struct Guard {
    pid_t pid = -1;
    int fd = -1;
    bool muted = false;
    std::uint64_t writesBefore = 0;
};

std::mutex g_mutex;
Guard g_guard;

std::string systemError(const char* what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

bool sendAll(int fd, const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::send(fd, text, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads what arrives until `expected` is complete, the other end closes or
// the time is up.
bool awaitWord(int fd, const char* expected, int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::string got;
    const std::size_t length = std::strlen(expected);
    while (got.size() < length) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[16];
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, length - got.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got == expected;
}

void endAndReap(pid_t pid)
{
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Spawns the guard with its end of the connection as fd 0 and no standard
// output (it may outlive us: whoever reads ours until it closes must not
// wait for it), in a session of its own (a terminal's signals for the tuner
// do not reach it), with every signal at its default and none blocked.
int spawnGuard(const std::string& program, char* const argv[], int fd, pid_t& pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (int err = posix_spawn_file_actions_init(&actions))
        return err;
    if (int err = posix_spawnattr_init(&attributes)) {
        posix_spawn_file_actions_destroy(&actions);
        return err;
    }
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    int err = posix_spawn_file_actions_adddup2(&actions, fd, 0);
    if (!err)
        err = posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!err)
        err = posix_spawnattr_setsigmask(&attributes, &none);
    if (!err)
        err = posix_spawnattr_setsigdefault(&attributes, &all);
    if (!err)
        err = posix_spawnattr_setflags(&attributes,
                                       POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (!err)
        err = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return err;
}

} // namespace

std::string muteGuardProgram()
{
    constexpr char Name[] = "korvelo-muteguard";
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return Name;
    std::string folder(self, static_cast<std::size_t>(n));
    folder.erase(folder.rfind('/') + 1);
    // Beside the program in the build tree, in its libexec folder once
    // installed.
    const std::string beside = folder + Name;
    if (::access(beside.c_str(), X_OK) == 0)
        return beside;
    return folder + KORVELO_MUTEGUARD_FROM_BIN "/" + Name;
}

std::string muteGuardStart(bool muted)
{
    muteGuardFinish();
    const MixerSelection selection = mixerSelection();
    if (selection.backend == "fake")
        return {};

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return systemError("no connection for the mute switch's guard", errno);
    const std::string program = muteGuardProgram();
    std::string backend = selection.backend;
    std::string device = selection.device;
    std::string restore = muted ? "on" : "off";
    char backendOption[] = "--mixer-backend";
    char deviceOption[] = "--mixer-device";
    char restoreOption[] = "--restore";
    std::string name = program;
    char* const argv[] = {name.data(), backendOption, backend.data(), deviceOption, device.data(),
                          restoreOption, restore.data(), nullptr};
    pid_t pid = -1;
    const int err = spawnGuard(program, argv, pair[1], pid);
    ::close(pair[1]);
    if (err) {
        ::close(pair[0]);
        return systemError(("the mute switch's guard " + program + " could not be started").c_str(), err);
    }
    if (!awaitWord(pair[0], Ready, ReadyMilliseconds)) {
        ::close(pair[0]);
        endAndReap(pid);
        return "the mute switch's guard " + program + " did not answer";
    }
    std::lock_guard lock(g_mutex);
    g_guard = {pid, pair[0], muted, mixerLastWrite().count};
    return {};
}

void muteGuardFinish()
{
    Guard guard;
    {
        std::lock_guard lock(g_mutex);
        guard = std::exchange(g_guard, Guard{});
    }
    if (guard.fd < 0)
        return;
    const MixerWrite last = mixerLastWrite();
    const bool back = last.count > guard.writesBefore && last.result == MMSYSERR_NOERROR
        && (last.value != 0) == guard.muted;
    if (back)
        sendAll(guard.fd, Restored);
    ::close(guard.fd);
    // Reaped here when it has ended already; otherwise it outlives us.
    ::waitpid(guard.pid, nullptr, WNOHANG);
}

bool muteGuardAwaitEnd(int fd)
{
    if (!sendAll(fd, Ready))
        return false;
    std::string got;
    char buffer[64];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Only the word counts; anything longer is not it.
        if (got.size() <= sizeof Restored)
            got.append(buffer, static_cast<std::size_t>(n));
    }
    return got == Restored;
}

} // namespace korvelo

#endif
