// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/blockwatch.h"

#include "devices/messageandhalt.h"
#include "devices/wavein.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace korvelo {

namespace {

using Clock = std::chrono::steady_clock;

// One thread for the program, made at the first watch and ended at exit.
class Watch {
public:
    // Sleeps on one thread until the watched block's deadline; if the block is still there, tells
    // the user, records the outcome and posts the block's completion. The free functions at the
    // end all reach one shared Watch. A single mutex guards the block, the outcome and the flags,
    // but is released for the message and the post. The destructor sets the stop flag under that
    // mutex, so the thread cannot miss it between its check and its wait, and the join lasts until
    // an open message is dismissed.
    ~Watch()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void watch(HWND window, HWAVEIN device, WAVEHDR* header, std::chrono::milliseconds bound)
    {
        std::lock_guard lock(m_mutex);
        m_block = Block{window, device, header, Clock::now() + bound};
        // The new thread first needs the mutex held here, so it finds the block already set.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        m_wake.notify_all();
    }

    void unwatch()
    {
        std::lock_guard lock(m_mutex);
        m_block.reset();
        m_wake.notify_all();
    }

    LostBlock takeLost()
    {
        std::unique_lock lock(m_mutex);
        // The outcome is written only after the message closes; reading earlier would give None
        // for a block already taken as lost.
        m_told.wait(lock, [this] { return !m_telling; });
        const LostBlock lost = m_lost;
        m_lost = LostBlock::None;
        return lost;
    }

    void forgetLost()
    {
        std::lock_guard lock(m_mutex);
        m_lost = LostBlock::None;
    }

private:
    struct Block {
        HWND window;
        HWAVEIN device;
        WAVEHDR* header;
        Clock::time_point deadline;
    };

    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (!m_block) {
                m_wake.wait(lock);
                continue;
            }
            // Copied because the block may be cleared or replaced while the wait has the mutex
            // released.
            const auto deadline = m_block->deadline;
            // Only a timeout with the same deadline still in place counts as a loss; anything else
            // goes back to read the state afresh.
            if (m_wake.wait_until(lock, deadline) == std::cv_status::no_timeout || !m_block
                || m_block->deadline != deadline || Clock::now() < deadline)
                continue;
            const Block lost = *m_block;
            // Cleared before unlocking, so a block watched while the message is open stays
            // watched.
            m_block.reset();
            m_telling = true;
            lock.unlock();
            // Said before the notification is posted: its handler's first
            // device call may be the one that does not return.
            const bool told = showMessageOnAnyThread(waveInputErrorMessage(MMSYSERR_BADDEVICEID));
            lock.lock();
            m_telling = false;
            // Recorded before the post, so the outcome is in place when the window handles the
            // notification.
            m_lost = told ? LostBlock::Told : LostBlock::Untold;
            m_told.notify_all();
            lock.unlock();
            postBlockComplete(lost.window, lost.device, lost.header);
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_told;
    std::optional<Block> m_block;
    bool m_telling = false;
    LostBlock m_lost = LostBlock::None;
    bool m_stop = false;
    std::thread m_thread;
};

Watch& theWatch()
{
    static Watch watch;
    return watch;
}

} // namespace

std::chrono::milliseconds blockBound(std::int32_t samples)
{
    // Widened before multiplying, since 2000 times a count above about 1.07 million no longer fits
    // 32 bits.
    const std::int64_t twoLengths = samples > 0 ? std::int64_t{samples} * 2000 / WaveRate : 0;
    return std::chrono::milliseconds(twoLengths + 4000);
}

void watchBlock(HWND window, HWAVEIN device, WAVEHDR* header, std::chrono::milliseconds bound)
{
    theWatch().watch(window, device, header, bound);
}

void unwatchBlock()
{
    theWatch().unwatch();
}

LostBlock takeLostBlock()
{
    return theWatch().takeLost();
}

void forgetLostBlock()
{
    theWatch().forgetLost();
}

} // namespace korvelo
