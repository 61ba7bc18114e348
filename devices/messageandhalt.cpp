// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/messageandhalt.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace korvelo {

namespace {
// Keeps the installable handlers behind one mutex and calls them with it released. Each call
// copies its handler under the lock first, so a modal message does not block other threads, and a
// handler may itself show a message or install another without deadlock. Replacing a handler
// leaves a copy that is already running untouched.
std::mutex g_mutex;
std::function<void(const std::string&)> g_show;
std::function<void(const std::string&)> g_showOnAnyThread;
std::function<void()> g_halt;
}

void setShowMessage(std::function<void(const std::string&)> show)
{
    std::lock_guard lock(g_mutex);
    g_show = std::move(show);
}

void setShowMessageOnAnyThread(std::function<void(const std::string&)> show)
{
    std::lock_guard lock(g_mutex);
    g_showOnAnyThread = std::move(show);
}

void setHalt(std::function<void()> halt)
{
    std::lock_guard lock(g_mutex);
    g_halt = std::move(halt);
}

void ShowMessage(const std::string& text)
{
    std::function<void(const std::string&)> show;
    {
        std::lock_guard lock(g_mutex);
        show = g_show;
    }
    if (show) {
        show(text);
        return;
    }
    // Also reached when an empty function was installed, as that tests the same as none.
    std::fprintf(stderr, "%s\n", text.c_str());
}

bool showMessageOnAnyThread(const std::string& text)
{
    std::function<void(const std::string&)> show;
    {
        std::lock_guard lock(g_mutex);
        show = g_showOnAnyThread;
    }
    if (!show)
        return false;
    show(text);
    return true;
}

void Halt()
{
    std::function<void()> halt;
    {
        std::lock_guard lock(g_mutex);
        halt = g_halt;
    }
    if (halt)
        halt();
    // An installed ending that returned, or none installed.
    std::exit(0);
}

} // namespace korvelo
