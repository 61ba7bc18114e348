// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mute/muteguard.h"

#ifdef _WIN32

// No guard process on Windows yet: the shut-down's own restore is the only
// one there.
namespace korvelo {
std::string muteGuardStart(const std::function<bool()>&) { return {}; }
bool muteGuardFinish() { return false; }
bool muteGuardHeld() { return false; }
std::string muteGuardProgram() { return "korvelo-muteguard.exe"; }
} // namespace korvelo

#else

#include "platform/mm/mixerapi.h"
#include "platform/soundserver/sinkswitch.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvelo {

namespace {

using Clock = std::chrono::steady_clock;

// How long a tuner waits for the lock beside the keeper's socket (held by a
// tuner joining or a keeper ending, briefly), for the keeper to take its
// connection (one with too many strangers on it may not), for a new keeper
// to say it listens, and for an answer to a join. A keeper that does not
// answer in time is ended: it must not wake up later and write the switch.
// So a start-up waits for the keeper 8 s at the most.
constexpr int LockMilliseconds = 3000;
constexpr int ConnectMilliseconds = 3000;
constexpr int ReadyMilliseconds = 3000;
constexpr int AnswerMilliseconds = 2000;
// How often the lock and a full socket are tried again.
constexpr int PollMilliseconds = 10;
// The answer to the leave: the keeper's write, one question to the server
// (bounded by half a second). A server that does not answer holds the end
// no longer than this; the keeper goes on trying after it.
constexpr int LeaveMilliseconds = 800;

struct Hold {
    bool active = false;
    SwitchTarget target;
    MixerSelection mixer;
    std::string socketPath;
    std::string lockPath;
    bool saved = false;  // the state the switch goes back to
    int fd = -1;         // the connection to the keeper
    std::thread watcher;
    int wake[2] = {-1, -1};
    bool leaving = false;
};

std::mutex g_mutex;  // guards g_hold between the program and the watcher
Hold g_hold;

std::string systemError(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

// One line (up to its newline), the other end closing, the time being up or
// `stop` becoming readable (the program leaving: -1 for none) ending it
// short.
std::string awaitLine(int fd, int milliseconds, int stop = -1)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    std::string got;
    while (got.empty() || got.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || got.size() > 64)
            return {};
        pollfd p[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
        const int ready = ::poll(p, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || p[1].revents)
            return {};
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        got.push_back(c);
    }
    return got;
}

// Waits a little; false when `stop` says the program is leaving.
bool pause(int stop, int milliseconds)
{
    pollfd p{stop, POLLIN, 0};
    return ::poll(&p, 1, milliseconds) <= 0 || !p.revents;
}

void endAndReap(pid_t pid)
{
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Whether `folder` is a folder of this user's alone (made so when missing):
// not a link, not another's, not open to others.
bool privateFolder(const std::string& folder, std::string& why)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = systemError("no folder " + folder + " for the mute switch's keeper", errno);
        return false;
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 077) != 0) {
        why = folder + " is not a private folder of this user";
        return false;
    }
    return true;
}

std::string absoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? value : "";
}

// The user's own folder for the keepers' sockets: in the runtime folder
// where there is one. Without it, one every tuner of the user finds the
// same way: the temporary folder's korvelo-UID, or, where another user
// (or anything else) holds that name, the user's cache folder. Refused when
// not ours alone.
std::string keeperFolder(std::string& why)
{
    if (const std::string runtime = absoluteEnv("XDG_RUNTIME_DIR"); !runtime.empty()) {
        const std::string folder = runtime + "/korvelo";
        if (privateFolder(folder, why))
            return folder;
        why += "; the mute switch gets no keeper";
        return {};
    }
    const std::string temporary = absoluteEnv("TMPDIR");
    const std::string shared = (temporary.empty() ? std::string("/tmp") : temporary) + "/korvelo-"
                               + std::to_string(::getuid());
    std::string taken;
    if (privateFolder(shared, taken))
        return shared;
    std::string cache = absoluteEnv("XDG_CACHE_HOME");
    if (cache.empty()) {
        const std::string home = absoluteEnv("HOME");
        if (home.empty()) {
            why = taken + ", and there is no home folder; the mute switch gets no keeper";
            return {};
        }
        cache = home + "/.cache";
        ::mkdir(cache.c_str(), 0700);
    }
    const std::string folder = cache + "/korvelo";
    if (!privateFolder(folder, why)) {
        why = taken + ", nor is " + why + "; the mute switch gets no keeper";
        return {};
    }
    return folder;
}

