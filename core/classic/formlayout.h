// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows' layouts as data. The Qt window and the Win32 window both
// place and caption their controls, build their menus and hints and lay out
// the About box from these tables, so the two cannot drift apart. Each
// window sets its tab order itself (the Qt window as a focus chain, the
// Win32 window by creation order and tab stops): Tune, the strings, Stop,
// the slider in the chain but no tab stop. Both windows' layout tests
// check it.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace korvelo::layout {

// Client pixels: left, top, width, height.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    constexpr int right() const { return left + width; }    // one past the last column
    constexpr int bottom() const { return top + height; }   // one past the last row
    constexpr bool operator==(const Rect&) const = default;
};

struct ControlLayout {
    const char* name;
    const char* parent;   // the control it lies in; "" for the client area
    Rect rect;            // relative to the parent's client area
    const char* caption;  // "" for none
    const char* hint;     // "" for none
};

inline constexpr const char* ApplicationTitle = "Korvelo For Windows";

// ---- main window ----------------------------------------------------------

inline constexpr const char* MainCaption = "KVO11";
inline constexpr int MainClientWidth = 381;
inline constexpr int MainClientHeight = 355;
inline constexpr const char* MainFontFace = "MS Sans Serif";
inline constexpr int MainFontHeight = 13;  // character height in pixels

// In creation order, which is also the stacking order: a later control lies
// above an earlier one.
inline constexpr std::array<ControlLayout, 12> MainControls{{
    {"Image1", "", {158, 16, 211, 207}, "", "| Frequency display"},
    {"Image2", "", {179, 35, 164, 106}, "", "| Frequency display"},
    {"Level", "", {72, 315, 66, 16}, "Input level :", ""},
    {"Label2", "", {33, 285, 107, 16}, "Recognition level:", ""},
    {"StatusBar1", "", {0, 336, 381, 19}, "", ""},
    {"GroupBox2", "", {16, 232, 185, 41}, "Tuning type",
     "| Shows the current tuning type"},
    {"Label1", "GroupBox2", {8, 16, 169, 16}, "Normal", ""},
    {"Tune", "", {224, 240, 57, 25}, "Start", "| Start tuning"},
    {"RadioGroup1", "", {16, 16, 121, 201}, "String",
     "| Select a string to tune"},
    {"ProgressBar1", "", {158, 315, 135, 13}, "",
     "|Shows the level of the input signal"},
    {"TrackBar1", "", {150, 279, 150, 34}, "", "| Set the recognition level"},
    {"Stop", "", {304, 240, 57, 25}, "Stop", "| Finish Tuning"},
}};

// The control of that name; throws std::out_of_range for an unknown name.
const ControlLayout& mainControl(std::string_view name);

// RadioGroup1's items in the layout, replaced at start-up.
inline constexpr std::array<const char*, 6> StringPlaceholders{"St1", "St2", "St3",
                                                               "St4", "St5", "St6"};

// Where RadioGroup1's buttons lie inside it: one column below the caption,
// the spare height split evenly; textHeight is the height of a line of the
// box's font.
std::vector<Rect> radioItemRects(int width, int height, int count, int textHeight);

inline constexpr std::array<int, 2> StatusPanelWidths{140, 120};

// TrackBar1 and ProgressBar1: the layout's values, then what start-up sets.
struct TrackBarLayout {
    int min = 0;
    int max = 2000;
    int position = 400;
    int lineSize = 20;
    int pageSize = 100;
    int frequency = 150;
    int startMin = 200;
    int startPosition = 450;
};
inline constexpr TrackBarLayout TrackBar1{};

struct ProgressBarLayout {
    int min = 0;
    int max = 2000;
    int step = 100;
    int startMin = 200;
};
inline constexpr ProgressBarLayout ProgressBar1{};

// ---- menus ------------------------------------------------------------------

enum class MenuCommand { Separator, Exit, Tuning, Introduction, ProgramSettings, HowToUse, About };

struct MenuItemLayout {
    const char* name;
    std::string caption;
    std::string hint;           // "" for none
    MenuCommand command;
    int tuningNumber = 0;       // MenuCommand::Tuning: the tuning it selects
    int topic = 0;              // help topic the click opens; 0 for none
    int helpContext = 0;        // the topic F1 opens while it is highlighted; 0 for none
};

struct MenuLayout {
    const char* name;
    const char* caption;
    std::vector<MenuItemLayout> items;  // top to bottom
};

// The menu bar, left to right; the Tuning menu lists the catalogue's items
// by menu position, as radio items of one group.
const std::vector<MenuLayout>& mainMenu();

inline constexpr const char* HelpFileName = "kvo11.hlp";

// ---- About box ----------------------------------------------------------------

// Figures at 120 pixels per inch; the box is scaled to the screen's
// resolution (rounded to nearest).
inline constexpr int AboutPixelsPerInch = 120;
inline constexpr const char* AboutCaption = "About";
inline constexpr int AboutClientWidth = 368;
inline constexpr int AboutClientHeight = 296;
inline constexpr int AboutFontHeight = 14;

struct AboutControlLayout {
    const char* name;
    const char* parent;  // "" for the box's client area
    Rect rect;
    const char* caption;
    const char* fontFace;  // "" for the box's font
    int fontHeight;        // 0 for the box's font
    bool bold;
};

inline constexpr std::array<AboutControlLayout, 5> AboutControls{{
    {"Panel1", "", {24, 18, 321, 207}, "", "", 0, false},
    {"ProgramIcon", "Panel1", {114, 10, 80, 70}, "", "", 0, false},
    {"ProductName", "Panel1", {36, 92, 230, 16}, "Korvelo for Windows 95/NT", "Arial", 14, true},
    {"Version", "Panel1", {116, 113, 70, 16}, "Version 1.1", "Arial", 13, true},
    {"OKButton", "", {136, 248, 92, 30}, "OK", "", 0, false},
}};

const AboutControlLayout& aboutControl(std::string_view name);

// value * pixelsPerInch / 120, rounded to nearest.
int scaleToResolution(int value, int pixelsPerInch);
Rect scaleToResolution(const Rect& rect, int pixelsPerInch);

// ---- hints ----------------------------------------------------------------------

// The text after the first "|", or the whole text when there is none.
std::string_view longHint(std::string_view hint);

}  // namespace korvelo::layout
