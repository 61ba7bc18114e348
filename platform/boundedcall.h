#pragma once
// Calls into a sound server that may have stopped answering: the work runs
// on a thread of its own and the caller waits for it at most a given time.
// Work that takes longer is left to finish alone, so it must own whatever it
// touches; what it answers late is destroyed with it.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace korvelo {

// The work's answer, or nothing when it did not answer within `limit` (or
// no thread could be had for it).
template <class Work>
auto callWithin(std::chrono::milliseconds limit, Work work) -> std::optional<decltype(work())>
{
    using Result = decltype(work());
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result> result;
    };
    auto state = std::make_shared<State>();
    try {
        std::thread([state, work = std::move(work)]() mutable {
            Result r = work();
            std::lock_guard lock(state->mutex);
            state->result.emplace(std::move(r));
            state->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    std::unique_lock lock(state->mutex);
    if (!state->done.wait_for(lock, limit, [&] { return state->result.has_value(); }))
        return std::nullopt;
    std::optional<Result> answer = std::move(state->result);
    state->result.reset();
    return answer;
}

} // namespace korvelo
