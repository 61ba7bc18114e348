// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The meter's reading for assistive technology: a child window over the
// dial's window that draws nothing and lets the pointer through, whose
// accessible object (the system's, with the reading's name, value and
// description) a screen reader asks, and which announces every change.

#include "core/classic/meterreading.h"
#include "platform/win32/windowprocedure.h"

#include <windows.h>

#include <memory>

namespace korvelo::win32 {

class MeterWindow final {
public:
    // Over the rectangle of the parent's client area. Throws when the
    // window cannot be made.
    MeterWindow(HWND parent, const RECT& area);
    ~MeterWindow();
    MeterWindow(const MeterWindow&) = delete;
    MeterWindow& operator=(const MeterWindow&) = delete;

    HWND handle() const { return m_window; }

    // The name becomes the window's text; name and value changes are
    // announced (EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_VALUECHANGE).
    void setReading(const MeterReading& reading);
    const MeterReading& reading() const { return *m_reading; }

private:
    friend class WindowProcedure<MeterWindow>;
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window = nullptr;
    // Shared with the accessible objects handed out: a client may keep one
    // after the window has gone.
    std::shared_ptr<MeterReading> m_reading = std::make_shared<MeterReading>();
};

} // namespace korvelo::win32
