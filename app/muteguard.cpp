// SPDX-License-Identifier: GPL-3.0-or-later
// korvelo-muteguard: the keeper of one playback mute switch for all the
// tuners of a user (platform/mute/muteguard.h); started by the first tuner that
// mutes the switch, not by hand. Its standard input is that tuner's
// connection; later tuners connect to its socket. When the last of them
// has gone, it puts the switch back to the state saved before the first.
//
//   korvelo-muteguard --mixer-backend NAME --mixer-device DEVICE --restore on|off
//                     --socket PATH [--server ADDRESS --sink NAME]

#include "devices/mixer.h"
#include "platform/mm/mixerapi.h"
#include "platform/mute/muteguard.h"
#include "platform/soundserver/sinkswitch.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace korvelo;
using Clock = std::chrono::steady_clock;

// While no sound server takes the write (stopped, restarting), try again
// this often, and give up after this long.
constexpr auto RetryInterval = std::chrono::milliseconds(200);
constexpr auto GiveUpAfter = std::chrono::minutes(5);
// The lock beside the socket is held by a tuner only while it joins.
constexpr auto LockBound = std::chrono::seconds(2);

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

class Keeper {
public:
    Keeper(SwitchTarget target, bool saved, std::string socketPath)
        : m_target(std::move(target)), m_saved(saved), m_socketPath(std::move(socketPath))
    {
    }

    // Listens on the socket; false when it cannot.
    bool listen()
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (m_socketPath.size() >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_listener < 0)
            return false;
        // Our starter holds the lock and has removed what a dead keeper left.
        if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_listener, 16) != 0)
            return false;
        m_lockPath = m_socketPath.substr(0, m_socketPath.rfind('.')) + ".lock";
        return true;
    }

    // Runs until the switch is back (0) or the write was given up (1).
    int run(int first)
    {
        m_clients[first] = {};
        Clock::time_point giveUp{};
        bool pending = false;
        for (;;) {
            std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
            for (const auto& [fd, client] : m_clients)
                fds.push_back({fd, POLLIN, 0});
            const int timeout = pending ? static_cast<int>(RetryInterval.count()) : -1;
            const int ready = ::poll(fds.data(), fds.size(), timeout);
            if (ready < 0 && errno != EINTR)
                return 1;
            if (fds[0].revents)
                acceptAll();
            int leaving = -1;
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents && readClient(fds[i].fd)) {
                    // The last word of this client: it leaves (or its end closed).
                    if (leaving < 0 && m_clients[fds[i].fd].leaving)
                        leaving = fds[i].fd;
                    else
                        drop(fds[i].fd);
                }
            }
            if (!m_clients.empty() && !(m_clients.size() == 1 && leaving >= 0)) {
                if (leaving >= 0) {
                    muteSendWord(leaving, muteword::Kept);
                    drop(leaving);
                }
                pending = false;
                continue;
            }
            // No tuner holds the switch any more (or only the one leaving).
            if (!pending) {
                pending = true;
                giveUp = Clock::now() + GiveUpAfter;
            }
            const Outcome outcome = restore();
            if (outcome == Outcome::Joined) {
                if (leaving >= 0) {
                    muteSendWord(leaving, muteword::Kept);
                    drop(leaving);
                }
                pending = false;
                continue;
            }
            if (leaving >= 0) {
                muteSendWord(leaving, outcome == Outcome::Restored ? muteword::Restored : muteword::Pending);
                drop(leaving);
            }
            if (outcome == Outcome::Restored)
                return 0;
            if (Clock::now() >= giveUp) {
                std::fprintf(stderr,
                             "korvelo-muteguard: the playback mute switch could not be put back %s: "
                             "no mixer took the write for five minutes\n",
                             m_saved ? "on" : "off");
                std::lock_guard<Lock> lock(m_lock);
                ::unlink(m_socketPath.c_str());
                return 1;
            }
        }
    }

private:
    struct Client {
        std::string said;
        bool leaving = false;
    };
    enum class Outcome { Restored, Failed, Joined };

    // The lock beside the socket, taken within a bound: while it is held no
    // tuner is between its connect and its join.
    struct Lock {
        explicit Lock(const std::string& path) : m_path(path) {}
        void lock()
        {
            m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            const auto deadline = Clock::now() + LockBound;
            while (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0 && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        void unlock()
        {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = -1;
        }
        const std::string& m_path;
        int m_fd = -1;
    };

    void acceptAll()
    {
        for (;;) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            m_clients[fd] = {};
        }
    }

    // Reads what the client said; true when it has no more to say (its
    // leave, or its end closed).
    bool readClient(int fd)
    {
        Client& c = m_clients[fd];
        char buffer[64];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return false;
        if (n <= 0)
            return true;
        c.said.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = c.said.find('\n')) != std::string::npos;) {
            const std::string word = c.said.substr(0, end + 1);
            c.said.erase(0, end + 1);
            if (word == muteword::Join) {
                muteSendWord(fd, m_saved ? muteword::SavedOn : muteword::SavedOff);
            } else if (word == muteword::Leave) {
                c.leaving = true;
                return true;
            } else {
                return true;  // not one of ours: that client is done
            }
        }
        return c.said.size() > 64;
    }

    void drop(int fd)
    {
        m_clients.erase(fd);
        ::close(fd);
    }

    // Under the lock: a tuner that connected meanwhile keeps the switch as
    // it is; otherwise the write, and once it went through the socket goes,
    // so the next tuner makes a keeper of its own.
    Outcome restore()
    {
        std::lock_guard<Lock> lock(m_lock);
        const std::size_t before = m_clients.size();
        acceptAll();
        if (m_clients.size() > before)
            return Outcome::Joined;
        if (!write())
            return Outcome::Failed;
        ::unlink(m_socketPath.c_str());
        return Outcome::Restored;
    }

    bool write() const
    {
        if (m_target.onServer())
            return writeSinkMute(m_target, m_saved);
        Tmixer mixer;
        mixer.LastResult = -1;  // stays so unless the write itself was made
        mixer.SetMute(m_saved);
        return mixer.LastResult == 0;
    }

    const SwitchTarget m_target;
    const bool m_saved;
    const std::string m_socketPath;
    std::string m_lockPath;
    Lock m_lock{m_lockPath};
    int m_listener = -1;
    std::map<int, Client> m_clients;
};

} // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> values;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        static const char* const known[] = {"--mixer-backend", "--mixer-device", "--restore",
                                            "--socket", "--server", "--sink"};
        bool ok = false;
        for (const char* k : known)
            ok = ok || option == k;
        if (!ok)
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
    Keeper keeper(target, restore == "on", values["--socket"]);
    if (!keeper.listen()) {
        std::fprintf(stderr, "korvelo-muteguard: cannot listen on %s: %s\n", values["--socket"].c_str(),
                     std::strerror(errno));
        return 1;
    }
    if (!muteSendWord(0, muteword::Ready))
        return 1;
    return keeper.run(0);
}
