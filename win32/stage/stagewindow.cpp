// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/stage/stagewindow.h"

#include "core/classic/devicesinterface.h"
#include "core/classic/meterreading.h"
#include "core/stage/stagenotes.h"
#include "devices/muteswitch.h"
#include "devices/streaminput.h"
#include "platform/win32/waveinputs.h"
#include "win32/meter.h"
#include "win32/stage/stageini.h"
#include "win32/stage/stagepaint.h"
#include "core/stage/scene.h"
#include "core/stage/windowscene.h"
#include "win32/stage/translation.h"
#include "win32/winapp.h"

#include <commctrl.h>
// GDI+ needs the COM property types that WIN32_LEAN_AND_MEAN leaves out.
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace korvelo::win32 {

using namespace korvelo::stage;

namespace {

// Runs the tuner's main window. Samples from the stream reach takeSamples, which turns them into
// estimates for the model; showReading then turns the strobe, paces the text and has rebuildScene
// invalidate what changed, and WM_PAINT draws the stored scene. The controls themselves hold the
// chosen mode, instrument and tuning: applySettings reads them back and configures the model,
// while command writes the choices to the settings. While m_loading is set, applySettings does
// nothing, so the constructor can fill the controls first. shutDown ends the listening once,
// whichever way the window goes.
constexpr wchar_t ClassName[] = L"KorveloStageView";
constexpr UINT_PTR RetryTimer = 1;
// The timer is killed when it fires, so each failed start arms one more try, two seconds later.
constexpr UINT RetryMs = 2000;

// The values run from 100 to 108, clear of the system's IDOK and IDCANCEL (1 and 2). The labels
// are made with id 0, which command ignores.
enum ControlId : int {
    IdMode = 100,
    IdInstrument,
    IdTuning,
    IdReference,
    IdInput,
    IdMute,
    IdLarge,
    IdHelp,
    IdAuto,
};

// Pixels of the controls' rows at 96 dpi.
constexpr int Margin = 8;
constexpr int RowHeight = 26;
constexpr int LabelGap = 4;
constexpr double StatusHeight = 20;

// Rounds to whole cents before choosing the words: 0.4 and -0.4 are in tune, -1.3 is 1 cent flat,
// 2.6 is 3 cents sharp. One cent has a text of its own, as a translation may need another form.
std::string verdict(double cents)
{
    const long whole = std::lround(cents);
    if (whole == 0)
        return tr("in tune");
    const long size = std::abs(whole);
    if (whole < 0)
        return size == 1 ? tr("1 cent flat") : arg(tr("%1 cents flat"), std::to_string(size));
    return size == 1 ? tr("1 cent sharp") : arg(tr("%1 cents sharp"), std::to_string(size));
}

std::string hertz(double frequency)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", frequency);
    return text;
}

// The mnemonic of a Qt label ("&Mode:") is the same character on Windows.
std::wstring label(const char* english)
{
    return widen(tr(english));
}

// The 10 x 10 size is a placeholder until layOut runs. For a child window the menu argument
// carries the control's id, which comes back in WM_COMMAND. A failure throws, so callers use the
// handle unchecked.
HWND makeChild(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, int id)
{
    HWND w = CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (!w)
        throw std::runtime_error("a control of the stage view cannot be created");
    return w;
}

} // namespace

// The handles need no clean-up here: the controls are child windows and are destroyed with their
// parent. A null m_controls tells layOut that there is nothing to place yet.
struct StageWindow::Controls {
    HWND modeLabel, mode, instrumentLabel, instrument, tuningLabel, tuning, referenceLabel, reference;
    HWND inputLabel, input, mute, large, help, autoString;
};

