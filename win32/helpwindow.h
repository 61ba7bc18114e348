// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The help viewer: opens topics of the program's help file in one reused
// window, and complains in the manner of a help system when the file or a
// topic is missing; the caller always goes on.

#include "platform/win32/windowprocedure.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace korvelo::win32 {

// Where a window of the given size opens cascaded from the anchor window:
// its top-left corner step pixels right of and below the anchor's, moved
// as little as needed to lie within the work area, and no larger than it.
RECT cascadedPlacement(const RECT& anchor, SIZE size, const RECT& workArea, int step);

class HelpWindow final {
public:
    // Folders a bare file name is looked for in; by default the folder of
    // the executable. Relative folders are never searched.
    explicit HelpWindow(std::vector<std::wstring> folders = {executableFolder()});
    ~HelpWindow();
    HelpWindow(const HelpWindow&) = delete;
    HelpWindow& operator=(const HelpWindow&) = delete;

    static std::wstring executableFolder();

    // Shows the topic of the file (a bare name such as "kvo11.hlp"); false
    // after a complaint.
    bool helpContext(const std::string& bareName, int context);

    // The window the viewer opens beside (the main window): a viewer that
    // opens is cascaded from it, within its monitor's work area. Without
    // one, or once it is gone, it opens in the middle of the primary
    // monitor.
    void setAnchor(HWND anchor);

    // Replaces the message box that carries complaints.
    void setComplaintHandler(std::function<void(const std::string&)> handler);

    // The viewer, once a topic has been shown; null before.
    HWND window() const { return m_window; }
    // The rich-edit control the topic is shown in.
    HWND textControl() const { return m_text; }

    // A link of the shown topic: its characters in the control and the
    // topic it opens when clicked.
    struct Link {
        LONG first;
        LONG end;
        int topic;
    };
    const std::vector<Link>& links() const { return m_links; }

private:
    friend class WindowProcedure<HelpWindow>;
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void complain(const std::string& text);
    void ensureWindow();
    void showTopic(const std::string& title, const std::string& body);
    void append(const std::string& text, bool bold, int link, int sizePercent);
    LONG textEnd();
    void placeBesideAnchor();
    // The paragraphs from character first to the end: an item's hanging
    // indent, or none.
    void setParagraphIndent(LONG first, bool item);
    void followLink(LONG at);

    std::vector<std::wstring> m_folders;
    std::function<void(const std::string&)> m_complaintHandler;
    HWND m_anchor = nullptr;
    HWND m_window = nullptr;
    HWND m_text = nullptr;
    std::string m_file;  // the file of the shown topic
    std::vector<Link> m_links;
};

}  // namespace korvelo::win32
