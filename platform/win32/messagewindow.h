// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A hidden message-only window with a message loop of its own, for programs
// without a window of their own (the analyser, tests, benchmarks): the wave
// input posts MM_WIM_DATA to it, and wait() runs the thread's loop until one
// has arrived. It plays the part the event queue plays on Linux. Create it,
// wait on it and destroy it on one thread.

#include "platform/win32/windowprocedure.h"
#include "platform/win32/winmm.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace korvelo {

struct WimData {
    HWAVEIN device;
    WAVEHDR* header;
};

class MessageWindow final {
public:
    // Throws std::runtime_error when the system refuses the window.
    MessageWindow();
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    HWND handle() const { return m_window; }

    // The oldest MM_WIM_DATA that reached the window, running the message
    // loop up to `timeout` for one to arrive.
    std::optional<WimData> wait(std::chrono::milliseconds timeout);
    // Runs the loop over what is queued now, without waiting.
    void pump();
    std::size_t pending() const { return m_received.size(); }
    // How many MM_WIM_OPEN and MM_WIM_CLOSE reached the window.
    int opens() const { return m_opens; }
    int closes() const { return m_closes; }

private:
    friend class WindowProcedure<MessageWindow>;
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window = nullptr;
    std::deque<WimData> m_received;
    int m_opens = 0;
    int m_closes = 0;
};

} // namespace korvelo
