// SPDX-License-Identifier: GPL-3.0-or-later
// The keeper of the mute switch against its connections, in this process
// over a switch of the test's own: what a join is answered, who holds the
// switch (only those that joined), the bounds on strangers (a join
// deadline, a cap on connections, descriptors running out), the retries
// against a server that does not take the write, and a server started anew
// while tuners listen.

#include "platform/mute/muteguard.h"
#include "platform/mute/mutekeeper.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace korvelo {
namespace {

// No answer the tests wait for takes near this long; it only ends a wait
// that would otherwise never end.
constexpr auto Bound = 10s;

// A line from the keeper, or "" when the connection closed or the bound
// passed.
std::string readLine(int fd, std::chrono::milliseconds bound = Bound)
{
    const auto deadline = Clock::now() + bound;
    std::string got;
    while (got.empty() || got.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
            return {};
        char c = 0;
        if (::read(fd, &c, 1) != 1)
            return {};
        got.push_back(c);
    }
    return got;
}

// True when the keeper closed its end (within the bound).
bool closedByKeeper(int fd, std::chrono::milliseconds bound = Bound)
{
    const auto deadline = Clock::now() + bound;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0)
            return false;
        char buffer[64];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return true;
    }
}

// Closed by the keeper already, without waiting.
bool closedNow(int fd)
{
    return closedByKeeper(fd, 0ms);
}

// The switch as the keeper writes it, and a server whose instance the test
// sets.
struct TestSwitch {
    std::mutex mutex;
    std::vector<bool> writes;
    std::atomic<bool> takesWrites{true};
    std::atomic<std::uint32_t> server{0};  // 0: none answers
    std::atomic<int> asked{0};             // how often the server was asked

    KeptSwitch kept(bool onServer)
    {
        KeptSwitch k;
        k.write = [this](bool muted) {
            if (!takesWrites)
                return false;
            std::lock_guard lock(mutex);
            writes.push_back(muted);
            return true;
        };
        if (onServer) {
            k.serverInstance = [this]() -> std::optional<std::uint32_t> {
                ++asked;
                const std::uint32_t s = server;
                return s ? std::optional<std::uint32_t>(s) : std::nullopt;
            };
        }
        return k;
    }
    std::vector<bool> written()
    {
        std::lock_guard lock(mutex);
        return writes;
    }
    // Waits until the keeper has asked the server `more` times more: all
    // but the last of those asks, and what they led to, are then done.
    bool waitForAsks(int more)
    {
        const int before = asked;
        for (const auto deadline = Clock::now() + Bound; Clock::now() < deadline;) {
            if (asked >= before + more)
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
};

class MuteKeeperTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Every connection closed: a keeper still running ends.
        for (const int fd : m_fds)
            ::close(fd);
        if (m_starter >= 0)
            ::close(m_starter);
        if (m_thread.joinable())
            m_thread.join();
    }

    // Starts a keeper saving `saved`; the test holds its starter's end.
    void start(bool saved, KeeperBounds bounds = {}, bool onServer = false)
    {
        m_keeper = std::make_unique<MuteKeeper>(m_socket, saved, m_switch.kept(onServer), bounds);
        ASSERT_TRUE(m_keeper->listen()) << std::strerror(errno);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        m_starter = pair[0];
        m_thread = std::thread([this, first = pair[1]] { m_status = m_keeper->run(first); });
    }

