// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/messagewindow.h"

#include <mutex>
#include <stdexcept>
#include <string>

namespace korvelo {

namespace {

// Gathers the wave-input messages posted to a hidden window into a queue that the owning thread
// reads. Dispatched messages pass through the window procedure to onMessage, which stores each
// block's device and header; wait takes the oldest one out or sleeps until more messages come.
// Blocks reach the queue only while the thread dispatches its messages.
constexpr wchar_t ClassName[] = L"KorveloMessageWindow";

void registerClass()
{
    // The outcome is kept: after one refusal, every later call throws the same error without
    // registering again.
    static std::once_flag once;
    static DWORD failure = 0;
    std::call_once(once, [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &WindowProcedure<MessageWindow>::procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = ClassName;
        if (!RegisterClassExW(&wc))
            failure = GetLastError();
    });
    if (failure != 0)
        throw std::runtime_error("the message window's class was refused (error "
                                 + std::to_string(failure) + ")");
}

} // namespace

MessageWindow::MessageWindow()
{
    registerClass();
    // WindowProcedure takes this from the creation parameter and sets m_window during WM_NCCREATE,
    // so onMessage can use it before the call returns.
    m_window = CreateWindowExW(0, ClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), this);
    if (!m_window)
        throw std::runtime_error("the message window was refused (error "
                                 + std::to_string(GetLastError()) + ")");
}

MessageWindow::~MessageWindow()
{
    // Detached first, so messages sent during destruction don't reach onMessage.
    WindowProcedure<MessageWindow>::release(m_window);
    DestroyWindow(m_window);
}

LRESULT MessageWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MM_WIM_DATA:
        m_received.push_back({reinterpret_cast<HWAVEIN>(wParam), reinterpret_cast<WAVEHDR*>(lParam)});
        return 0;
    case MM_WIM_OPEN:
        ++m_opens;
        return 0;
    case MM_WIM_CLOSE:
        ++m_closes;
        return 0;
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

void MessageWindow::pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

std::optional<WimData> MessageWindow::wait(std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Pumping before looking at the clock lets a zero timeout still return a block that is
        // already queued.
        pump();
        if (!m_received.empty()) {
            const WimData data = m_received.front();
            m_received.pop_front();
            return data;
        }
        // Rounded down here, which the extra millisecond below makes up for: 2.7 ms left gives 2,
        // and the sleep may last 3, so it doesn't end short of the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        // Wakes for any message of this thread, or when the time is up.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()) + 1,
                                  QS_ALLINPUT);
    }
}

} // namespace korvelo