// The order of the steps matters: GDI+ and the window class come before the window, the window
// before its controls, the controls before the settings that select in them, and the stream last,
// since its callbacks use everything else.
StageWindow::StageWindow(TunerDevices& devices, StageIni& settings, const StageChoice& choice)
    : m_mute(std::make_unique<DevicesMuteSwitch>(devices)),
      m_settings(settings),
      m_reading(ReadingRate, m_model.readingRange())
{
    chooseStageLanguage();
    m_german = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN;
    // Only a separator whose first character is ASCII is taken, as the member is a single char;
    // otherwise it keeps its initial value.
    wchar_t separator[4] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 4) > 0 && separator[0] < 0x80)
        m_decimalSeparator = static_cast<char>(separator[0]);
    Gdiplus::GdiplusStartupInput startup;
    if (Gdiplus::GdiplusStartup(&m_gdiplus, &startup, nullptr) != Gdiplus::Ok)
        throw std::runtime_error("GDI+ cannot be started");
    // A class name can be registered once per process, so the static remembers the outcome and a
    // second window uses the same class.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &WindowProcedure<StageWindow>::procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        // Resource 1 is KORVELO_IDI_ICON in win32/resources.h; the two must change together.
        wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
        wc.lpszClassName = ClassName;
        // No background: the painting covers the whole client area.
        wc.hbrBackground = nullptr;
        // A new width or height repaints the whole client area, since the layout depends on both.
        wc.style = CS_HREDRAW | CS_VREDRAW;
        return RegisterClassExW(&wc) != 0;
    }();
    if (!registered)
        throw std::runtime_error("the stage view's class cannot be registered");
    // Before any scene is built, because sceneInput takes its colours' side from m_dark.
    readTheme();
    // The object goes along as the creation parameter, and the code below relies on m_window being
    // set when the call returns.
    if (!CreateWindowExW(0, ClassName, label("Korvelo stage view").c_str(),
                         WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 1000, 700, nullptr,
                         nullptr, GetModuleHandleW(nullptr), this))
        throw std::runtime_error("the stage view cannot be created");
    m_dpi = GetDpiForWindow(m_window);
    // GetDpiForWindow gives 0 on failure; 96 is the unscaled resolution, and a scale of zero would
    // break the divisions by scale() in paint and in the click handling.
    if (m_dpi == 0)
        m_dpi = 96;
    createControls();
    m_meter = std::make_unique<MeterWindow>(m_window, readingRect());
    // This also reads m_largeText, by which setFonts and layOut then measure, so it has to come
    // before them. applySettings follows once m_loading is cleared, or it would return without
    // configuring anything.
    loadSettings(choice);
    setFonts();
    layOut();
    m_loading = false;
    applySettings();

    // The stream's buffers come back on this thread's message window.
    m_stream = std::make_unique<StreamInput>(
        [](std::function<void()> call) { call(); },
        [this](const std::int16_t* s, std::size_t n) { takeSamples(s, n); },
        [this](const std::string& message) {
            setStatus(arg(tr("The input is lost (%1); trying again."), message));
            SetTimer(m_window, RetryTimer, RetryMs, nullptr);
        });
    // chooseInput uses m_stream without a test, so the stream has to exist by now.
    chooseInput();
}

// The input stops first, so that no samples arrive for a window being taken down. The meter goes
// before the window it is a child of, and GDI+ after both. After an ordinary close, WM_NCDESTROY
// has already set m_window to null and DestroyWindow is skipped.
StageWindow::~StageWindow()
{
    shutDown();
    m_meter.reset();
    WindowProcedure<StageWindow>::release(m_window);
    if (m_window)
        DestroyWindow(m_window);
    if (m_groundBrush)
        DeleteObject(m_groundBrush);
    if (m_gdiplus)
        Gdiplus::GdiplusShutdown(m_gdiplus);
}

void StageWindow::show()
{
    ShowWindow(m_window, SW_SHOW);
    // Sends WM_PAINT at once instead of leaving it until the message queue is empty.
    UpdateWindow(m_window);
}

// An ordinary close comes here three times, from WM_CLOSE, WM_DESTROY and the destructor; the flag
// lets the first one count. It also makes startListening refuse, so a retry timer still pending
// cannot open the input again.
void StageWindow::shutDown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    if (m_stream)
        m_stream->stop();
    // With the box on, the switch goes back as it was when it last went on.
    m_mute->off();
}

// The order of creation is the tab order, and a label's underlined letter moves to the control
// after it, so each label must be made right before its own control.
void StageWindow::createControls()
{
    m_controls = std::make_unique<Controls>();
    Controls& c = *m_controls;
    const DWORD combo = CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL;
    c.modeLabel = makeChild(m_window, L"STATIC", label("&Mode:"), SS_RIGHT, 0);
    c.mode = makeChild(m_window, L"COMBOBOX", L"", combo, IdMode);
    c.instrumentLabel = makeChild(m_window, L"STATIC", label("&Instrument:"), SS_RIGHT, 0);
    c.instrument = makeChild(m_window, L"COMBOBOX", L"", combo, IdInstrument);
    c.tuningLabel = makeChild(m_window, L"STATIC", label("&Tuning:"), SS_RIGHT, 0);
    c.tuning = makeChild(m_window, L"COMBOBOX", L"", combo, IdTuning);
    c.referenceLabel = makeChild(m_window, L"STATIC", label("A4 &reference:"), SS_RIGHT, 0);
    c.reference = makeChild(m_window, L"EDIT", L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, IdReference);
    c.inputLabel = makeChild(m_window, L"STATIC", label("In&put:"), SS_RIGHT, 0);
    c.input = makeChild(m_window, L"COMBOBOX", L"", combo, IdInput);
    c.mute = makeChild(m_window, L"BUTTON", label("Mute &speakers while tuning"), BS_AUTOCHECKBOX | WS_TABSTOP,
                       IdMute);
    c.large = makeChild(m_window, L"BUTTON", label("&Large text"), BS_AUTOCHECKBOX | WS_TABSTOP, IdLarge);
    c.help = makeChild(m_window, L"BUTTON", label("&Help"), BS_PUSHBUTTON | WS_TABSTOP, IdHelp);
    c.autoString = makeChild(m_window, L"BUTTON", label("&Auto"), BS_AUTOCHECKBOX | BS_PUSHLIKE | WS_TABSTOP, IdAuto);
    // The positions carry meaning: 0 chromatic, 1 tuning, 2 strum. loadSettings, applySettings,
    // command and keyDown all work with these numbers, so a new mode goes at the end or changes
    // them all.
    SendMessageW(c.mode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label("Chromatic").c_str()));
    SendMessageW(c.mode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label("Tuning").c_str()));
    SendMessageW(c.mode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label("Strum").c_str()));
    // Instruments are added in the order of instruments(), with the own tunings one past the last,
    // so that instrumentId can turn a list position straight into an index.
    for (const Instrument& i : instruments())
        SendMessageW(c.instrument, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label(i.name.c_str()).c_str()));
    SendMessageW(c.instrument, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label("Own tunings").c_str()));
    // Undone by removeDialogWindow in WM_DESTROY.
    addDialogWindow(m_window);
}

