// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mm/eventqueue.h"

namespace korvelo {

// Hands notifications from posting threads to a consumer under one mutex, in arrival order;
// posting signals the condition variable that the taking side sleeps on.
void EventQueue::post(const WaveNotification& notification)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(notification);
    }
    m_arrived.notify_one();
}

std::optional<WaveNotification> EventQueue::wait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (!m_arrived.wait_for(lock, timeout, [this] { return !m_queue.empty(); }))
        return std::nullopt;
    WaveNotification n = m_queue.front();
    m_queue.pop_front();
    return n;
}

std::optional<WaveNotification> EventQueue::tryTake()
{
    // With a zero timeout the predicate is still checked, so a notification already queued is
    // returned without sleeping.
    return wait(std::chrono::milliseconds(0));
}

std::size_t EventQueue::size() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

void EventQueue::clear()
{
    std::lock_guard lock(m_mutex);
    m_queue.clear();
}

} // namespace korvelo
