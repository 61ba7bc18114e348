// SPDX-License-Identifier: GPL-3.0-or-later
// Start, the blocks the device gives back through the window's queue, the
// needle and Stop, as the window shows them.

#include "fixture.h"

#include "core/classic/fftunit.h"
#include "core/classic/needle.h"

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace korvelo::win32::test {
namespace {

using CycleTest = MainWindowTest;

constexpr double Loud = 12000.0;

TEST_F(CycleTest, ListensRecordsAnalysesAndListensAgain)
{
    createWindow();
    clickButton("Tune");
    EXPECT_FALSE(IsWindowEnabled(window->control("Tune")));
    EXPECT_TRUE(IsWindowEnabled(window->control("Stop")));
    EXPECT_EQ(GetFocus(), window->radioButton(0)) << "the focus goes to the selected string";
    EXPECT_EQ(panelText(0), "Listening...");
    EXPECT_EQ(devices.calls.back(), "capture 128");

    // A quiet block: still listening, the level shown, the next block asked for.
    devices.complete(tone(82.36, 100.0, 128));
    pump();
    EXPECT_EQ(panelText(0), "Listening...");
    EXPECT_LT(window->levelPosition(), 400);
    EXPECT_EQ(devices.calls.back(), "capture 128");
    EXPECT_EQ(devices.count("close"), 1);

    // A loud one starts a recording.
    devices.complete(tone(82.36, Loud, 128));
    pump();
    EXPECT_EQ(panelText(0), "Recording...");
    const std::int32_t loudLevel = window->levelPosition();
    EXPECT_GE(loudLevel, 400);
    EXPECT_EQ(SendMessageW(window->control("ProgressBar1"), PBM_GETPOS, 0, 0), std::min(loudLevel, 2000));
    EXPECT_EQ(devices.calls.back(), "capture 2048");
    EXPECT_FALSE(window->needle()) << "no needle before the first measurement";

    // The recording is analysed: the needle, then listening again.
    devices.complete(tone(82.36 * 1.01, Loud, 2048));
    pump();
    EXPECT_EQ(panelText(0), "Listening...");
    EXPECT_EQ(devices.calls.back(), "capture 128");
    ASSERT_TRUE(window->needle());
    const NeedleGeometry drawn = *window->needle();
    const NeedleGeometry expected = needleGeometry(static_cast<Extended>(fft().MeasuredFreq) / 82.36f);
    EXPECT_EQ(drawn, expected);
    EXPECT_NEAR(static_cast<double>(fft().MeasuredFreq), 82.36 * 1.01, 0.1);
    EXPECT_GT(drawn.e.x, 258) << "a sharp string leans right";
    EXPECT_EQ(pixel(drawn.m.x, drawn.m.y), RGB(0, 0, 0)) << "the needle is on the window's pixels";
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(CycleTest, StopDuringARecordingIgnoresTheBlockTheResetGivesBack)
{
    createWindow();
    clickButton("Tune");
    devices.complete(tone(110.0, Loud, 128));
    pump();
    ASSERT_EQ(panelText(0), "Recording...");
    const int closesBefore = devices.count("close");

    clickButton("Stop");
    EXPECT_EQ(devices.count("close"), closesBefore + 1) << "Stop closes the open device once";
    EXPECT_EQ(panelText(0), "Press start to begin.");
    EXPECT_EQ(window->levelPosition(), 0);
    EXPECT_LE(SendMessageW(window->control("ProgressBar1"), PBM_GETPOS, 0, 0), 200);
    EXPECT_TRUE(IsWindowEnabled(window->control("Tune")));
    EXPECT_FALSE(IsWindowEnabled(window->control("Stop")));
    EXPECT_EQ(GetFocus(), window->control("Tune"));
    // The notification of the given-back buffer came and changed nothing.
    EXPECT_EQ(devices.calls.back(), "close");
    EXPECT_FALSE(devices.open);
    EXPECT_EQ(fft().BlockLength, 2048);

    clickButton("Tune");
    EXPECT_EQ(panelText(0), "Listening...");
    EXPECT_EQ(devices.calls.back(), "capture 128");
}

TEST_F(CycleTest, AStringAndTuningChosenWhileRunningCountAtTheNextAnalysis)
{
    createWindow();
    clickButton("Tune");
    devices.complete(tone(110.0, Loud, 128));
    pump();
    ASSERT_EQ(panelText(0), "Recording...");
    SendMessageW(window->radioButton(1), BM_CLICK, 0, 0);  // A, 110 Hz
    pump();
    devices.complete(tone(110.0, Loud, 2048));
    pump();
    EXPECT_EQ(fft().TargetFreq, 110.0f);
    ASSERT_TRUE(window->needle());
    EXPECT_NEAR(window->needle()->e.x, 258, 1) << "in tune: upright";
}

TEST_F(CycleTest, AnErrorInTheBlockHandlerIsShownAndHaltsTheCycle)
{
    createWindow();
    clickButton("Tune");
    devices.complete(tone(110.0, Loud, 128));
    pump();
    // No string selected: the lookup of the reference frequency fails.
    for (int s = 0; s < StringCount; ++s)
        SendMessageW(window->radioButton(s), BM_SETCHECK, BST_UNCHECKED, 0);
    devices.complete(tone(110.0, Loud, 2048));
    pump();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("error: ", 0), 0u) << messages[0];
    EXPECT_FALSE(devices.pending) << "no new block is asked for";
    EXPECT_TRUE(IsWindowEnabled(window->control("Stop")));
    clickButton("Stop");
    EXPECT_EQ(panelText(0), "Press start to begin.");
}

// The meter as assistive technology asks it: its accessible object's name
// and value, and the announcements of each change.
std::vector<std::pair<HWND, DWORD>> g_events;

void CALLBACK recordEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    if (object == OBJID_CLIENT && child == CHILDID_SELF)
        g_events.emplace_back(window, event);
}

std::string accessibleText(HWND window, bool value)
{
    IAccessible* object = nullptr;
    const HRESULT found = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                     reinterpret_cast<void**>(&object));
    if (FAILED(found) || !object)
        return "(no accessible object: " + std::to_string(static_cast<unsigned long>(found)) + ")";
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    const HRESULT result = value ? object->get_accValue(self, &text) : object->get_accName(self, &text);
    std::string out = SUCCEEDED(result) && text ? narrow(std::wstring_view(text, SysStringLen(text))) : "(none)";
    SysFreeString(text);
    object->Release();
    return out;
}