// The height is 13 pixels times both factors: 20 at scale 1.5 with normal text. The walk covers
// the children that exist at the time, so it must run after createControls and again when the
// scale or the text size changes.
void StageWindow::setFonts()
{
    const int height = static_cast<int>(std::lround(13 * scale() * textSize()));
    HFONT f = font("Tahoma", height, false);
    for (HWND w = GetWindow(m_window, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
}

// Applies to the controls and the status line. The scene gets the m_largeText flag and the plain
// scale instead, so this factor must not be multiplied into its scale as well.
double StageWindow::textSize() const
{
    return m_largeText ? LargeTextFactor : 1.0;
}

// Two rows with a margin above, between and below: 3 * 8 + 2 * 26 = 76 pixels at scale 1. A third
// row in layOut would have to be counted here.
int StageWindow::statusTop() const
{
    return static_cast<int>(std::lround((Margin * 3 + RowHeight * 2) * scale() * textSize()));
}

// The client area below the status line, from 96 pixels down at scale 1. The scene, the accessible
// window, the invalidation and the click test share this one origin. In a window too low for it
// the top is held at the bottom, giving an empty rectangle and not one of negative height.
RECT StageWindow::readingRect() const
{
    RECT client{};
    GetClientRect(m_window, &client);
    const int top = statusTop() + static_cast<int>(std::lround(StatusHeight * scale() * textSize()));
    client.top = std::min<LONG>(client.bottom, top);
    return client;
}

void StageWindow::layOut()
{
    // WM_SIZE can arrive before the controls are made.
    if (!m_controls)
        return;
    const Controls& c = *m_controls;
    const double s = scale() * textSize();
    const auto px = [s](int v) { return static_cast<int>(std::lround(v * s)); };
    RECT client{};
    GetClientRect(m_window, &client);
    const int row = px(RowHeight);
    // The controls' rows left to right, each label before its control.
    struct Item {
        // Widths are in unscaled pixels and pass through px when placed.
        HWND window;
        int width;
    };
    const auto place = [&](int y, const std::vector<Item>& items) {
        // Each item moves x on by its width and two gaps: with a margin of 8 and a label of 46,
        // the mode list starts at 62 at scale 1.
        int x = px(Margin);
        for (const Item& it : items) {
            // A drop-down list's height includes its opened list.
            const bool list = it.window == c.mode || it.window == c.instrument || it.window == c.tuning ||
                              it.window == c.input;
            MoveWindow(it.window, x, y, px(it.width), list ? row * 10 : row - px(2), TRUE);
            x += px(it.width) + px(LabelGap) * 2;
        }
    };
    place(px(Margin), {{c.modeLabel, 46}, {c.mode, 100}, {c.instrumentLabel, 74}, {c.instrument, 140},
                       {c.tuningLabel, 52}, {c.tuning, 170}, {c.referenceLabel, 92}, {c.reference, 60}});
    place(px(Margin * 2) + row, {{c.inputLabel, 46}, {c.input, 220}, {c.mute, 200}, {c.large, 100},
                                 {c.help, 60}, {c.autoString, 60}});
    // WM_SIZE can also arrive between the controls and the meter, hence the test.
    if (m_meter)
        MoveWindow(m_meter->handle(), readingRect().left, readingRect().top,
                   readingRect().right - readingRect().left, readingRect().bottom - readingRect().top, TRUE);
    (void)client;
    InvalidateRect(m_window, nullptr, FALSE);
}

void StageWindow::readTheme()
{
    // The system's app setting: 0 asks for dark, anything else (or none) light.
    DWORD value = 1;
    // In: the buffer's size in bytes. A value of another type than DWORD makes the call fail,
    // which counts as light.
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        value = 1;
    m_dark = value == 0;
}

std::string StageWindow::instrumentId() const
{
    // With nothing selected CB_GETCURSEL returns -1, which the cast turns into a huge index; like
    // the last entry, that gives the own tunings.
    const auto index = static_cast<std::size_t>(SendMessageW(m_controls->instrument, CB_GETCURSEL, 0, 0));
    return index < instruments().size() ? instruments()[index].id : std::string(OwnInstrumentId);
}

// Relies on fillTunings adding the names in the order of the vector, so that the list position is
// the index. Null when nothing is selected or the list is empty. The pointer leads into the
// settings' or the instrument's vector and goes stale when the own tunings are replaced, so copy
// the tuning to keep it.
const Tuning* StageWindow::currentTuning() const
{
    const LRESULT index = SendMessageW(m_controls->tuning, CB_GETCURSEL, 0, 0);
    if (index < 0)
        return nullptr;
    const std::string id = instrumentId();
    const std::vector<Tuning>* tunings = nullptr;
    if (id == OwnInstrumentId)
        tunings = &m_settings.ownTunings();
    else if (const Instrument* i = instrumentById(id))
        tunings = &i->tunings;
    return tunings && static_cast<std::size_t>(index) < tunings->size() ? &(*tunings)[static_cast<std::size_t>(index)]
                                                                          : nullptr;
}

void StageWindow::fillTunings()
{
    HWND list = m_controls->tuning;
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    const std::string id = instrumentId();
    // Own names are shown as they were typed, the built-in ones translated.
    if (id == OwnInstrumentId) {
        for (const Tuning& t : m_settings.ownTunings())
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(t.name).c_str()));
    } else if (const Instrument* i = instrumentById(id)) {
        for (const Tuning& t : i->tunings)
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label(t.name.c_str()).c_str()));
    }
    // Selects the first entry; in an empty list nothing is selected and currentTuning gives null.
    // No CBN_SELCHANGE follows from this message, so callers must apply the change themselves.
    SendMessageW(list, CB_SETCURSEL, 0, 0);
}

