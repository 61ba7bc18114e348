// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The About box: modeless, centred on the screen, laid out for 120 pixels
// per inch and scaled to the screen's resolution. OK, Enter and the close
// box hide it; the instance stays until the program ends.

#include "platform/win32/windowprocedure.h"

#include <windows.h>

namespace korvelo::win32 {

class TAboutBox final {
public:
    explicit TAboutBox(HWND owner);
    ~TAboutBox();
    TAboutBox(const TAboutBox&) = delete;
    TAboutBox& operator=(const TAboutBox&) = delete;

    void OKButtonClick();

    HWND handle() const { return m_window; }
    HWND okButton() const { return m_OKButton; }
    int pixelsPerInch() const { return m_pixelsPerInch; }
    // A control's rectangle in the box's client area, at this resolution.
    RECT controlRect(const char* name) const;

private:
    friend class WindowProcedure<TAboutBox>;
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void paint(HDC dc);

    HWND m_window = nullptr;
    HWND m_OKButton = nullptr;
    int m_pixelsPerInch = 96;
};

}  // namespace korvelo::win32
