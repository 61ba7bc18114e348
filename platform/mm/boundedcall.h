// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Calls into a sound server that may have stopped answering: the work runs
// on a thread of its own and the caller waits for it at most a given time.
// Work that takes longer is left to finish alone, so it must own whatever it
// touches; what it answers late is destroyed with it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace korvelo {

namespace bounded {

enum class Outcome { Answered, Overran, NoThread };

// `done` runs on the work's thread once the work has answered, in time or
// late.
template <class Work, class Done>
auto run(std::chrono::milliseconds limit, Work work, Done done)
    -> std::pair<Outcome, std::optional<decltype(work())>>
{
    using Result = decltype(work());
    struct State {
        std::mutex mutex;
        std::condition_variable answered;
        std::optional<Result> result;
    };
    auto state = std::make_shared<State>();
    try {
        std::thread([state, work = std::move(work), done = std::move(done)]() mutable {
            Result r = work();
            {
                std::lock_guard lock(state->mutex);
                state->result.emplace(std::move(r));
                state->answered.notify_all();
            }
            done();
        }).detach();
    } catch (const std::system_error&) {
        return {Outcome::NoThread, std::nullopt};
    }
    std::unique_lock lock(state->mutex);
    if (!state->answered.wait_for(lock, limit, [&] { return state->result.has_value(); }))
        return {Outcome::Overran, std::nullopt};
    std::optional<Result> answer = std::move(state->result);
    state->result.reset();
    return {Outcome::Answered, std::move(answer)};
}

} // namespace bounded

// The work's answer, or nothing when it did not answer within `limit` (or
// no thread could be had for it).
template <class Work>
auto callWithin(std::chrono::milliseconds limit, Work work) -> std::optional<decltype(work())>
{
    return bounded::run(limit, std::move(work), [] {}).second;
}

// A series of bounded calls into one server. While a call that overran is
// still under way, later calls answer nothing at once instead of piling up
// behind it; once it has finished, calls go through again.
class BoundedCalls {
public:
    explicit BoundedCalls(std::chrono::milliseconds limit) : m_limit(limit) {}

    template <class Work>
    auto call(Work work) -> std::optional<decltype(work())>
    {
        return call(m_limit, std::move(work));
    }

    // The same with a bound of its own for this call.
    template <class Work>
    auto call(std::chrono::milliseconds limit, Work work) -> std::optional<decltype(work())>
    {
        if (m_overrunning->load() > 0)
            return std::nullopt;
        // 0 under way, 1 answered, 2 given up by the caller.
        auto fate = std::make_shared<std::atomic<int>>(0);
        auto [outcome, answer] = bounded::run(limit, std::move(work), [fate, overrunning = m_overrunning] {
            int underWay = 0;
            if (!fate->compare_exchange_strong(underWay, 1))
                overrunning->fetch_sub(1);
        });
        if (outcome == bounded::Outcome::Overran) {
            // Counted before the work can see itself given up, so its
            // decrement always follows this increment.
            m_overrunning->fetch_add(1);
            int underWay = 0;
            if (!fate->compare_exchange_strong(underWay, 2))
                m_overrunning->fetch_sub(1);  // it answered just now after all
        }
        return std::move(answer);
    }

    // Whether a call that overran is still under way.
    bool overrunning() const { return m_overrunning->load() > 0; }

private:
    std::chrono::milliseconds m_limit;
    std::shared_ptr<std::atomic<int>> m_overrunning = std::make_shared<std::atomic<int>>(0);
};

} // namespace korvelo