// FNV-1a: a short file name for the switch's key.
std::string keyName(const std::string& key)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const unsigned char c : key) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

bool lockWithin(int fd, int milliseconds, int stop)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline)
            return false;
        if (!pause(stop, PollMilliseconds))
            return false;
    }
    return true;
}

enum class Connected { Yes, NoKeeper, Full };

// A connection to the keeper's socket in `fd`; Full when a keeper listens
// but has not taken it within the bound (its queue is full).
Connected connectWithin(const std::string& path, int milliseconds, int stop, int& fd)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return Connected::NoKeeper;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return Connected::NoKeeper;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return Connected::Yes;
        const int err = errno;
        ::close(fd);
        fd = -1;
        if (err != EAGAIN && err != EINTR)
            return Connected::NoKeeper;
        if (Clock::now() >= deadline || !pause(stop, PollMilliseconds))
            return Connected::Full;
    }
}

// Spawns the keeper with its first tuner's connection as fd 0 and no
// standard output (it outlives us: whoever reads ours until it closes must
// not wait for it), in a session of its own (a terminal's signals for the
// tuner do not reach it), with every signal at its default and none blocked.
int spawnKeeper(const std::string& program, char* const argv[], int fd, pid_t& pid)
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

// Under the lock: a connection to the switch's keeper, joined, with the
// state it holds in `saved`. When none listens, a new keeper saving the
// switch as `readSwitch` reads it now (no keeper can be putting it back
// meanwhile: that is done under this lock), or `saved` when there is no
// read (a keeper replaced, with the state its tuners know).
int joinLocked(const Hold& h, bool& saved, const std::function<bool()>& readSwitch, int stop, std::string& why)
{
    int fd = -1;
    const Connected connected = connectWithin(h.socketPath, ConnectMilliseconds, stop, fd);
    if (connected == Connected::Yes) {
        const std::string answer
            = muteSendWord(fd, muteword::Join) ? awaitLine(fd, AnswerMilliseconds, stop) : std::string();
        if (answer == muteword::SavedOn || answer == muteword::SavedOff) {
            saved = answer == muteword::SavedOn;
            return fd;
        }
        ::close(fd);
        why = "the mute switch's keeper at " + h.socketPath + " did not answer";
        return -1;
    }
    if (connected == Connected::Full) {
        why = "the mute switch's keeper at " + h.socketPath + " takes no connection";
        return -1;
    }
    if (readSwitch)
        saved = readSwitch();
    // Nobody listens: what is there is left by a keeper that died.
    ::unlink(h.socketPath.c_str());
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        why = systemError("no connection for the mute switch's keeper", errno);
        return -1;
    }
    const std::string program = muteGuardProgram();
    std::vector<std::string> words{program,
                                   "--mixer-backend", h.mixer.backend,
                                   "--mixer-device", h.mixer.device,
                                   "--restore", saved ? "on" : "off",
                                   "--socket", h.socketPath};
    if (h.target.onServer()) {
        words.insert(words.end(), {"--server", h.target.server, "--sink", h.target.sink});
    }
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int err = spawnKeeper(program, argv.data(), pair[1], pid);
    ::close(pair[1]);
    if (err) {
        ::close(pair[0]);
        why = systemError("the mute switch's keeper " + program + " could not be started", err);
        return -1;
    }
    if (awaitLine(pair[0], ReadyMilliseconds, stop) != muteword::Ready) {
        ::close(pair[0]);
        endAndReap(pid);
        why = "the mute switch's keeper " + program + " did not answer";
        return -1;
    }
    // Reaped when it ends before us (a keeper that died and is replaced);
    // otherwise it outlives us.
    ::waitpid(pid, nullptr, WNOHANG);
    return pair[0];
}

// Takes the lock beside the socket and joins; `stop` readable ends the
// waits short.
int join(const Hold& h, bool& saved, const std::function<bool()>& readSwitch, int stop, std::string& why)
{
    const int lock = ::open(h.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) {
        why = systemError("the mute switch's lock " + h.lockPath, errno);
        return -1;
    }
    int fd = -1;
    if (lockWithin(lock, LockMilliseconds, stop))
        fd = joinLocked(h, saved, readSwitch, stop, why);
    else
        why = "the mute switch's lock " + h.lockPath + " stayed taken";
    ::close(lock);
    return fd;
}