TEST_F(CycleTest, TheMeterTellsAssistiveTechnologyItsReadingAndAnnouncesEachChange)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    createWindow();
    window->form().setPreciseReading(true);
    HWND meter = window->meter();
    ASSERT_TRUE(meter);
    EXPECT_EQ(accessibleText(meter, false), "String 1 (E): no reading");
    EXPECT_EQ(accessibleText(meter, true), "Nothing measured against 82.36 Hz");

    g_events.clear();
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr, &recordEvent,
                                         GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_TRUE(hook);
    SendMessageW(window->radioButton(3), BM_CLICK, 0, 0);  // G, 196 Hz
    pump();
    clickButton("Tune");
    devices.complete(tone(196.0, Loud, 128));
    pump();
    devices.complete(tone(196.0 * std::pow(2.0, 12.0 / 1200.0), Loud, 2048));
    pump();
    EXPECT_EQ(accessibleText(meter, false), "String 4 (G): 12 cents sharp");
    const std::string value = accessibleText(meter, true);
    EXPECT_NE(value.find(" Hz against 196.00 Hz, +"), std::string::npos) << value;
    for (int i = 0; i < 50 && g_events.size() < 2; ++i)
        pump();
    UnhookWinEvent(hook);
    const std::vector<std::pair<HWND, DWORD>> announced{{meter, EVENT_OBJECT_NAMECHANGE},
                                                        {meter, EVENT_OBJECT_VALUECHANGE}};
    EXPECT_EQ(g_events, announced);
    CoUninitialize();
}

// A notification while the handler that asked for the block is still
// running (inside a message box's loop) waits until that handler has
// returned.
TEST_F(CycleTest, ANotificationDuringTheRequestingHandlerWaitsForIt)
{
    createWindow();
    setMessagePresenter([this](MessageKind, const std::string& text) {
        messages.push_back(text);
        pump();  // the nested loop of a modal box
    });
    devices.duringCapture = [this] {
        devices.duringCapture = nullptr;
        devices.complete(tone(110.0, 10.0, 128));
        showMessageBox("the device is slow");
        devices.calls.push_back("capture returns");
    };
    devices.calls.clear();
    clickButton("Tune");
    const std::vector<std::string> expected{"capture 128", "capture returns", "close", "capture 128"};
    EXPECT_EQ(devices.calls, expected);
    EXPECT_EQ(messages.size(), 1u);
}

// ---- the needle on the window's pixels --------------------------------

struct NeedleRow {
    double ratio;
    NeedlePoint s, m, e;
};

class NeedlePixelsTest : public MainWindowTest, public ::testing::WithParamInterface<NeedleRow> {};

