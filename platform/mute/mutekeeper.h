// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keeper of one playback mute switch for all the tuners of a user
// (korvelo-muteguard; platform/mute/muteguard.h is the tuners' side). It
// listens on its socket, answers each tuner's join with the saved state,
// and puts the switch back when the last tuner that joined has gone.
//
// Everything it does is bounded, so that no stranger on the socket can
// keep the switch on or the keeper busy: a connection holds the switch
// only once it has joined, and one that has not within a second is
// closed; there are at most so many connections at once; out of
// descriptors, the listener waits (a bounded while, or until a connection
// ends) instead of being polled in vain. While tuners hold the switch on
// a sound server, a server started anew (its cookie changed) has its
// switch muted again. A write no server takes is retried for five minutes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace korvelo {

struct KeeperBounds {
    // A connection that has not joined within this is closed.
    std::chrono::milliseconds joinDeadline{1000};
    // Connections at once, joined or not; the rest wait to be taken.
    std::size_t maxConnections = 128;
    // While no server takes the write: again this often, for this long.
    std::chrono::milliseconds retryInterval{200};
    std::chrono::milliseconds giveUpAfter{std::chrono::minutes(5)};
    // Out of descriptors, the listener is looked at again after this, or
    // as soon as a connection ends.
    std::chrono::milliseconds descriptorRecheck{250};
    // How often the sound server is asked whether it is the same one.
    std::chrono::milliseconds serverCheck{1000};
};

// The switch as the keeper reaches it.
struct KeptSwitch {
    // Writes the switch; true once the write went through.
    std::function<bool(bool muted)> write;
    // What names the sound server's running instance (its cookie), nothing
    // when none answers; empty for a switch on no server.
    std::function<std::optional<std::uint32_t>()> serverInstance;
};

class MuteKeeper final {
public:
    MuteKeeper(std::string socketPath, bool saved, KeptSwitch kept, KeeperBounds bounds = {});
    ~MuteKeeper();
    MuteKeeper(const MuteKeeper&) = delete;
    MuteKeeper& operator=(const MuteKeeper&) = delete;

    // Listens on the socket (its starter holds the lock beside it and has
    // removed what a dead keeper left); false, with errno, when it cannot.
    bool listen();

    // Serves `first` (its starter's connection, joined from the start) and
    // every later tuner until the switch is back (0) or its write was
    // given up (1).
    int run(int first);

    // How often taking a connection failed for want of descriptors.
    std::size_t descriptorShortages() const { return m_descriptorShortages; }

private:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        Clock::time_point since;
        std::string said;
        bool joined = false;
        bool leaving = false;
    };
    enum class Outcome { Restored, Failed, Busy };

    void acceptWaiting();
    bool readFrom(int fd, Connection& c);
    void drop(int fd);
    void answerLeaving(const char* word);
    void checkServer();
    Outcome restore();
    bool tryLock();
    void unlock();

    const std::string m_socketPath;
    const std::string m_lockPath;
    const bool m_saved;
    const KeptSwitch m_kept;
    const KeeperBounds m_bounds;
    int m_listener = -1;
    int m_lock = -1;
    std::map<int, Connection> m_connections;
    Clock::time_point m_listenAgain{};
    std::optional<std::uint32_t> m_server;
    bool m_serverMuted = true;
    std::size_t m_descriptorShortages = 0;
};

// The program korvelo-muteguard: its options, the signals it leaves to the
// tuners, and the switch it keeps; `writeControlDevice` writes a control
// device's own switch (the devices' mixer), the sound server's sinks are
// written here.
int muteKeeperMain(int argc, char** argv, const std::function<bool(bool muted)>& writeControlDevice);

} // namespace korvelo