// Watches the connection: a keeper that died (its end closed without our
// leave) is replaced at once, with the saved state this program knows.
void watch()
{
    for (;;) {
        int fd = -1;
        int wake = -1;
        {
            std::lock_guard lock(g_mutex);
            if (g_hold.leaving)
                return;
            fd = g_hold.fd;
            wake = g_hold.wake[0];
        }
        pollfd p[2] = {{wake, POLLIN, 0}, {fd, POLLIN, 0}};
        const int ready = ::poll(p, fd >= 0 ? 2 : 1, fd >= 0 ? -1 : 200);
        if (ready < 0 && errno == EINTR)
            continue;
        if (p[0].revents)
            return;
        if (fd >= 0) {
            if (!p[1].revents)
                continue;
            char buffer[64];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR)))
                continue;  // nothing is said unasked; only the end counts
        }
        // The keeper is gone: join (and so make) another.
        std::unique_lock lock(g_mutex);
        if (g_hold.leaving)
            return;
        if (g_hold.fd >= 0)
            ::close(g_hold.fd);
        g_hold.fd = -1;
        Hold copy;
        copy.target = g_hold.target;
        copy.mixer = g_hold.mixer;
        copy.socketPath = g_hold.socketPath;
        copy.lockPath = g_hold.lockPath;
        bool saved = g_hold.saved;
        lock.unlock();
        std::string why;
        const int joined = join(copy, saved, nullptr, wake, why);
        lock.lock();
        if (g_hold.leaving) {
            if (joined >= 0)
                ::close(joined);
            return;
        }
        g_hold.fd = joined;
        g_hold.saved = saved;
        if (joined < 0)
            std::fprintf(stderr, "korvelo: the mute switch's keeper died and %s; trying again\n", why.c_str());
    }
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

std::string muteGuardStart(const std::function<bool()>& readSwitch)
{
    if (muteGuardHeld())
        return {};
    Hold h;
    h.mixer = mixerSelection();
    if (h.mixer.backend == "fake")
        return {};
    std::string why;
    const std::string folder = keeperFolder(why);
    if (folder.empty())
        return why;
    h.target = currentSwitchTarget(h.mixer.device);
    const std::string name = folder + "/mute-" + keyName(h.target.key);
    h.socketPath = name + ".socket";
    h.lockPath = name + ".lock";
    if (h.socketPath.size() >= sizeof(sockaddr_un::sun_path))
        return "the mute switch's keeper's socket " + h.socketPath + " has too long a name for a socket";
    const int fd = join(h, h.saved, readSwitch, -1, why);
    if (fd < 0)
        return why;
    if (::pipe2(h.wake, O_CLOEXEC) != 0) {
        const int err = errno;
        ::close(fd);
        return systemError("no watch on the mute switch's keeper", err);
    }
    h.fd = fd;
    h.active = true;
    std::lock_guard lock(g_mutex);
    g_hold = std::move(h);
    g_hold.watcher = std::thread(watch);
    return {};
}

bool muteGuardHeld()
{
    std::lock_guard lock(g_mutex);
    return g_hold.active;
}

bool muteGuardFinish()
{
    std::thread watcher;
    {
        std::lock_guard lock(g_mutex);
        if (!g_hold.active)
            return false;
        g_hold.leaving = true;
        watcher = std::move(g_hold.watcher);
    }
    const char wake = 1;
    while (::write(g_hold.wake[1], &wake, 1) < 0 && errno == EINTR) {
    }
    if (watcher.joinable())
        watcher.join();
    Hold h;
    {
        std::lock_guard lock(g_mutex);
        h = std::exchange(g_hold, Hold{});
    }
    ::close(h.wake[0]);
    ::close(h.wake[1]);
    if (h.fd < 0) {
        // No keeper could be made again since the last one died.
        return false;
    }
    // The keeper writes the switch back if this was the last hold, and
    // answers once it has; a keeper that says nothing in time still has
    // our end closing, which it takes the same way.
    if (muteSendWord(h.fd, muteword::Leave))
        awaitLine(h.fd, LeaveMilliseconds);
    ::close(h.fd);
    return true;
}

bool muteSendWord(int fd, const char* text)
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

} // namespace korvelo

#endif
