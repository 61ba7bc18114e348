// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/classic/formlayout.h"

#include "core/classic/tunings.h"

#include <stdexcept>

namespace korvelo::layout {

namespace {

// Scans the table in order and matches the name exactly, case included. It returns a reference
// into the table itself, so the table has to outlive the result. An unknown name throws, with what
// saying which window was searched.
template <typename Table>
const auto& byName(const Table& table, std::string_view name, const char* what)
{
    for (const auto& entry : table)
        if (name == entry.name)
            return entry;
    throw std::out_of_range(std::string(what) + ": no control named \"" + std::string(name) + "\"");
}

std::vector<MenuLayout> buildMainMenu()
{
    std::vector<MenuLayout> menus;
    menus.push_back({"Program1", "Program", {{"Exit1", "Exit", "|Exit The Program", MenuCommand::Exit}}});

    MenuLayout tuning{"Tuning", "Tuning", {}};
    for (int position = 1; position <= TuningCount; ++position) {
        // The item carries entry.number rather than its position, so the menu's order need not
        // follow the tunings' numbering.
        const TuningEntry& entry = tuningAtMenuPosition(position);
        tuning.items.push_back(
            {entry.itemName, entry.caption, entry.hint, MenuCommand::Tuning, entry.number});
    }
    menus.push_back(std::move(tuning));

    menus.push_back({"Help1",
                     "Help",
                     {
                         {"Introduction1", "Introduction", "", MenuCommand::Introduction, 0, 1},
                         {"Programsettings1", "Program settings", "", MenuCommand::ProgramSettings, 0, 2},
                         {"HowtouseKVO1", "How to use KVO ?", "", MenuCommand::HowToUse, 0, 3, 3},
                         {"N1", "-", "", MenuCommand::Separator},
                         {"About1", "About", "", MenuCommand::About},
                     }});
    return menus;
}

}  // namespace

const ControlLayout& mainControl(std::string_view name)
{
    return byName(MainControls, name, "main window");
}

const AboutControlLayout& aboutControl(std::string_view name)
{
    return byName(AboutControls, name, "About box");
}

const std::vector<MenuLayout>& mainMenu()
{
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const std::vector<MenuLayout> menus = buildMainMenu();
    return menus;
}

std::vector<Rect> radioItemRects(int width, int height, int count, int textHeight)
{
    std::vector<Rect> rects;
    // Also keeps the divisions by count below from dividing by zero.
    if (count <= 0)
        return rects;
    // The caption line is the font's height plus its leading.
    const int usable = height - textHeight - 5;
    const int rowHeight = usable / count;
    // Half of the pixels left over by the division go above the first row. With height 100,
    // textHeight 13 and count 6, usable is 82, rowHeight 13 and top 14 + 2 = 16.
    const int top = textHeight + 1 + (usable % count) / 2;
    for (int i = 0; i < count; ++i)
        rects.push_back({8, top + i * rowHeight, width - 10, rowHeight});
    return rects;
}

int scaleToResolution(int value, int pixelsPerInch)
{
    // A resolution of zero or less counts as the base one, which leaves a non-negative value
    // unchanged.
    const long long n = pixelsPerInch > 0 ? pixelsPerInch : AboutPixelsPerInch;
    // The added half rounds non-negative values to the nearest pixel; the product is formed in
    // long long so that it does not overflow int.
    return static_cast<int>((value * n + AboutPixelsPerInch / 2) / AboutPixelsPerInch);
}

Rect scaleToResolution(const Rect& r, int pixelsPerInch)
{
    // Each field is rounded separately, so a scaled right or bottom edge can differ by a pixel
    // from that edge scaled directly.
    return {scaleToResolution(r.left, pixelsPerInch), scaleToResolution(r.top, pixelsPerInch),
            scaleToResolution(r.width, pixelsPerInch), scaleToResolution(r.height, pixelsPerInch)};
}

// "|Exit The Program" gives "Exit The Program", and a hint without a bar comes back whole. The
// result views the caller's characters, which must outlive it.
std::string_view longHint(std::string_view hint)
{
    const auto bar = hint.find('|');
    return bar == std::string_view::npos ? hint : hint.substr(bar + 1);
}

}  // namespace korvelo::layout