// A value in the choice goes before the kept one, and the kept one before the default. The
// instrument is selected before fillTunings runs, as that lists the tunings of the selected
// instrument, and only then can a tuning be selected.
void StageWindow::loadSettings(const StageChoice& o)
{
    const Controls& c = *m_controls;
    const Mode mode = o.mode.value_or(parseMode(m_settings.mode()).value_or(Mode::Tuning));
    SendMessageW(c.mode, CB_SETCURSEL, mode == Mode::Chromatic ? 0 : mode == Mode::Strum ? 2 : 1, 0);
    const std::string instrument = o.instrument.value_or(m_settings.instrument());
    std::size_t index = instruments().size();  // the own tunings
    for (std::size_t i = 0; i < instruments().size(); ++i)
        if (instruments()[i].id == instrument)
            index = i;
    SendMessageW(c.instrument, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    fillTunings();
    const std::string tuning = o.tuning.value_or(m_settings.tuning());
    std::vector<Tuning> none;
    const std::vector<Tuning>& tunings = instrument == OwnInstrumentId ? m_settings.ownTunings()
                                         : instrumentById(instrument) ? instrumentById(instrument)->tunings
                                                                      : none;
    // Compares the names in the vector, not those in the list, which may be translated. Without a
    // match the first entry stays selected.
    for (std::size_t i = 0; i < tunings.size(); ++i)
        if (tunings[i].name == tuning)
            SendMessageW(c.tuning, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    int tenths = o.referenceTenths.value_or(m_settings.referenceTenths());
    // The settings have checked their value already, but one from the choice arrives unchecked.
    if (tenths < ReferenceMinTenths || tenths > ReferenceMaxTenths)
        tenths = ReferenceDefaultTenths;
    char text[16];
    // Tenths are split in whole numbers: 4405 becomes "440.5".
    std::snprintf(text, sizeof text, "%d.%d", tenths / 10, tenths % 10);
    SetWindowTextW(c.reference, widen(text).c_str());
    // applySettings takes the reference from the model and not from the edit field, so the model
    // has to hold it before the first call.
    m_model.configure([&] {
        StageSettings s;
        s.referenceTenths = tenths;
        return s;
    }());
    // BM_SETCHECK sends no BN_CLICKED, which is why the mute switch is turned on explicitly at the
    // end.
    SendMessageW(c.mute, BM_SETCHECK, m_settings.mute() ? BST_CHECKED : BST_UNCHECKED, 0);
    m_largeText = m_settings.largeText();
    SendMessageW(c.large, BM_SETCHECK, m_largeText ? BST_CHECKED : BST_UNCHECKED, 0);
    fillInputs();
    // The kept rectangle, when it still meets a monitor.
    int l = 0, t = 0, r = 0, b = 0;
    // A missing or spoilt geometry gives fewer than four numbers, and a rectangle under 200 x 150
    // is not used either; the window then stays where it was created.
    if (std::sscanf(m_settings.geometry().c_str(), "%d,%d,%d,%d", &l, &t, &r, &b) == 4 && r - l >= 200 &&
        b - t >= 150) {
        const RECT kept{l, t, r, b};
        if (MonitorFromRect(&kept, MONITOR_DEFAULTTONULL))
            SetWindowPos(m_window, nullptr, l, t, r - l, b - t, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The kept string belongs to the kept tuning, so it is dropped when the choice names another
    // tuning or instrument. It must also exist in the selected tuning.
    const int string = o.tuning || o.instrument ? -1 : m_settings.string();
    const Tuning* current = currentTuning();
    if (string >= 0 && current && string < static_cast<int>(current->notes.size()))
        m_fixed = string;
    SendMessageW(c.autoString, BM_SETCHECK, m_fixed ? BST_UNCHECKED : BST_CHECKED, 0);
    if (m_settings.mute())
        m_mute->on();
}

// m_inputNumbers runs parallel to the list, so that a position gives the device number; position 0
// is the system's mapper. A device without a name is shown by its number, such as "#3".
void StageWindow::fillInputs()
{
    HWND list = m_controls->input;
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    m_inputNumbers.clear();
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label("Default input").c_str()));
    m_inputNumbers.push_back(StreamInput::Mapper);
    int chosen = 0;
    for (const SystemWaveInput& input : systemWaveInputs()) {
        const std::wstring name = input.name ? *input.name : widen("#" + std::to_string(input.number));
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        m_inputNumbers.push_back(input.number);
        // Matched by name, because device numbers can shift when devices come and go. A device no
        // longer present leaves the default input chosen.
        if (narrow(name) == m_settings.input())
            chosen = static_cast<int>(m_inputNumbers.size()) - 1;
    }
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
}

// Builds a complete StageSettings from the controls and m_fixed, gives it to the model and the
// strum, and starts the reading's bookkeeping over. Call it after a change of mode, tuning, fixed
// string or reference.
void StageWindow::applySettings()
{
    if (m_loading)
        return;
    StageSettings s;
    const LRESULT mode = SendMessageW(m_controls->mode, CB_GETCURSEL, 0, 0);
    s.mode = mode == 0 ? Mode::Chromatic : mode == 2 ? Mode::Strum : Mode::Tuning;
    if (const Tuning* t = currentTuning())
        s.tuning = *t;
    // A fixed string that the new tuning lacks is let go: index 5 falls away with a tuning of four
    // notes.
    if (m_fixed && *m_fixed < static_cast<int>(s.tuning.notes.size()))
        s.fixedString = m_fixed;
    else
        m_fixed.reset();
    s.referenceTenths = m_model.settings().referenceTenths;
    // The button follows m_fixed, pressed while the string is chosen from the reading.
    SendMessageW(m_controls->autoString, BM_SETCHECK, m_fixed ? BST_UNCHECKED : BST_CHECKED, 0);
    m_model.configure(s);
    m_strum.configure(s);
    m_reading.selectRange(m_model.readingRange(), m_model.promptLowHz());
    // An earlier time than any the clock gives, so the next reading is not taken for one already
    // announced.
    m_lastReadingTime = -1.0;
    m_pacer = TextPacer();
    showReading();
}

void StageWindow::fixString(std::optional<int> string)
{
    const Tuning* t = currentTuning();
    // A string beyond the tuning is ignored and the present one stays: key 7 on six strings asks
    // for index 6, which does not exist. An empty value, meaning automatic, always passes.
    if (string && (!t || *string >= static_cast<int>(t->notes.size())))
        return;
    m_fixed = string;
    if (!m_loading)
        m_settings.setString(string.value_or(-1));
    applySettings();
}

void StageWindow::readReference()
{
    std::string why;
    const auto tenths = parseReference(windowText(m_controls->reference), &why);
    if (!tenths) {
        // The refused text stays in the field to be corrected, and the model keeps its old
        // reference.
        setStatus(why);
        return;
    }
    // Leaving the field unchanged must not restart the reading.
    if (*tenths == m_model.settings().referenceTenths)
        return;
    m_settings.setReferenceTenths(*tenths);
    StageSettings s = m_model.settings();
    s.referenceTenths = *tenths;
    // The model is given the new reference first, because applySettings copies the reference from
    // it; without this step the old one would be applied again.
    m_model.configure(s);
    applySettings();
}

// Reached from chooseInput and from the retry timer, so it must do nothing when the stream already
// runs. Setting a timer with the same id replaces the pending one, so repeated failures do not
// pile up timers.
void StageWindow::startListening()
{
    if (m_shutDown || !m_stream || m_stream->running())
        return;
    std::string error;
    if (m_stream->start(&error)) {
        setStatus(tr("Listening..."));
    } else {
        setStatus(arg(tr("The input cannot be opened (%1); trying again."), error));
        SetTimer(m_window, RetryTimer, RetryMs, nullptr);
    }
}

void StageWindow::chooseInput()
{
    const LRESULT index = SendMessageW(m_controls->input, CB_GETCURSEL, 0, 0);
    // Position 0, no selection and a position without a number all fall back to the mapper.
    const unsigned number = index > 0 && static_cast<std::size_t>(index) < m_inputNumbers.size()
                                ? m_inputNumbers[static_cast<std::size_t>(index)]
                                : StreamInput::Mapper;
    if (!m_loading && index >= 0) {
        std::wstring name(256, L'\0');
        const LRESULT n = SendMessageW(m_controls->input, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                       reinterpret_cast<LPARAM>(name.data()));
        name.resize(static_cast<std::size_t>(std::max<LRESULT>(n, 0)));
        // The fixed word is kept in place of the translated label, so that the setting still holds
        // in another language.
        m_settings.setInput(index == 0 ? std::string("default") : narrow(name));
    }
    // The stream is stopped before its device changes and then started afresh.
    m_stream->stop();
    m_stream->setDevice(number);
    startListening();
}

void StageWindow::setStatus(const std::string& text)
{
    // Repeating the same text, as failed retries may do, causes no repaint.
    if (m_status == text)
        return;
    m_status = text;
    RECT client{};
    GetClientRect(m_window, &client);
    // The strip between the controls and the reading, over the full width; the scene is left
    // alone.
    RECT line{0, statusTop(), client.right, readingRect().top};
    InvalidateRect(m_window, &line, FALSE);
}

void StageWindow::takeSamples(const std::int16_t* samples, std::size_t count)
{
    // Cleared first, or the last call's estimates could be applied again. As a member the vector
    // keeps its storage from call to call.
    m_estimates.clear();
    m_reading.feed(samples, count, m_estimates);
    if (m_estimates.empty())
        return;
    for (const ContinuousEstimate& e : m_estimates)
        m_model.apply(e);
    m_strum.feed(samples, count);
    showReading();
}

void StageWindow::showReading()
{
    const StageDisplay& d = m_model.display();
    const double now = m_model.now();
    // The strobe turns at the beat while a note sounds, on the reading's clock.
    const double dt = now - m_lastTick;
    m_lastTick = now;
    // Without progress on the model's clock the strobe stands still, so the call from
    // applySettings does not turn it by itself.
    if (d.live && dt > 0.0)
        m_strobe.advance(dt, d.frequency, noteFrequency(d.midi, m_model.referenceA4()));
    // m_shown is what the scene's text shows. It changes only when the pacer allows, and a screen
    // reader is told at the same moments and not at every estimate.
    if (m_pacer.due(d, now)) {
        m_shown = d;
        tellAssistiveTechnology();
    }
    rebuildScene();
}

// Strings count from 0 inside and from 1 in words, so index 0 reads "String 1". When apartText is
// set, the sentence names the note that sounds and its distance in place of a verdict in cents.
std::string StageWindow::readingWords() const
{
    const StageDisplay& d = m_model.display();
    if (!d.hasReading)
        return tr("no reading");
    std::string which = noteName(d.midi);
    if (d.string)
        which = arg(arg(tr("String %1 (%2)"), std::to_string(*d.string + 1)), which);
    if (!d.apartText.empty())
        return arg(arg(arg(tr("%1: %2 sounds, %3"), which), noteName(d.played)), d.apartText);
    return arg(arg(tr("%1: %2"), which), verdict(d.cents));
}

void StageWindow::tellAssistiveTechnology()
{
    const StageDisplay& d = m_model.display();
    if (!m_meter)
        return;
    if (!d.hasReading) {
        m_meter->setReading({tr("no reading"), std::string()});
        return;
    }
    // The same time means this reading has already been told. One that is no longer live is not
    // told again, so the last value stays with the accessible window.
    if (m_model.now() == m_lastReadingTime || !d.live)
        return;
    m_lastReadingTime = m_model.now();
    m_meter->setReading({readingWords(), arg(arg(tr("%1 Hz, %2 cents"), hertz(d.frequency)), centsText(d.cents))});
}

// The handlers save a choice before they apply it. loadSettings runs none of this, as selecting
// and checking by message sends no notification for a list or a box.
void StageWindow::command(int id, int code)
{
    const Controls& c = *m_controls;
    switch (id) {
    case IdMode:
        if (code == CBN_SELCHANGE) {
            const LRESULT mode = SendMessageW(c.mode, CB_GETCURSEL, 0, 0);
            m_settings.setMode(mode == 0 ? "chromatic" : mode == 2 ? "strum" : "tuning");
            applySettings();
        }
        break;
    case IdInstrument:
        if (code == CBN_SELCHANGE) {
            m_settings.setInstrument(instrumentId());
            // The list has to be refilled before currentTuning is asked, or it would name a tuning
            // of the old instrument's list. fixString then frees the string and applies
            // everything.
            fillTunings();
            m_settings.setTuning(currentTuning() ? currentTuning()->name : std::string());
            fixString(std::nullopt);
        }
        break;
    case IdTuning:
        if (code == CBN_SELCHANGE) {
            m_settings.setTuning(currentTuning() ? currentTuning()->name : std::string());
            fixString(std::nullopt);
        }
        break;
    case IdReference:
        // Read when the field loses the focus, so a half-typed number is not refused.
        if (code == EN_KILLFOCUS)
            readReference();
        break;
    case IdInput:
        if (code == CBN_SELCHANGE)
            chooseInput();
        break;
    case IdMute:
        if (code == BN_CLICKED) {
            // The box has already changed its own mark when the click arrives, so this is the new
            // state.
            const bool on = SendMessageW(c.mute, BM_GETCHECK, 0, 0) == BST_CHECKED;
            m_settings.setMute(on);
            if (on)
                m_mute->on();
            else
                m_mute->off();
        }
        break;
    case IdLarge:
        if (code == BN_CLICKED) {
            m_largeText = SendMessageW(c.large, BM_GETCHECK, 0, 0) == BST_CHECKED;
            m_settings.setLargeText(m_largeText);
            // Fonts, control positions and scene all depend on the text size, so each is renewed
            // from the new m_largeText.
            setFonts();
            layOut();
            rebuildScene();
            InvalidateRect(m_window, nullptr, FALSE);
        }
        break;
    case IdHelp:
        if (code == BN_CLICKED)
            showHelp();
        break;
    case IdAuto:
        // The button toggles itself on a click, even when the string was automatic already;
        // applySettings, called by fixString, sets its mark right again.
        if (code == BN_CLICKED)
            fixString(std::nullopt);
        break;
    default:
        break;
    }
}

// Looks at a message before it is dispatched; true means it has been dealt with and must go no
// further. Asking for the root window lets the keys work while a child control has the focus, yet
// leaves other windows' messages alone.
bool StageWindow::takeKey(const MSG& message)
{
    if (message.message != WM_KEYDOWN || !message.hwnd || GetAncestor(message.hwnd, GA_ROOT) != m_window)
        return false;
    const WPARAM key = message.wParam;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const bool alt = GetKeyState(VK_MENU) < 0;
    const bool digit = key >= '0' && key <= '9' && !control && !alt;
    // Digits typed into the reference field belong to the number.
    if (digit && message.hwnd == m_controls->reference)
        return false;
    // An opened list keeps its keys.
    for (HWND list : {m_controls->mode, m_controls->instrument, m_controls->tuning, m_controls->input})
        if (SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0))
            return false;
    // Lets through just the keys keyDown acts on. AltGr reports as Ctrl and Alt together, so the
    // test for Alt keeps characters typed with it from acting as shortcuts.
    if (!digit && !(control && !alt && (key == 'Q' || key == 'M')) && key != VK_F1)
        return false;
    keyDown(key);
    return true;
}

void StageWindow::keyDown(WPARAM key)
{
    const bool control = GetKeyState(VK_CONTROL) < 0;
    // '1' is string index 0 and '9' index 8; fixString ignores those the tuning lacks.
    if (!control && key >= '1' && key <= '9')
        fixString(static_cast<int>(key - '1'));
    else if (!control && key == '0')
        fixString(std::nullopt);
    else if (control && key == 'Q')
        PostMessageW(m_window, WM_CLOSE, 0, 0);
    else if (control && key == 'M') {
        const LRESULT mode = SendMessageW(m_controls->mode, CB_GETCURSEL, 0, 0);
        // From chromatic to tuning, and from tuning or strum to chromatic. The list reports no
        // change made by message, so command is called as if the user had chosen.
        SendMessageW(m_controls->mode, CB_SETCURSEL, mode == 0 ? 1 : 0, 0);
        command(IdMode, CBN_SELCHANGE);
    } else if (key == VK_F1)
        showHelp();
}

void StageWindow::showHelp()
{
    MessageBoxW(m_window,
                label("The stage view listens from the moment it opens.\n\n"
                      "Keys:\n"
                      "F1\tthis help\n"
                      "1 to 9\tfix the string of that number\n"
                      "0\tchoose the string from the reading\n"
                      "Ctrl+M\tchromatic or tuning mode\n"
                      "Alt+ the underlined letter\tgo to that control\n"
                      "Tab\tnext control\n"
                      "Ctrl+Q\tclose")
                    .c_str(),
                label("Stage view help").c_str(), MB_OK | MB_ICONINFORMATION);
}

stage::SceneInput StageWindow::sceneInput() const
{
    // As the Qt window makes it: the meter's device pixels and the scale.
    const RECT area = readingRect();
    WindowSceneOptions o;
    o.deviceWidth = area.right - area.left;
    o.deviceHeight = area.bottom - area.top;
    // The plain scale; large text travels as its own flag.
    o.scale = scale();
    o.largeText = m_largeText;
    o.dark = m_dark;
    o.decimalSeparator = m_decimalSeparator;
    o.noteNames = m_german ? NoteNames::German : NoteNames::English;
    o.translate = [](const char* english) { return tr(english); };
    // The window has no level control of its own.
    o.levelBar = true;
    return windowSceneInput(o);
}

void StageWindow::rebuildScene()
{
    // The reading's text as last due (TextPacer); the level as it is now.
    Scene scene = buildScene(shownSceneState(m_model, m_strum, m_shown, m_strobe.phase()), sceneInput());
    const RECT area = readingRect();
    for (const RectF& r : changedRects(m_scene, scene)) {
        // Scene units become window pixels, rounded outwards so that antialiased edges are
        // repainted too: 10.3 to 20.2 becomes 10 to 21.
        RECT device{static_cast<LONG>(std::floor(area.left + r.x * scale())),
                    static_cast<LONG>(std::floor(area.top + r.y * scale())),
                    static_cast<LONG>(std::ceil(area.left + r.right() * scale())),
                    static_cast<LONG>(std::ceil(area.top + r.bottom() * scale()))};
        InvalidateRect(m_window, &device, FALSE);
    }
    // Stored after the comparison, which needs the old scene. paint, the control colours and the
    // click test read it from here.
    m_scene = std::move(scene);
}

// Draws the whole client area into a bitmap and copies only the dirty part to the window.
void StageWindow::paint(HDC dc, const RECT& dirty)
{
    RECT client{};
    GetClientRect(m_window, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (width <= 0 || height <= 0)
        return;
    // Drawn off screen, then copied: no flicker at 32 frames a second.
    HDC memory = CreateCompatibleDC(dc);
    // Made to match dc: a fresh memory context holds a one-colour bitmap, and one made to match
    // that would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    HBRUSH ground = CreateSolidBrush(colourRef(m_scene.background));
    FillRect(memory, &client, ground);
    DeleteObject(ground);
    // The status line between the controls and the scene, in the scene's ink.
    SceneText status;
    status.text = m_status;
    // The canvas multiplies by the scale again, so device pixels are divided by it first: a top of
    // 114 at scale 1.5 is given as 76.
    status.box = {Margin, statusTop() / scale(), width / scale() - 2 * Margin, StatusHeight * textSize()};
    status.pixelSize = 12 * textSize();
    status.colour = m_scene.ink;
    paintText(memory, status, POINT{0, 0}, scale());
    const RECT area = readingRect();
    paintScene(memory, m_scene, POINT{area.left, area.top}, scale());
    // The controls are left out of the copy; the reading's accessible
    // window, which draws nothing, is not (it lies over the whole reading).
    for (HWND w = GetWindow(m_window, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if ((m_meter && w == m_meter->handle()) || !IsWindowVisible(w))
            continue;
        RECT r{};
        // The rectangle comes in screen coordinates; the mapping turns its two corners into client
        // ones, as the clipping needs.
        GetWindowRect(w, &r);
        MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&r), 2);
        ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
    }
    BitBlt(dc, dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top, memory, dirty.left,
           dirty.top, SRCCOPY);
    // A bitmap cannot be deleted while it is selected, so the old one goes back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

LRESULT StageWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_window, &ps);
        // guarded wraps the painting alone, so that BeginPaint and EndPaint stay paired around it.
        guarded([&] { paint(dc, ps.rcPaint); });
        EndPaint(m_window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Says the background is done: paint fills the area, and erasing before it would flicker.
        return 1;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        // The labels and boxes on the scene's background, in its ink.
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, colourRef(m_scene.ink));
        SetBkColor(dc, colourRef(m_scene.background));
        // The brush is kept between messages, as the system uses it after the return and does not
        // free it. It is made anew when the scene's background changes and deleted in the
        // destructor.
        if (!m_groundBrush || m_groundColour != colourRef(m_scene.background)) {
            if (m_groundBrush)
                DeleteObject(m_groundBrush);
            m_groundColour = colourRef(m_scene.background);
            m_groundBrush = CreateSolidBrush(m_groundColour);
        }
        return reinterpret_cast<LRESULT>(m_groundBrush);
    }
    case WM_SIZE:
        layOut();
        rebuildScene();
        return 0;
    case WM_DPICHANGED: {
        // Set before the window is resized, because the WM_SIZE sent from within SetWindowPos
        // already lays out by the new scale. The steps after it also cover a resize that leaves
        // the size as it was.
        m_dpi = HIWORD(wParam);
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(m_window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        setFonts();
        layOut();
        rebuildScene();
        return 0;
    }
    case WM_SETTINGCHANGE:
        // The light or dark app setting changes as "ImmersiveColorSet".
        if (lParam && std::wstring(reinterpret_cast<const wchar_t*>(lParam)) == L"ImmersiveColorSet") {
            readTheme();
            rebuildScene();
            InvalidateRect(m_window, nullptr, TRUE);
        }
        break;
    case WM_COMMAND:
        guarded([&] { command(LOWORD(wParam), HIWORD(wParam)); });
        return 0;
    case WM_KEYDOWN:
        keyDown(wParam);
        return 0;
    case WM_LBUTTONDOWN: {
        // A string's card fixes that string.
        const RECT area = readingRect();
        // The coordinates are signed 16-bit values, hence the casts. Taking off the reading's
        // corner and dividing by the scale gives scene units, in which the cards are placed.
        const PointF at{(static_cast<short>(LOWORD(lParam)) - area.left) / scale(),
                        (static_cast<short>(HIWORD(lParam)) - area.top) / scale()};
        if (const auto card = cardAt(m_scene, at))
            fixString(*card);
        // This also takes the focus from the reference field, which makes it read its number.
        SetFocus(m_window);
        return 0;
    }
    case WM_TIMER:
        if (wParam == RetryTimer) {
            // Windows timers repeat until killed; startListening sets a new one if it fails again.
            KillTimer(m_window, RetryTimer);
            startListening();
        }
        return 0;
    // Agreeing ends nothing yet: another program may still refuse, so the input stops only at
    // WM_ENDSESSION with a true wParam.
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        // The session ends and the process with it once this returns.
        if (wParam)
            shutDown();
        return 0;
    case WM_CLOSE: {
        RECT r{};
        // Taken while the window still exists. A minimised window reports a place off the screen,
        // so the rectangle kept before stays. The order of the numbers is the one loadSettings
        // scans.
        if (!IsIconic(m_window) && GetWindowRect(m_window, &r))
            m_settings.setGeometry(std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                                   std::to_string(r.right) + "," + std::to_string(r.bottom));
        shutDown();
        DestroyWindow(m_window);
        return 0;
    }
    case WM_DESTROY:
        removeDialogWindow(m_window);
        // Covers a window destroyed without WM_CLOSE; otherwise it has been done already.
        shutDown();
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY: {
        // The last message a window gets: the default handling still needs the handle, so the
        // object is detached and m_window cleared only afterwards.
        const LRESULT result = DefWindowProcW(m_window, message, wParam, lParam);
        WindowProcedure<StageWindow>::release(m_window);
        m_window = nullptr;
        return result;
    }
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

} // namespace korvelo::win32
