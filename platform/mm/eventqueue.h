// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A notification sink for a plain main loop: notifications posted from any
// thread are queued and taken in order with a blocking wait.

#include "platform/mm/waveapi.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace korvelo {

class EventQueue final : public NotificationSink {
public:
    void post(const WaveNotification& notification) override;
    // The oldest notification, waiting up to `timeout` for one to arrive.
    std::optional<WaveNotification> wait(std::chrono::milliseconds timeout);
    std::optional<WaveNotification> tryTake();
    std::size_t size() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<WaveNotification> m_queue;
};

} // namespace korvelo
