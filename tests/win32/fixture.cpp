// SPDX-License-Identifier: GPL-3.0-or-later
#include "fixture.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace korvelo::win32::test {

// Ends the request capture() left pending. The message is posted, not sent, so the window handles
// the block only when the test next pumps.
void ScriptedDevices::complete(std::vector<std::int16_t> block)
{
    ASSERT_TRUE(pending) << "no block was asked for";
    // A request for 128 answered with 100 samples gets 28 zeros. m_samples holds 2048 and is not
    // grown here, so a requested length must not exceed that.
    block.resize(static_cast<std::size_t>(pendingLength), 0);
    std::copy(block.begin(), block.end(), m_samples.begin());
    pending = false;
    PostMessageW(window, WimDataMessage, 0, 0);
}

int ScriptedDevices::count(const std::string& call) const
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

bool ScriptedDevices::createWaveInput(std::uintptr_t w)
{
    calls.push_back("wave input");
    // The handle is kept even when the probe is scripted to fail; complete() and close() post to
    // it.
    window = reinterpret_cast<HWND>(w);
    return !probeFails;
}

void ScriptedDevices::createMixer()
{
    calls.push_back("mixer");
    m_mixer = true;
}

bool ScriptedDevices::getMute()
{
    calls.push_back("get mute");
    return mute;
}

void ScriptedDevices::setMute(bool m)
{
    calls.push_back(std::string("set mute ") + (m ? "1" : "0"));
    mute = m;
}

void ScriptedDevices::release(bool muteWasOn)
{
    calls.push_back(std::string("release ") + (muteWasOn ? "1" : "0"));
    // Mute is put back only if createMixer() ran. Clearing m_mixer below makes a second release
    // leave the switch alone.
    if (m_mixer)
        mute = muteWasOn;
    m_mixer = false;
    if (open)
        close();
}

void ScriptedDevices::capture(std::int32_t n)
{
    calls.push_back("capture " + std::to_string(n));
    EXPECT_FALSE(pending) << "a second block asked for while one is pending";
    open = true;
    pending = true;
    pendingLength = n;
    // The hook runs with the request already registered, so it may itself call complete() or
    // close().
    if (duringCapture)
        duringCapture();
}

void ScriptedDevices::close()
{
    calls.push_back("close");
    open = false;
    // The reset gives a pending buffer back, announced like a full one.
    if (pending) {
        pending = false;
        PostMessageW(window, WimDataMessage, 0, 0);
    }
}

std::vector<std::int16_t> tone(double hz, double amplitude, int n)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(n));
    // At 4096 Hz a 1024 Hz tone runs 0, amplitude, 0, -amplitude. The amplitude has to fit 16
    // bits, at most 32767.
    for (int i = 0; i < n; ++i)
        samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / 4096.0)));
    return samples;
}

const FFTUnit& MainWindowTest::fft() const
{
    const CaptureCycle* cycle = window ? window->form().cycle() : nullptr;
    // This throws because ASSERT_ macros work only in functions returning void.
    if (cycle == nullptr)
        throw std::logic_error("the main window has no cycle: start-up has not made one");
    return cycle->fft();
}

void MainWindowTest::SetUp()
{
    setMessagePresenter([this](MessageKind kind, const std::string& text) {
        messages.push_back((kind == MessageKind::Error ? "error: " : "message: ") + text);
    });
}

void MainWindowTest::TearDown()
{
    // The window goes first, while the presenter still records its messages. The presenter
    // captures this fixture, so it is removed last, before the fixture dies.
    window.reset();
    destroyAboutBoxes();
    pump();
    setMessagePresenter({});
}

void MainWindowTest::createWindow()
{
    window = std::make_unique<TMain>(devices, [this] { ++halts; });
    window->show();
    pump();
}

bool MainWindowTest::pump()
{
    // A posted message may post another (a block asks for the next one):
    // a few rounds, bounded.
    bool running = true;
    for (int i = 0; i < 5 && running; ++i)
        running = processMessages();
    return running;
}

bool MainWindowTest::pumpUntilQuit()
{
    // 250 waits of 20 ms make the 5 s limit. Arriving messages end a wait early, so a busy queue
    // uses the rounds up sooner.
    for (int i = 0; i < 250; ++i) {
        if (!processMessages())
            return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return false;
}

void MainWindowTest::clickButton(const char* name)
{
    SendMessageW(window->control(name), BM_CLICK, 0, 0);
    pump();
}

void MainWindowTest::chooseMenuItem(const char* itemName)
{
    const UINT id = window->commandOf(itemName);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_NE(id, 0u) << itemName;
    SendMessageW(window->handle(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
    pump();
}

std::string MainWindowTest::panelText(int panel) const
{
    wchar_t buffer[256] = {};
    const auto length = LOWORD(SendMessageW(window->control("StatusBar1"), SB_GETTEXTLENGTHW, panel, 0));
    // SB_GETTEXTW takes no buffer size, so the length is checked first: 255 characters and the
    // terminator just fit.
    if (length >= 256)
        return "(too long)";
    SendMessageW(window->control("StatusBar1"), SB_GETTEXTW, static_cast<WPARAM>(panel),
                 reinterpret_cast<LPARAM>(buffer));
    return narrow(buffer);
}

std::string MainWindowTest::text(const char* control) const
{
    return windowText(window->control(control));
}

RECT MainWindowTest::controlRect(HWND control) const
{
    RECT r{};
    GetWindowRect(control, &r);
    // The RECT is mapped as two points, its top left and bottom right corners.
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

COLORREF MainWindowTest::pixel(int x, int y) const
{
    HDC dc = GetDC(window->handle());
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window->handle(), dc);
    return colour;
}

}  // namespace korvelo::win32::test