    // A connection to the keeper's socket, or -1 when it is not taken at
    // once (its queue is full), or with `wait` within the bound.
    int connectNow(bool wait = false)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, m_socket.c_str(), m_socket.size() + 1);
        for (const auto deadline = Clock::now() + Bound;;) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0)
                return -1;
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                m_fds.push_back(fd);
                return fd;
            }
            const int err = errno;
            ::close(fd);
            if (!wait || err != EAGAIN || Clock::now() >= deadline)
                return -1;
            std::this_thread::sleep_for(2ms);
        }
    }

    // A tuner joined: its connection, and the keeper's answer.
    std::pair<int, std::string> join()
    {
        const int fd = connectNow(true);
        if (fd < 0 || !muteSendWord(fd, muteword::Join))
            return {fd, {}};
        return {fd, readLine(fd)};
    }

    std::string leave(int fd)
    {
        return muteSendWord(fd, muteword::Leave) ? readLine(fd) : std::string();
    }

    // The keeper's end, once it has ended (false when it did not in time).
    bool ended()
    {
        for (const auto deadline = Clock::now() + Bound; Clock::now() < deadline;) {
            if (m_status.load())
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    test::TempDir m_folder{"korvelo-keeper"};
    const std::string m_socket = m_folder.file("mute-test.socket");
    TestSwitch m_switch;
    std::unique_ptr<MuteKeeper> m_keeper;
    std::thread m_thread;
    std::atomic<std::optional<int>> m_status{};
    int m_starter = -1;
    std::vector<int> m_fds;
};

// Each join is answered with the state saved when the keeper started, and
// the switch goes back to it only when the last tuner that joined leaves.
class JoinAnswer : public MuteKeeperTest, public ::testing::WithParamInterface<bool> {};

TEST_P(JoinAnswer, IsTheSavedStateAndTheLastLeaveRestoresIt)
{
    const bool saved = GetParam();
    start(saved);
    const auto [second, answer] = join();
    ASSERT_GE(second, 0);
    EXPECT_EQ(answer, saved ? "saved on\n" : "saved off\n");
    EXPECT_EQ(leave(m_starter), "kept\n") << "the switch went back while a tuner that joined holds it";
    EXPECT_TRUE(m_switch.written().empty());
    EXPECT_EQ(leave(second), "restored\n");
    ASSERT_TRUE(ended());
    EXPECT_EQ(m_status.load(), std::optional<int>(0));
    EXPECT_EQ(m_switch.written(), std::vector<bool>{saved});
    EXPECT_NE(::access(m_socket.c_str(), F_OK), 0) << "the socket is left for the next tuner to find";
}

INSTANTIATE_TEST_SUITE_P(Saved, JoinAnswer, ::testing::Values(false, true),
                         [](const auto& row) { return std::string(row.param ? "On" : "Off"); });

// Connections that never join hold nothing: the switch goes back when the
// tuners have gone, while they are still open.
TEST_F(MuteKeeperTest, SilentConnectionsDoNotHoldTheSwitch)
{
    // All of them taken, and none closed before the tuners have gone.
    KeeperBounds bounds;
    bounds.maxConnections = 400;
    bounds.joinDeadline = std::chrono::duration_cast<std::chrono::milliseconds>(Bound * 3);
    start(false, bounds);
    std::vector<int> silent;
    for (int i = 0; i < 300; ++i) {
        const int fd = connectNow(true);
        ASSERT_GE(fd, 0);
        silent.push_back(fd);
    }
    // Joined after the silent ones: the keeper has taken them by then.
    const auto [tuner, answer] = join();
    ASSERT_EQ(answer, "saved off\n");
    ASSERT_EQ(leave(m_starter), "kept\n");
    EXPECT_EQ(leave(tuner), "restored\n") << "a connection that never joined holds the switch";
    ASSERT_TRUE(ended());
    EXPECT_EQ(m_switch.written(), std::vector<bool>{false});
    EXPECT_FALSE(closedNow(silent.back())) << "closed before the keeper ended";
}

TEST_F(MuteKeeperTest, AConnectionThatDoesNotJoinInTimeIsClosed)
{
    start(true);
    const int silent = connectNow(true);
    ASSERT_GE(silent, 0);
    EXPECT_TRUE(closedByKeeper(silent)) << "a connection that never joins stays open";
    // The tuner still holds the switch meanwhile.
    EXPECT_TRUE(m_switch.written().empty());
    EXPECT_FALSE(m_status.load());
}

// Past the cap, a connection waits to be taken until one goes: a tuner
// joining behind a full house is answered only once the keeper has closed
// silent ones.
TEST_F(MuteKeeperTest, ConnectionsPastTheCapWaitUntilOneGoes)
{
    KeeperBounds bounds;
    bounds.maxConnections = 8;
    start(false, bounds);
    // The starter and seven silent ones fill the house.
    std::vector<int> silent;
    for (int i = 0; i < 7; ++i) {
        const int fd = connectNow(true);
        ASSERT_GE(fd, 0);
        silent.push_back(fd);
    }
    const auto [tuner, answer] = join();
    ASSERT_EQ(answer, "saved off\n") << "a tuner waiting behind the cap is never taken";
    std::size_t closed = 0;
    for (const int fd : silent)
        closed += closedNow(fd) ? 1 : 0;
    EXPECT_GT(closed, 0u) << "the tuner was taken while the house was full";
}

// Words that are not ours end that connection's hold, and a leave that was
// never joined holds nothing either.
TEST_F(MuteKeeperTest, WordsNotOursEndTheHold)
{
    start(false);
    const auto [garbled, answer] = join();
    ASSERT_EQ(answer, "saved off\n");
    ASSERT_TRUE(muteSendWord(garbled, "restore on\n"));
    EXPECT_TRUE(closedByKeeper(garbled));
    const int stranger = connectNow(true);
    ASSERT_GE(stranger, 0);
    ASSERT_TRUE(muteSendWord(stranger, std::string(100, 'x').c_str()));
    EXPECT_TRUE(closedByKeeper(stranger)) << "a word longer than any of ours is read on and on";
    EXPECT_EQ(leave(m_starter), "restored\n");
    ASSERT_TRUE(ended());
    EXPECT_EQ(m_switch.written(), std::vector<bool>{false});
}

// A write the server does not take is tried again until it is taken, and
// given up only after its bound.
TEST_F(MuteKeeperTest, AWriteNotTakenIsTriedAgainUntilItIs)
{
    KeeperBounds bounds;
    bounds.retryInterval = 5ms;
    start(true, bounds);
    m_switch.takesWrites = false;
    EXPECT_EQ(leave(m_starter), "pending\n");
    EXPECT_FALSE(m_status.load()) << "given up at once";
    m_switch.takesWrites = true;
    ASSERT_TRUE(ended());
    EXPECT_EQ(m_status.load(), std::optional<int>(0));
    EXPECT_EQ(m_switch.written(), std::vector<bool>{true});
}

TEST_F(MuteKeeperTest, AWriteNeverTakenIsGivenUpAfterItsBound)
{
    KeeperBounds bounds;
    bounds.retryInterval = 5ms;
    bounds.giveUpAfter = 50ms;
    start(true, bounds);
    m_switch.takesWrites = false;
    EXPECT_EQ(leave(m_starter), "pending\n");
    ASSERT_TRUE(ended());
    EXPECT_EQ(m_status.load(), std::optional<int>(1));
    EXPECT_NE(::access(m_socket.c_str(), F_OK), 0) << "a keeper that gave up is still to be found";
}

// A server started anew while tuners listen (its cookie is another) has its
// switch muted again; the saved state still comes back at the end. One
// that stops answering for a while and comes back the same is left alone.
struct ServerRow {
    const char* name;
    std::vector<std::uint32_t> servers;  // the instances the server is in turn
    std::vector<bool> whileHeld;         // the writes made while tuners listen
};
void PrintTo(const ServerRow& row, std::ostream* os) { *os << row.name; }

class ServerAnew : public MuteKeeperTest, public ::testing::WithParamInterface<ServerRow> {};

TEST_P(ServerAnew, IsMutedAgainWhileTunersListen)
{
    const ServerRow& row = GetParam();
    m_switch.server = row.servers.front();
    KeeperBounds bounds;
    bounds.serverCheck = 5ms;
    start(false, bounds, true);
    // The first ask (at the keeper's start) names the server it began with;
    // each turn of the server is seen, and dealt with, before the next.
    ASSERT_TRUE(m_switch.waitForAsks(2)) << "the keeper does not ask the server";
    for (std::size_t i = 1; i < row.servers.size(); ++i) {
        m_switch.server = row.servers[i];
        ASSERT_TRUE(m_switch.waitForAsks(2)) << "the keeper does not ask the server";
    }
    EXPECT_EQ(m_switch.written(), row.whileHeld);
    EXPECT_EQ(leave(m_starter), "restored\n");
    ASSERT_TRUE(ended());
    std::vector<bool> all = row.whileHeld;
    all.push_back(false);
    EXPECT_EQ(m_switch.written(), all);
}

INSTANTIATE_TEST_SUITE_P(
    Turns, ServerAnew,
    ::testing::Values(ServerRow{"StartedAnew", {7, 0, 9}, {true}},
                      ServerRow{"StartedAnewTwice", {7, 9, 11}, {true, true}},
                      ServerRow{"BackTheSame", {7, 0, 7}, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// Out of descriptors, the keeper does not poll its listener in vain: each
// shortage waits its re-check (or a connection's end), so a few a second
// at the most, not one per turn of a loop at full speed. In a process of
// its own, whose descriptors are cut down.
TEST(MuteKeeperDescriptors, RunningOutDoesNotSpin)
{
    test::TempDir folder("korvelo-keeper");
    const std::string socketPath = folder.file("mute-test.socket");
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    std::fflush(nullptr);  // nothing of ours is written twice
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pair[0]);
        ::close(report[0]);
        KeeperBounds bounds;
        bounds.maxConnections = 1000;
        KeptSwitch kept;
        kept.write = [](bool) { return true; };
        MuteKeeper keeper(socketPath, false, kept, bounds);
        if (!keeper.listen())
            ::_exit(3);
        // Five descriptors free, the lowest five (a new one takes the
        // lowest number, which must be under the limit).
        int limit = 0;
        for (int free = 0; free < 6; ++limit)
            if (::fcntl(limit, F_GETFD) < 0)
                ++free;
        const rlimit few{static_cast<rlim_t>(limit - 1), static_cast<rlim_t>(limit - 1)};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0)
            ::_exit(4);
        const int status = keeper.run(pair[1]);
        const std::size_t shortages = keeper.descriptorShortages();
        (void)!::write(report[1], &shortages, sizeof shortages);
        ::_exit(status);
    }
    ::close(pair[1]);
    ::close(report[1]);

    // More connections than it has descriptors for, held for a while.
    std::vector<int> held;
    for (const auto deadline = Clock::now() + 2s; Clock::now() < deadline && held.size() < 200;) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            held.push_back(fd);
        else
            ::close(fd);
        std::this_thread::sleep_for(1ms);
    }
    const auto begin = Clock::now();
    EXPECT_GT(held.size(), 10u) << "the keeper was never out of descriptors";
    // The starter still holds: the keeper is still there to answer its leave.
    ASSERT_TRUE(muteSendWord(pair[0], muteword::Leave));
    EXPECT_EQ(readLine(pair[0]), "restored\n");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const auto seconds = std::chrono::duration<double>(Clock::now() - begin).count() + 2.0;
    std::size_t shortages = 0;
    ASSERT_EQ(::read(report[0], &shortages, sizeof shortages), static_cast<ssize_t>(sizeof shortages));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GT(shortages, 0u) << "the keeper never ran out of descriptors";
    // A re-check each quarter of a second and one after each connection's
    // end; a keeper spinning on its listener runs up hundreds of thousands.
    EXPECT_LT(static_cast<double>(shortages), 8.0 * seconds + 2.0 * static_cast<double>(held.size()) + 50.0);
    for (const int fd : held)
        ::close(fd);
    ::close(pair[0]);
    ::close(report[0]);
}

} // namespace
} // namespace korvelo
