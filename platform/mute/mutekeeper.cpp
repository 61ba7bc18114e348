// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mute/mutekeeper.h"

#include "platform/mm/mixerapi.h"
#include "platform/mute/muteguard.h"
#include "platform/soundserver/sinkswitch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace korvelo {

namespace {

// While the lock is taken (a tuner between its connect and its join's
// answer), the restore is tried again this soon.
constexpr auto LockRetry = std::chrono::milliseconds(20);
// What one connection may say before its newline.
constexpr std::size_t LongestWord = 64;

std::string lockPathOf(const std::string& socketPath)
{
    return socketPath.substr(0, socketPath.rfind('.')) + ".lock";
}

int usage(const std::string& why)
{
    std::fprintf(stderr,
                 "korvelo-muteguard: %s\n"
                 "usage: korvelo-muteguard --mixer-backend NAME --mixer-device DEVICE --restore on|off\n"
                 "                         --socket PATH [--server ADDRESS --sink NAME]\n"
                 "(started by korvelo itself; its standard input is the connection to it)\n",
                 why.c_str());
    return 2;
}

} // namespace

MuteKeeper::MuteKeeper(std::string socketPath, bool saved, KeptSwitch kept, KeeperBounds bounds)
    : m_socketPath(std::move(socketPath)),
      m_lockPath(lockPathOf(m_socketPath)),
      m_saved(saved),
      m_kept(std::move(kept)),
      m_bounds(bounds)
{
}

MuteKeeper::~MuteKeeper()
{
    for (const auto& [fd, connection] : m_connections)
        ::close(fd);
    if (m_listener >= 0)
        ::close(m_listener);
    if (m_lock >= 0)
        ::close(m_lock);
}

bool MuteKeeper::listen()
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (m_socketPath.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
    m_lock = ::open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lock < 0)
        return false;
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    return m_listener >= 0
           && ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
           && ::listen(m_listener, 16) == 0;
}

int MuteKeeper::run(int first)
{
    // A stranger that reads nothing must not stall a send.
    ::fcntl(first, F_SETFL, ::fcntl(first, F_GETFL) | O_NONBLOCK);
    m_connections[first] = Connection{Clock::now(), {}, true, false};
    if (m_kept.serverInstance)
        m_server = m_kept.serverInstance();
    auto nextServerCheck = Clock::now() + m_bounds.serverCheck;
    Clock::time_point giveUp{};
    Clock::time_point nextTry{};
    bool pending = false;
    std::vector<pollfd> fds;
    for (;;) {
        const auto now = Clock::now();
        const bool listening = m_connections.size() < m_bounds.maxConnections && now >= m_listenAgain;
        auto wake = Clock::time_point::max();
        if (!listening && m_connections.size() < m_bounds.maxConnections)
            wake = m_listenAgain;
        for (const auto& [fd, c] : m_connections)
            if (!c.joined)
                wake = std::min(wake, c.since + m_bounds.joinDeadline);
        if (pending)
            wake = std::min(wake, nextTry);
        else if (m_kept.serverInstance)
            wake = std::min(wake, nextServerCheck);

        fds.clear();
        if (listening)
            fds.push_back({m_listener, POLLIN, 0});
        for (const auto& [fd, c] : m_connections)
            fds.push_back({fd, POLLIN, 0});
        int timeout = -1;
        if (wake != Clock::time_point::max()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
        }
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR)
            return 1;

        std::size_t i = 0;
        if (listening && fds[i++].revents)
            acceptWaiting();
        for (; ready > 0 && i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            const auto found = m_connections.find(fds[i].fd);
            if (found != m_connections.end() && readFrom(found->first, found->second))
                drop(found->first);
        }
        // Silent too long: it holds nothing and goes.
        const auto after = Clock::now();
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            const int fd = it->first;
            const bool late = !it->second.joined && after >= it->second.since + m_bounds.joinDeadline;
            ++it;
            if (late)
                drop(fd);
        }

        const bool held = std::any_of(m_connections.begin(), m_connections.end(),
                                      [](const auto& entry) { return entry.second.joined && !entry.second.leaving; });
        if (held) {
            answerLeaving(muteword::Kept);
            pending = false;
            if (m_kept.serverInstance && after >= nextServerCheck) {
                checkServer();
                nextServerCheck = Clock::now() + m_bounds.serverCheck;
            }
            continue;
        }
        // No tuner holds the switch any more (or only ones leaving).
        if (!pending) {
            pending = true;
            giveUp = after + m_bounds.giveUpAfter;
            nextTry = after;
        }
        if (after < nextTry)
            continue;
        const Outcome outcome = restore();
        if (outcome == Outcome::Restored) {
            answerLeaving(muteword::Restored);
            return 0;
        }
        if (outcome == Outcome::Busy) {
            nextTry = Clock::now() + LockRetry;
            if (Clock::now() < giveUp)
                continue;
        } else {
            answerLeaving(muteword::Pending);
            nextTry = Clock::now() + m_bounds.retryInterval;
        }
        if (Clock::now() >= giveUp) {
            std::fprintf(stderr,
                         "korvelo-muteguard: the playback mute switch could not be put back %s: "
                         "no mixer took the write for %lld seconds\n",
                         m_saved ? "on" : "off",
                         static_cast<long long>(
                             std::chrono::duration_cast<std::chrono::seconds>(m_bounds.giveUpAfter).count()));
            // Under the lock where it can be had; a tuner joining just now
            // sees the keeper gone and makes another.
            const bool locked = tryLock();
            ::unlink(m_socketPath.c_str());
            if (locked)
                unlock();
            return 1;
        }
    }
}

