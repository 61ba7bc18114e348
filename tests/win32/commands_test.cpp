// SPDX-License-Identifier: GPL-3.0-or-later
// Hints in the status bar, the About boxes, the help commands and the ways
// the program ends.

#include "fixture.h"

#include "core/classic/formlayout.h"
#include "win32/aboutbox.h"
#include "win32/consolecontrol.h"

#include <commctrl.h>

#include <atomic>
#include <thread>

namespace korvelo::win32::test {
namespace {

using CommandsTest = MainWindowTest;

// The pointer moving over a control, as the window system reports it: to
// the window under the pointer, in that window's client coordinates.
void movePointer(HWND over, POINT client)
{
    // The zeroed wParam means that no mouse button or modifier key is held during the move.
    MSG message{};
    message.hwnd = over;
    message.message = WM_MOUSEMOVE;
    message.lParam = MAKELPARAM(client.x, client.y);
    dispatch(message);
}

// One case for HintsTest. The panel text is compared exactly, so the leading space that some hints
// carry counts.
struct HintRow {
    const char* control;  // a windowed control, or "" for the main window
    POINT at;             // in that window's client area
    const char* panel;
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second testing::Test
// base beside the one MainWindowTest already has.
class HintsTest : public MainWindowTest, public ::testing::WithParamInterface<HintRow> {};

TEST_P(HintsTest, PanelOneShowsTheLongHintOfWhatIsUnderThePointer)
{
    const HintRow& row = GetParam();
    createWindow();
    // From somewhere with a hint, so that every row is a change.
    movePointer(window->control("Stop"), {5, 5});
    // Fatal, because without this starting hint a row that expects an empty panel could pass
    // although the move did nothing.
    ASSERT_EQ(panelText(1), " Finish Tuning");
    HWND over = *row.control ? window->control(row.control) : window->handle();
    // "radio" stands for a button of the string group, which is reached by its index from 0, so
    // whatever the lookup by name gave is replaced by the third button.
    if (std::string_view(row.control) == "radio")
        over = window->radioButton(2);
    movePointer(over, row.at);
    EXPECT_EQ(panelText(1), row.panel);
}

// Rows with an empty control name send the move to the main window itself, so their differing
// hints can follow only from the coordinates.
INSTANTIATE_TEST_SUITE_P(
    Controls, HintsTest,
    ::testing::Values(HintRow{"Tune", {3, 3}, " Start tuning"},
                      HintRow{"ProgressBar1", {10, 5}, "Shows the level of the input signal"},
                      HintRow{"TrackBar1", {70, 10}, " Set the recognition level"},
                      HintRow{"Label1", {20, 5}, " Shows the current tuning type"},
                      HintRow{"GroupBox2", {2, 30}, " Shows the current tuning type"},
                      HintRow{"radio", {10, 5}, " Select a string to tune"},
                      HintRow{"RadioGroup1", {60, 3}, " Select a string to tune"},
                      HintRow{"StatusBar1", {150, 5}, ""},
                      HintRow{"", {200, 60}, " Frequency display"},   // Image2
                      HintRow{"", {160, 200}, " Frequency display"},  // Image1 only
                      HintRow{"", {80, 320}, ""},                      // the label Level
                      HintRow{"", {40, 290}, ""},                      // Label2
                      HintRow{"", {5, 228}, ""}),                      // the bare window
    [](const ::testing::TestParamInfo<HintRow>& param) {
        // GoogleTest wants unique names of letters, digits and underscores. Five rows share the
        // name "window", so the point is added: the row at {200, 60} becomes window_200_60.
        return std::string(*param.param.control ? param.param.control : "window") + "_" +
               std::to_string(param.param.at.x) + "_" + std::to_string(param.param.at.y);
    });

TEST_F(CommandsTest, AHighlightedMenuItemShowsItsHintAndClosingTheMenuClearsIt)
{
    createWindow();
    HWND w = window->handle();
    HMENU tuning = GetSubMenu(window->menuBar(), 1);
    // Imitates the message Windows sends while a menu is browsed: the command in the low word, the
    // flags in the high word, the menu in lParam. It is sent, not posted, so the panel can be read
    // straight afterwards.
    const auto select = [&](const char* item, HMENU menu) {
        SendMessageW(w, WM_MENUSELECT, MAKEWPARAM(window->commandOf(item), MF_HILITE), reinterpret_cast<LPARAM>(menu));
        return panelText(1);
    };
    EXPECT_EQ(select("Normal1", tuning), "E A D G B E");
    EXPECT_EQ(select("Dmod", tuning), "D A D G A D");
    EXPECT_EQ(select("b1", tuning), "Eb Ab Db Gb A# Eb");
    EXPECT_EQ(select("Exit1", GetSubMenu(window->menuBar(), 0)), "Exit The Program");
    EXPECT_EQ(select("Introduction1", GetSubMenu(window->menuBar(), 2)), "");
    // Introduction1 has just left the panel empty. A hint is put back so that the next check for
    // an empty panel sees a real change.
    EXPECT_EQ(select("Normal1", tuning), "E A D G B E");
    // A top-level menu has no hint.
    SendMessageW(w, WM_MENUSELECT, MAKEWPARAM(1, MF_POPUP | MF_HILITE), reinterpret_cast<LPARAM>(window->menuBar()));
    // With MF_POPUP the low word is the submenu's position, here 1, and not a command, so it must
    // not be looked up as an item.
    EXPECT_EQ(panelText(1), "");
    EXPECT_EQ(select("Normal1", tuning), "E A D G B E");
    // Flags of 0xFFFF together with a null menu are how Windows reports that the menu has closed.
    SendMessageW(w, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_EQ(panelText(1), "");
}

TEST_F(CommandsTest, NoTooltipWindowEverOpens)
{
    createWindow();
    movePointer(window->control("Tune"), {3, 3});
    pump();
    // A tooltip would be a window of the common controls' tooltip class
    // of this thread.
    bool tooltip = false;
    // The callback captures nothing, as it must to convert to a plain function pointer, so the
    // result travels as the address of the local flag in LPARAM.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM found) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(w, name, 64);
            if (std::wstring_view(name) == TOOLTIPS_CLASSW && IsWindowVisible(w))
                *reinterpret_cast<bool*>(found) = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tooltip));
    EXPECT_FALSE(tooltip);
}

// ShowMessage's box: modal, titled with the application's title, the text
// in it; OK ends it. Read and pressed from another thread, as a user would.
TEST_F(CommandsTest, AMessageBoxIsTitledWithTheApplicationsTitle)
{
    createWindow();
    // An empty presenter makes showMessageBox open the real box instead of handing the text to the
    // fixture.
    setMessagePresenter({});
    struct Seen {
        std::string title, text;
    };
    // Not guarded by a lock: the other thread fills it, and this one reads it only after join().
    Seen seen;
    std::atomic<bool> found{false};
    // Taken here because inside the new thread the same call would give that thread's own id, and
    // the box belongs to this one.
    const DWORD gui = GetCurrentThreadId();
    // LPARAM holds a single pointer, so both addresses are packed in a pair, which stays on this
    // stack until the thread is joined.
    std::pair<Seen*, std::atomic<bool>*> context{&seen, &found};
    std::thread user([&] {
        // Looks for the box up to 250 times at intervals of 20 ms, about five seconds, before
        // giving up.
        for (int i = 0; i < 250 && !found; ++i) {
            Sleep(20);
            EnumThreadWindows(
                gui,
                [](HWND w, LPARAM data) -> BOOL {
                    wchar_t name[32] = {};
                    GetClassNameW(w, name, 32);
                    // "#32770" is the window class of system dialogs, message boxes included. One
                    // that is not yet visible is left for the next round.
                    if (std::wstring_view(name) != L"#32770" || !IsWindowVisible(w))
                        return TRUE;
                    auto* s = reinterpret_cast<std::pair<Seen*, std::atomic<bool>*>*>(data);
                    // Title and text are read before OK is posted, since the box and its children
                    // are gone once it has been handled.
                    s->first->title = windowText(w);
                    EnumChildWindows(
                        w,
                        [](HWND child, LPARAM text) -> BOOL {
                            wchar_t cls[32] = {};
                            GetClassNameW(child, cls, 32);
                            // Statics without text are passed over, so one that merely holds an
                            // icon cannot overwrite the message with an empty string.
                            if (std::wstring_view(cls) == L"Static" && GetWindowTextLengthW(child) > 0)
                                *reinterpret_cast<std::string*>(text) = windowText(child);
                            return TRUE;
                        },
                        reinterpret_cast<LPARAM>(&s->first->text));
                    *s->second = true;
                    // Posted so that this thread does not wait; the box's own modal loop picks the
                    // command up.
                    PostMessageW(w, WM_COMMAND, IDOK, 0);
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&context));
        }
        // Never leave the box waiting: its loop ends on a quit message.
        if (!found)
            PostThreadMessageW(gui, WM_QUIT, 0, 0);
    });
    // Blocks here in the box's modal loop until the other thread presses OK or posts the quit
    // message.
    showMessageBox("The wave input is busy.");
    user.join();
    ASSERT_TRUE(found) << "no message box was seen";
    EXPECT_EQ(seen.title, "Korvelo For Windows");
    EXPECT_EQ(seen.text, "The wave input is busy.");
}

// ---- About boxes ------------------------------------------------------

TEST_F(CommandsTest, EveryAboutClickMakesAnotherBoxAndOkHidesThatOneOnly)
{
    createWindow();
    // Makes sure that the boxes counted below are the ones this test opens.
    ASSERT_TRUE(aboutBoxes().empty());
    for (int i = 0; i < 3; ++i)
        chooseMenuItem("About1");
    // The list runs from the oldest to the newest, which the indices below rely on.
    const std::vector<TAboutBox*> boxes = aboutBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    for (TAboutBox* box : boxes) {
        EXPECT_TRUE(IsWindowVisible(box->handle()));
        EXPECT_EQ(windowText(box->handle()), "About");
    }
    // The newest on top.
    EXPECT_EQ(GetWindow(boxes[2]->handle(), GW_HWNDNEXT), boxes[1]->handle());

    // The middle box is the one closed, so that both an older and a newer neighbour are seen to
    // stay.
    SendMessageW(boxes[1]->okButton(), BM_CLICK, 0, 0);
    pump();
    EXPECT_TRUE(IsWindowVisible(boxes[0]->handle()));
    EXPECT_FALSE(IsWindowVisible(boxes[1]->handle()));
    EXPECT_TRUE(IsWindowVisible(boxes[2]->handle()));

    // Enter presses the default button; the close box hides as well.
    MSG enter{boxes[2]->okButton(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    // A push button does not act on Enter by itself, so the key goes through dispatch() and not
    // straight to the button's window procedure.
    dispatch(enter);
    pump();
    EXPECT_FALSE(IsWindowVisible(boxes[2]->handle()));
    SendMessageW(boxes[0]->handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(boxes[0]->handle()));
    EXPECT_EQ(aboutBoxes().size(), 3u) << "hidden boxes stay";
    // Closing the boxes must not end the program along with them.
    EXPECT_TRUE(IsWindow(window->handle()));
}

TEST_F(CommandsTest, AboutBoxIsScaledFrom120PixelsPerInchAndCentred)
{
    createWindow();
    chooseMenuItem("About1");
    TAboutBox* box = aboutBoxes().back();
    const int n = box->pixelsPerInch();
    // A client rectangle starts at 0, 0, so right and bottom are the width and height.
    RECT client{};
    GetClientRect(box->handle(), &client);
    EXPECT_EQ(client.right, layout::scaleToResolution(368, n));
    EXPECT_EQ(client.bottom, layout::scaleToResolution(296, n));
    RECT ok{};
    GetWindowRect(box->okButton(), &ok);
    // Turns the button's screen rectangle into the box's client coordinates, treating the RECT as
    // two points.
    MapWindowPoints(nullptr, box->handle(), reinterpret_cast<POINT*>(&ok), 2);
    EXPECT_EQ(ok.left, layout::scaleToResolution(136, n));
    EXPECT_EQ(ok.top, layout::scaleToResolution(248, n));
    EXPECT_EQ(ok.right - ok.left, layout::scaleToResolution(92, n));
    EXPECT_EQ(ok.bottom - ok.top, layout::scaleToResolution(30, n));
    EXPECT_EQ(windowText(box->okButton()), "OK");
    EXPECT_TRUE(GetWindowLongPtrW(box->okButton(), GWL_STYLE) & BS_DEFPUSHBUTTON);
    const LONG_PTR style = GetWindowLongPtrW(box->handle(), GWL_STYLE);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    EXPECT_TRUE(style & WS_SYSMENU);

    RECT frame{};
    GetWindowRect(box->handle(), &frame);
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // The sum of two opposite edges is twice the centre, so a difference of 1 is half a pixel,
    // left by an odd remainder. A frame 301 wide in an area from 0 to 1920 may lie at 809 to 1110:
    // 1919 against 1920.
    EXPECT_LE(std::abs((frame.left + frame.right) - (area.left + area.right)), 1);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (area.top + area.bottom)), 1);

    // The headstock is painted inside the panel: not all of the icon's
    // rectangle is the box's background.
    HDC dc = GetDC(box->handle());
    const RECT icon = box->controlRect("ProgramIcon");
    // A pixel near the corner serves as the background colour that the samples are compared with.
    const COLORREF face = GetPixel(dc, 2, 2);
    int painted = 0;
    // Every fourth pixel in both directions is sampled, so the count below is of samples and not
    // of pixels.
    for (int y = icon.top; y < icon.bottom; y += 4)
        for (int x = icon.left; x < icon.right; x += 4)
            painted += GetPixel(dc, x, y) != face;
    ReleaseDC(box->handle(), dc);
    EXPECT_GT(painted, 20);
}

// ---- help -------------------------------------------------------------

TEST_F(CommandsTest, HelpItemsAndF1AskForTheirTopics)
{
    createWindow();
    EXPECT_EQ(window->helpFile(), "kvo11.hlp");
    std::vector<int> topics;
    window->setHelpHandler([&topics](int topic) { topics.push_back(topic); });
    chooseMenuItem("Introduction1");
    chooseMenuItem("Programsettings1");
    chooseMenuItem("HowtouseKVO1");
    // Built as Windows fills it when F1 is pressed on a highlighted menu item: the context type
    // says menu item and iCtrlId carries its command.
    HELPINFO f1{sizeof(HELPINFO), HELPINFO_MENUITEM, static_cast<int>(window->commandOf("HowtouseKVO1")),
                nullptr, 0, {}};
    SendMessageW(window->handle(), WM_HELP, 0, reinterpret_cast<LPARAM>(&f1));
    // F1 on an item without a help context opens nothing.
    f1.iCtrlId = static_cast<int>(window->commandOf("Introduction1"));
    SendMessageW(window->handle(), WM_HELP, 0, reinterpret_cast<LPARAM>(&f1));
    // The first three come from the menu clicks and the last 3 from F1 on HowtouseKVO1.
    // Introduction1 opens topic 1 when chosen but adds nothing on F1.
    const std::vector<int> expected{1, 2, 3, 3};
    EXPECT_EQ(topics, expected);
}

// ---- the ways out ---------------------------------------------------------

TEST_F(CommandsTest, ExitAndTheCloseBoxEndTheProgramAndRestoreTheMute)
{
    // 0 stands for the Exit1 menu item; the other two values are the messages themselves.
    for (const UINT way : {0u, static_cast<UINT>(WM_CLOSE), static_cast<UINT>(WM_SYSCOMMAND)}) {
        // Each round starts from fresh devices, or the counts of the earlier rounds would add up
        // and break the checks for exactly 1.
        devices = ScriptedDevices{};
        createWindow();
        clickButton("Tune");  // capturing: the device is open
        if (way == 0)
            PostMessageW(window->handle(), WM_COMMAND, MAKEWPARAM(window->commandOf("Exit1"), 0), 0);
        else if (way == WM_CLOSE)
            PostMessageW(window->handle(), WM_CLOSE, 0, 0);
        else
            PostMessageW(window->handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        // pump() returns false once it has met the quit message.
        EXPECT_FALSE(pump()) << "the message loop ends, way " << way;
        EXPECT_FALSE(IsWindowVisible(window->handle()));
        // The window is destroyed before the counting, so a second release or close made on
        // destruction would show up too.
        window.reset();
        EXPECT_EQ(devices.count("release 0"), 1) << way;
        EXPECT_FALSE(devices.mute) << way;
        EXPECT_EQ(devices.count("close"), 1) << "the open device is closed once, way " << way;
        destroyAboutBoxes();
    }
}

// Ctrl+C in the console it was started from closes the window as the close
// box does; when the console itself goes away, the handler (on the
// system's thread) returns only after the shut-down has run, as the system
// ends the process then.
TEST_F(CommandsTest, ConsoleEventsCloseTheWindowThroughTheShutDown)
{
    createWindow();
    setConsoleControlTarget(window->handle());
    // Windows calls a console handler on a thread of its own, hence the extra thread. It is joined
    // before any message is pumped, so the handler must not wait for the shut-down on Ctrl+C: the
    // join would hang.
    std::thread([] { EXPECT_TRUE(handleConsoleControl(CTRL_C_EVENT)); }).join();
    EXPECT_FALSE(pump()) << "Ctrl+C did not end the message loop";
    window.reset();
    EXPECT_EQ(devices.count("release 0"), 1);

    devices = ScriptedDevices{};
    createWindow();
    // The first window is gone, so the handler needs the handle of the new one.
    setConsoleControlTarget(window->handle());
    std::atomic<bool> returned{false};
    std::thread console([&returned] {
        handleConsoleControl(CTRL_CLOSE_EVENT);
        returned = true;
    });
    // The close request comes from the other thread at an unknown moment, so this waits for the
    // quit message instead of just emptying the queue.
    EXPECT_TRUE(pumpUntilQuit());
    // Gives a handler that does not wait the time to return and be caught by the next check.
    Sleep(100);
    EXPECT_FALSE(returned) << "the handler returned before the shut-down";
    window.reset();
    // This releases the waiting handler, so it has to come before join(), which would otherwise
    // block for good.
    consoleShutDownDone();
    console.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(devices.count("release 0"), 1);
    setConsoleControlTarget(nullptr);
}

TEST_F(CommandsTest, TheEndOfTheSessionRunsTheShutDownAtOnce)
{
    // Set before the window exists, since the state found at the start is the one given back:
    // "release 1" here, "release 0" in the tests that start unmuted.
    devices.mute = true;
    createWindow();
    SendMessageW(window->handle(), WM_QUERYENDSESSION, 0, 0);
    SendMessageW(window->handle(), WM_ENDSESSION, TRUE, 0);
    // Checked with no message pumped in between: the shut-down has to be complete when
    // WM_ENDSESSION returns, as the process may be ended right after it.
    EXPECT_EQ(devices.count("release 1"), 1);
    EXPECT_TRUE(devices.mute);
    window.reset();
    EXPECT_EQ(devices.count("release 1"), 1) << "the shut-down runs once";
}

}  // namespace
}  // namespace korvelo::win32::test