TEST_P(NeedlePixelsTest, WorkedPositionsAreReadOffTheWindow)
{
    const NeedleRow& row = GetParam();
    createWindow();
    // What the dial shows there without a needle.
    const COLORREF bareM = pixel(row.m.x, row.m.y);
    // A row of the segment from a to b whose pixels around the line are
    // clear of the dial's ticks and letters, and those pixels bare.
    struct BareRow {
        int y = 0;
        std::vector<COLORREF> colours;
    };
    const auto bareRow = [&](NeedlePoint a, NeedlePoint b) {
        for (int y = std::max(a.y, b.y) - 3; y > std::min(a.y, b.y) + 3; --y) {
            const int x = a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
            BareRow r{y, {}};
            for (int dx = -4; dx <= 4; ++dx)
                r.colours.push_back(pixel(x + dx, y));
            if (std::find(r.colours.begin(), r.colours.end(), RGB(0, 0, 0)) == r.colours.end())
                return r;
        }
        ADD_FAILURE() << "no clear row on the segment";
        return BareRow{};
    };
    const BareRow bareNearS = bareRow(row.s, row.m);
    const BareRow bareNearE = bareRow(row.m, row.e);

    window->DrawNeedle(static_cast<Extended>(row.ratio));
    ASSERT_TRUE(window->needle());
    EXPECT_EQ(window->needle()->s, row.s);
    EXPECT_EQ(window->needle()->m, row.m);
    EXPECT_EQ(window->needle()->e, row.e);

    const COLORREF black = RGB(0, 0, 0);
    EXPECT_EQ(pixel(row.s.x, row.s.y), black);
    EXPECT_EQ(pixel(row.m.x, row.m.y), black);
    // Pixels the needle turned black across a clear row: on the inner half
    // the wide pen (three, or four where the needle leans), on the outer
    // half the thin one (one or two).
    const auto widthAt = [&](NeedlePoint a, NeedlePoint b, const BareRow& before) {
        const int x = a.x + (b.x - a.x) * (before.y - a.y) / (b.y - a.y);
        int turned = 0;
        for (int dx = -4; dx <= 4; ++dx)
            turned += pixel(x + dx, before.y) == black;
        return turned;
    };
    EXPECT_GE(widthAt(row.s, row.m, bareNearS), 3);
    EXPECT_LE(widthAt(row.s, row.m, bareNearS), 4);
    EXPECT_GE(widthAt(row.m, row.e, bareNearE), 1);
    EXPECT_LE(widthAt(row.m, row.e, bareNearE), 2);

    // The needle survives a repaint of the whole window.
    InvalidateRect(window->handle(), nullptr, TRUE);
    UpdateWindow(window->handle());
    EXPECT_EQ(pixel(row.m.x, row.m.y), black);

    // The next reading erases this one completely.
    window->DrawNeedle(row.ratio < 1.0 ? 1.065L : 0.938L);
    EXPECT_EQ(pixel(row.m.x, row.m.y), bareM);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedTable, NeedlePixelsTest,
    ::testing::Values(NeedleRow{0.9, {223, 137}, {202, 99}, {181, 61}},
                      NeedleRow{0.94387, {227, 137}, {207, 97}, {188, 57}},
                      NeedleRow{0.99, {253, 137}, {249, 89}, {245, 42}},
                      NeedleRow{1.0, {258, 137}, {258, 89}, {258, 41}},
                      NeedleRow{1.01, {263, 137}, {266, 89}, {270, 41}},
                      NeedleRow{1.05946, {289, 137}, {308, 97}, {328, 57}},
                      NeedleRow{1.2, {292, 137}, {313, 98}, {334, 60}}),
    [](const ::testing::TestParamInfo<NeedleRow>& param) {
        return "ratio_" + std::to_string(static_cast<int>(param.param.ratio * 100000 + 0.5));
    });

TEST_F(CycleTest, EveryPointOfEveryNeedleLiesInsideImage2)
{
    createWindow();
    const layout::Rect image2 = layout::mainControl("Image2").rect;
    for (double ratio = 0.93; ratio <= 1.07; ratio += 0.0005) {
        const NeedleGeometry g = needleGeometry(static_cast<Extended>(ratio));
        for (const NeedlePoint& p : {g.s, g.m, g.e}) {
            // One pixel of the three-pixel pen either side.
            EXPECT_GE(p.x - 1, image2.left) << ratio;
            EXPECT_LT(p.x + 1, image2.right()) << ratio;
            EXPECT_GE(p.y - 1, image2.top) << ratio;
            EXPECT_LT(p.y + 1, image2.bottom()) << ratio;
        }
    }
}

}  // namespace
}  // namespace korvelo::win32::test