void MuteKeeper::acceptWaiting()
{
    while (m_connections.size() < m_bounds.maxConnections) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            m_connections[fd] = Connection{Clock::now(), {}, false, false};
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // The waiting connection stays waiting, and the listener would
            // read as ready at once again: it is left out for a while.
            ++m_descriptorShortages;
            m_listenAgain = Clock::now() + m_bounds.descriptorRecheck;
        }
        return;
    }
}

// True when the connection has no more to say: its leave (it stays until
// answered), its end closed, or words not of ours.
bool MuteKeeper::readFrom(int fd, Connection& c)
{
    char buffer[LongestWord];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return false;
    if (n <= 0)
        return true;
    if (c.leaving)
        return true;  // nothing is said after the leave
    c.said.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = c.said.find('\n')) != std::string::npos;) {
        const std::string word = c.said.substr(0, end + 1);
        c.said.erase(0, end + 1);
        if (word == muteword::Join) {
            c.joined = true;
            if (!muteSendWord(fd, m_saved ? muteword::SavedOn : muteword::SavedOff))
                return true;
        } else if (word == muteword::Leave && c.joined) {
            c.leaving = true;
            return false;
        } else {
            return true;
        }
    }
    return c.said.size() > LongestWord;
}

void MuteKeeper::drop(int fd)
{
    m_connections.erase(fd);
    ::close(fd);
    // A descriptor is free again.
    m_listenAgain = {};
}

void MuteKeeper::answerLeaving(const char* word)
{
    std::vector<int> leaving;
    for (const auto& [fd, c] : m_connections)
        if (c.leaving)
            leaving.push_back(fd);
    for (const int fd : leaving) {
        muteSendWord(fd, word);
        drop(fd);
    }
}

void MuteKeeper::checkServer()
{
    const std::optional<std::uint32_t> now = m_kept.serverInstance();
    if (!now)
        return;  // none answers: there is no switch to mute now
    if (!m_server) {
        m_server = now;
        return;
    }
    // A server started anew has its switch as it starts, while tuners
    // listen: it is muted again (once the write goes through; until then,
    // the next check tries again).
    if (*now != *m_server && m_kept.write(true))
        m_server = now;
}

// Under the lock: while it is held a tuner is between its connect and its
// join's answer, and would join a keeper about to end. The write, and once
// it went through the socket goes, so the next tuner makes a keeper of its
// own.
MuteKeeper::Outcome MuteKeeper::restore()
{
    if (!tryLock())
        return Outcome::Busy;
    if (!m_kept.write(m_saved)) {
        unlock();
        return Outcome::Failed;
    }
    ::unlink(m_socketPath.c_str());
    unlock();
    return Outcome::Restored;
}

bool MuteKeeper::tryLock()
{
    for (;;) {
        if (::flock(m_lock, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

void MuteKeeper::unlock()
{
    ::flock(m_lock, LOCK_UN);
}

int muteKeeperMain(int argc, char** argv, const std::function<bool(bool muted)>& writeControlDevice)
{
    std::map<std::string, std::string> values;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        static const char* const known[] = {"--mixer-backend", "--mixer-device", "--restore",
                                            "--socket", "--server", "--sink"};
        if (std::none_of(std::begin(known), std::end(known), [&](const char* k) { return option == k; }))
            return usage("unknown option: " + option);
        if (++i == argc)
            return usage(option + ": needs a value");
        values[option] = argv[i];
    }
    if (!values.count("--mixer-backend") || !values.count("--mixer-device") || !values.count("--socket"))
        return usage("--mixer-backend, --mixer-device and --socket are needed");
    const std::string restore = values["--restore"];
    if (restore != "on" && restore != "off")
        return usage("--restore: on or off, not '" + restore + "'");
    if (values.count("--server") != values.count("--sink") || (values.count("--sink") && values["--sink"].empty()))
        return usage("--server and --sink go together");

    // Signals meant for the tuners (a terminal's interrupt, a hang-up, a
    // signal to everything of that name) must not end the keeper before
    // they have gone; it ends by itself once they have.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        std::signal(s, SIG_IGN);

    if (mixerSelectBackend(values["--mixer-backend"], values["--mixer-device"]) != MMSYSERR_NOERROR)
        return usage("unknown mixer back end: " + values["--mixer-backend"]);

    SwitchTarget target;
    target.server = values["--server"];
    target.sink = values["--sink"];
    KeptSwitch kept;
    if (target.onServer()) {
        kept.write = [target](bool muted) { return writeSinkMute(target, muted); };
        kept.serverInstance = [target] { return serverCookie(target); };
    } else {
        kept.write = writeControlDevice;
    }
    MuteKeeper keeper(values["--socket"], restore == "on", std::move(kept));
    if (!keeper.listen()) {
        std::fprintf(stderr, "korvelo-muteguard: cannot listen on %s: %s\n", values["--socket"].c_str(),
                     std::strerror(errno));
        return 1;
    }
    if (!muteSendWord(0, muteword::Ready))
        return 1;
    return keeper.run(0);
}

} // namespace korvelo
