// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one window procedure of every window of ours. The window's object is
// CreateWindowEx's creation parameter; from WM_NCCREATE on it is kept with
// the window and handles the window's messages (onMessage), with m_window
// set. Before that, and once the object has let go of its window, the
// system's default handling answers.

#include <windows.h>

namespace korvelo {

template <typename Owner>
class WindowProcedure {
public:
    // For the window class: WNDCLASS::lpfnWndProc.
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            auto* created = static_cast<Owner*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            if (created) {
                created->m_window = window;
                SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
            }
        }
        auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!owner)
            return DefWindowProcW(window, message, wParam, lParam);
        return owner->onMessage(message, wParam, lParam);
    }

    // The object lets go of its window (before destroying it from its
    // destructor): later messages get the default handling.
    static void release(HWND window)
    {
        if (window)
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    }
};

} // namespace korvelo
