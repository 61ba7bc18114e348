// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/stage/stagepaint.h"

#include "core/stage/stagenotes.h"
#include "win32/stage/translation.h"
#include "win32/winapp.h"

// GDI+ needs the COM property types that WIN32_LEAN_AND_MEAN leaves out.
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>

namespace korvelo::win32 {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

constexpr double BarCents = 50.0;

ARGB argb(COLORREF c)
{
    return 0xFF000000u | (static_cast<ARGB>(GetRValue(c)) << 16) | (static_cast<ARGB>(GetGValue(c)) << 8) |
           GetBValue(c);
}

// The GDI+ objects of one paint, freed with it.
class Canvas {
public:
    explicit Canvas(HDC dc) : m_dc(dc)
    {
        GdipCreateFromHDC(dc, &m_g);
        GdipSetSmoothingMode(m_g, SmoothingModeAntiAlias);
        GdipSetTextRenderingHint(m_g, TextRenderingHintAntiAlias);
    }
    ~Canvas()
    {
        if (m_g)
            GdipDeleteGraphics(m_g);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void fill(RECT r, COLORREF c)
    {
        GpSolidFill* brush = nullptr;
        GdipCreateSolidFill(argb(c), &brush);
        GdipFillRectangleI(m_g, brush, r.left, r.top, r.right - r.left, r.bottom - r.top);
        GdipDeleteBrush(brush);
    }
    void line(double x0, double y0, double x1, double y1, double width, COLORREF c)
    {
        GpPen* pen = nullptr;
        GdipCreatePen1(argb(c), static_cast<REAL>(width), UnitPixel, &pen);
        GdipDrawLine(m_g, pen, static_cast<REAL>(x0), static_cast<REAL>(y0), static_cast<REAL>(x1),
                     static_cast<REAL>(y1));
        GdipDeletePen(pen);
    }
    void triangle(const PointF (&points)[3], COLORREF c)
    {
        GpSolidFill* brush = nullptr;
        GdipCreateSolidFill(argb(c), &brush);
        GdipFillPolygon(m_g, brush, points, 3, FillModeAlternate);
        GdipDeleteBrush(brush);
    }
    // Centred in the rectangle, the font's em the given pixels (bold or not).
    void text(const std::string& s, RECT r, double pixels, bool bold, COLORREF c)
    {
        if (pixels < 1)
            return;
        // Through the system's font mapping, which finds a face wherever
        // the named one is missing (GDI+'s own lookup by name does not).
        LOGFONTW lf{};
        lf.lfHeight = -static_cast<LONG>(std::lround(pixels));
        lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfQuality = ANTIALIASED_QUALITY;
        lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
        wcscpy(lf.lfFaceName, L"Tahoma");
        GpFont* f = nullptr;
        if (GdipCreateFontFromLogfontW(m_dc, &lf, &f) != Ok || !f)
            return;
        GpStringFormat* format = nullptr;
        GdipCreateStringFormat(0, LANG_NEUTRAL, &format);
        GdipSetStringFormatAlign(format, StringAlignmentCenter);
        GdipSetStringFormatLineAlign(format, StringAlignmentCenter);
        GpSolidFill* brush = nullptr;
        GdipCreateSolidFill(argb(c), &brush);
        const RectF box(static_cast<REAL>(r.left), static_cast<REAL>(r.top), static_cast<REAL>(r.right - r.left),
                        static_cast<REAL>(r.bottom - r.top));
        const std::wstring wide = widen(s);
        GdipDrawString(m_g, wide.c_str(), static_cast<INT>(wide.size()), f, &box, format, brush);
        GdipDeleteBrush(brush);
        GdipDeleteStringFormat(format);
        GdipDeleteFont(f);
    }

private:
    HDC m_dc;
    GpGraphics* m_g = nullptr;
};

RECT rect(double l, double t, double r, double b)
{
    return {static_cast<LONG>(std::lround(l)), static_cast<LONG>(std::lround(t)), static_cast<LONG>(std::lround(r)),
            static_cast<LONG>(std::lround(b))};
}

RECT cardRect(const RECT& cards, int strings, int i)
{
    const double w = static_cast<double>(cards.right - cards.left) / std::max(strings, 1);
    return rect(cards.left + w * i + 3, cards.top, cards.left + w * (i + 1) - 3, cards.bottom);
}

} // namespace

StageColours stageColours(bool dark)
{
    if (dark)
        return {RGB(0x1E, 0x1E, 0x1E), RGB(0xF2, 0xF2, 0xF2), RGB(0x8A, 0x8A, 0x8A), RGB(0x3D, 0xC2, 0x5A),
                RGB(0xFF, 0x6B, 0x5B), RGB(0x3A, 0x3A, 0x3A)};
    return {RGB(0xFF, 0xFF, 0xFF), RGB(0x1A, 0x1A, 0x1A), RGB(0x8C, 0x8C, 0x8C), RGB(0x1F, 0x9D, 0x3A),
            RGB(0xD0, 0x30, 0x28), RGB(0xE4, 0xE4, 0xE4)};
}

StageRects stageRects(int width, int height, int readingTop, double scale)
{
    const double w = width;
    const double top = readingTop;
    const double h = std::max(0.0, height - top);
    const double m = 8 * scale;
    StageRects r{};
    r.status = rect(m, top, w - m, top + 22 * scale);
    const double y0 = top + 22 * scale;
    r.note = rect(m, y0, w - m, y0 + h * 0.30);
    r.cents = rect(m, y0 + h * 0.30, w / 2, y0 + h * 0.42);
    r.hz = rect(w / 2, y0 + h * 0.30, w - m, y0 + h * 0.42);
    r.bar = rect(w * 0.08, y0 + h * 0.44, w * 0.92, y0 + h * 0.58);
    r.strobe = rect(w * 0.08, y0 + h * 0.60, w * 0.92, y0 + h * 0.66);
    r.cards = rect(m, y0 + h * 0.68, w - m, std::max(y0 + h * 0.68, top + h - 18 * scale));
    r.level = rect(m, top + h - 12 * scale, w - m, top + h - 4 * scale);
    return r;
}

std::optional<int> stageCardAt(int width, int height, int readingTop, double scale, int strings, POINT at)
{
    const StageRects r = stageRects(width, height, readingTop, scale);
    for (int i = 0; i < strings; ++i) {
        const RECT c = cardRect(r.cards, strings, i);
        if (PtInRect(&c, at))
            return i;
    }
    return std::nullopt;
}

void paintStage(HDC dc, int width, int height, const StagePicture& p)
{
    const StageColours c = stageColours(p.dark);
    Canvas canvas(dc);
    canvas.fill({0, 0, width, height}, c.background);
    const StageRects r = stageRects(width, height, p.readingTop, p.scale);
    const stage::StageDisplay& d = p.display;
    const COLORREF reading = p.live ? c.text : c.dim;
    const double textScale = p.largeText ? 1.6 : 1.0;

    canvas.text(p.status, r.status, 12 * p.scale * textScale, false, c.dim);

    const double noteHeight = (r.note.bottom - r.note.top) * 0.8;
    const double smallHeight = (r.cents.bottom - r.cents.top) * 0.7;
    if (!d.hasReading) {
        canvas.text("--", r.note, noteHeight, true, c.dim);
        canvas.text("--", r.cents, smallHeight, true, c.dim);
        canvas.text("--", r.hz, smallHeight, true, c.dim);
    } else {
        canvas.text(stage::noteName(d.shownNote()), r.note, noteHeight, true, reading);
        canvas.text(d.apartText.empty() ? arg(tr("%1 c"), stage::centsText(d.cents)) : d.apartText, r.cents,
                    smallHeight, true, reading);
        char hz[32];
        std::snprintf(hz, sizeof hz, "%.2f", d.frequency);
        canvas.text(arg(tr("%1 Hz"), hz), r.hz, smallHeight, true, reading);
    }

    // The cents bar: its ground, the in-tune band, ticks every 10 c with
    // labels every 25, the pointer (or the off-scale mark at the end).
    const double left = r.bar.left;
    const double right = r.bar.right;
    const auto x = [&](double cents) { return left + (right - left) * (cents + BarCents) / (2 * BarCents); };
    const double barTop = r.bar.top + (r.bar.bottom - r.bar.top) * 0.35;
    const double barBottom = r.bar.bottom - (r.bar.bottom - r.bar.top) * 0.25;
    canvas.fill(rect(left, barTop, right, barBottom), c.track);
    canvas.fill(rect(x(-stage::DefaultInTuneBand), barTop, x(stage::DefaultInTuneBand), barBottom), c.inTune);
    for (int cents = -50; cents <= 50; cents += 10) {
        const double tx = x(cents);
        canvas.line(tx, barTop - 4 * p.scale, tx, barTop, std::max(1.0, p.scale), c.dim);
    }
    for (int cents : {-50, -25, 0, 25, 50}) {
        const double tx = x(cents);
        const std::string text = cents > 0 ? "+" + std::to_string(cents) : std::to_string(cents);
        canvas.text(text, rect(tx - 30 * p.scale, r.bar.top, tx + 30 * p.scale, barTop - 4 * p.scale),
                    10 * p.scale * textScale, false, c.dim);
    }
    if (d.hasReading && d.apartText.empty()) {
        const COLORREF colour = d.inTune ? c.inTune : p.live ? c.pointer : c.dim;
        if (std::abs(d.cents) <= BarCents) {
            const double px = x(d.cents);
            canvas.fill(rect(px - 2.5 * p.scale, r.bar.top + (barTop - r.bar.top) * 0.5, px + 2.5 * p.scale,
                             r.bar.bottom),
                        colour);
        } else {
            const bool sharp = d.cents > 0;
            const double tip = sharp ? right : left;
            const double back = sharp ? right - 12 * p.scale : left + 12 * p.scale;
            const double mid = (barTop + barBottom) / 2;
            const double half = (barBottom - barTop) * 0.9;
            const PointF points[3] = {PointF(static_cast<REAL>(tip), static_cast<REAL>(mid)),
                                      PointF(static_cast<REAL>(back), static_cast<REAL>(mid - half)),
                                      PointF(static_cast<REAL>(back), static_cast<REAL>(mid + half))};
            canvas.triangle(points, colour);
        }
    }

    // The strobe band: stripes moved by the phase, standing still in tune.
    canvas.fill(r.strobe, c.track);
    const double period = 24 * p.scale;
    const COLORREF stripe = d.inTune ? c.inTune : reading;
    for (double sx = r.strobe.left - period + std::fmod(p.strobePhase, 1.0) * period; sx < r.strobe.right;
         sx += period) {
        const double a = std::max<double>(sx, r.strobe.left);
        const double b = std::min<double>(sx + period / 2, r.strobe.right);
        if (b > a)
            canvas.fill(rect(a, r.strobe.top, b, r.strobe.bottom), stripe);
    }

    // One card per string: its note, its last cents and how long ago.
    const int n = static_cast<int>(p.tuning.notes.size());
    for (int i = 0; i < n; ++i) {
        const RECT card = cardRect(r.cards, n, i);
        const bool active = (p.fixed && *p.fixed == i) || (!p.fixed && d.string && *d.string == i && d.hasReading);
        canvas.fill(card, active ? c.track : c.background);
        canvas.line(card.left, card.bottom, card.right, card.bottom, std::max(1.0, p.scale), c.dim);
        const double ch = card.bottom - card.top;
        RECT top = card;
        top.bottom = card.top + static_cast<LONG>(ch * 0.45);
        RECT mid = card;
        mid.top = top.bottom;
        mid.bottom = card.top + static_cast<LONG>(ch * 0.75);
        RECT low = card;
        low.top = mid.bottom;
        canvas.text(stage::noteName(p.tuning.notes[static_cast<std::size_t>(i)]), top, ch * 0.3, true, c.text);
        const bool read = static_cast<std::size_t>(i) < p.strings.size() && p.strings[static_cast<std::size_t>(i)].read;
        if (read) {
            const stage::StringState& s = p.strings[static_cast<std::size_t>(i)];
            canvas.text(arg(tr("%1 c"), stage::centsText(s.cents)), mid, ch * 0.18, false, c.text);
            const double age = std::max(0.0, p.now - s.time);
            canvas.text(age < 60.0 ? arg(tr("%1 s ago"), std::to_string(static_cast<int>(age)))
                                   : arg(tr("%1 min ago"), std::to_string(static_cast<int>(age / 60.0))),
                        low, ch * 0.14, false, c.dim);
        } else {
            canvas.text("--", mid, ch * 0.18, false, c.dim);
        }
    }

    // The level: -60 dBFS to full scale.
    canvas.fill(r.level, c.track);
    const double filled = r.level.left + (r.level.right - r.level.left) * std::clamp(p.level, 0, stage::LevelBarDb) /
                                             static_cast<double>(stage::LevelBarDb);
    canvas.fill(rect(r.level.left, r.level.top, filled, r.level.bottom), c.text);
}

} // namespace korvelo::win32
