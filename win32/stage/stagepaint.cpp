// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/stage/stagepaint.h"

#include "win32/winapp.h"

// GDI+ needs the COM property types that WIN32_LEAN_AND_MEAN leaves out.
#include <objidl.h>
#include <gdiplus.h>

#include <cmath>
#include <cwchar>
#include <vector>

namespace korvelo::win32 {

namespace gp = Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Draws a ready-made scene onto a device context through the flat GDI+ calls. A Canvas lives for
// one paint and turns scene coordinates into device pixels, and paintScene hands it the items in
// back-to-front order, since later ones cover earlier ones. GDI+ must already be started by the
// caller. An item that is empty, invisible or has no font is skipped and the rest still paints.
gp::ARGB argb(const stage::Rgba& c)
{
    // The casts make the shifts unsigned and 32 bits wide. Alpha 255 with red 16, green 32 and
    // blue 48 gives 0xFF102030.
    return (static_cast<gp::ARGB>(c.a) << 24) | (static_cast<gp::ARGB>(c.r) << 16) |
           (static_cast<gp::ARGB>(c.g) << 8) | c.b;
}

// The GDI+ objects of one paint, freed with it; scene coordinates in.
class Canvas {
public:
    Canvas(HDC dc, POINT origin, double scale) : m_dc(dc), m_origin(origin), m_scale(scale)
    {
        GdipCreateFromHDC(dc, &m_g);
        GdipSetSmoothingMode(m_g, gp::SmoothingModeAntiAlias);
        // Half-pixel offset puts whole coordinates on pixel edges, so a rectangle at whole numbers
        // fills whole pixels without a blurred border.
        GdipSetPixelOffsetMode(m_g, gp::PixelOffsetModeHalf);
        GdipSetTextRenderingHint(m_g, gp::TextRenderingHintAntiAlias);
    }
    ~Canvas()
    {
        if (m_g)
            GdipDeleteGraphics(m_g);
    }
    // A copy would delete the same graphics object twice.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Positions take the origin and the scale, lengths (d) the scale alone: with origin 10 and
    // scale 1.5, a position of 20 becomes 40 and a length of 20 becomes 30.
    gp::REAL x(double v) const { return static_cast<gp::REAL>(m_origin.x + v * m_scale); }
    gp::REAL y(double v) const { return static_cast<gp::REAL>(m_origin.y + v * m_scale); }
    gp::REAL d(double v) const { return static_cast<gp::REAL>(v * m_scale); }

    void fill(const stage::RectF& r, const stage::Rgba& c)
    {
        if (r.empty() || c.a == 0)
            return;
        gp::GpSolidFill* brush = nullptr;
        GdipCreateSolidFill(argb(c), &brush);
        GdipFillRectangle(m_g, brush, x(r.x), y(r.y), d(r.width), d(r.height));
        GdipDeleteBrush(brush);
    }
    void box(const stage::SceneBox& b)
    {
        fill(b.rect, b.fill);
        if (b.frameWidth <= 0.0 || b.frame.a == 0)
            return;
        // Inside the rectangle: the pen's middle half its width in.
        const double in = b.frameWidth / 2;
        // A 2 wide frame on a box from 0 to 100 is drawn from 1 to 99, so its ink covers 0 to 2
        // and 98 to 100 and never leaves the box.
        gp::GpPen* pen = nullptr;
        GdipCreatePen1(argb(b.frame), d(b.frameWidth), gp::UnitPixel, &pen);
        GdipDrawRectangle(m_g, pen, x(b.rect.x + in), y(b.rect.y + in), d(b.rect.width - b.frameWidth),
                          d(b.rect.height - b.frameWidth));
        GdipDeletePen(pen);
    }
    void line(const stage::SceneLine& l)
    {
        gp::GpPen* pen = nullptr;
        GdipCreatePen1(argb(l.colour), d(l.width), gp::UnitPixel, &pen);
        GdipDrawLine(m_g, pen, x(l.from.x), y(l.from.y), x(l.to.x), y(l.to.y));
        GdipDeletePen(pen);
    }
    void polygon(const stage::ScenePolygon& p)
    {
        // Fewer than three points enclose no area.
        if (p.points.size() < 3)
            return;
        std::vector<gp::PointF> points;
        for (const stage::PointF& q : p.points)
            points.emplace_back(x(q.x), y(q.y));
        gp::GpSolidFill* brush = nullptr;
        GdipCreateSolidFill(argb(p.colour), &brush);
        GdipFillPolygon(m_g, brush, points.data(), static_cast<INT>(points.size()), gp::FillModeAlternate);
        GdipDeleteBrush(brush);
    }
    void text(const stage::SceneText& t)
    {
        if (!t.visible || t.text.empty() || t.box.empty())
            return;
        const double pixels = t.pixelSize * m_scale;
        // A smaller size could round to a height of 0, which GDI takes as a request for its
        // default size.
        if (pixels < 1.0)
            return;
        // Through the system's font mapping, which finds a face wherever
        // the named one is missing (GDI+'s own lookup by name does not).
        LOGFONTW lf{};
        // A negative height asks for the character height, not the cell height with its leading:
        // 13 pixels at scale 1.5 are 19.5, so -20.
        lf.lfHeight = -static_cast<LONG>(std::lround(pixels));
        lf.lfWeight = t.weight == stage::Weight::Bold ? FW_BOLD : FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfQuality = ANTIALIASED_QUALITY;
        lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
        wcscpy(lf.lfFaceName, L"Tahoma");
        gp::GpFont* font = nullptr;
        if (GdipCreateFontFromLogfontW(m_dc, &lf, &font) != gp::Ok || !font)
            return;
        // The typographic format: no padding beside the text, which the
        // scene's boxes do not allow for; a text is never wrapped or cut.
        gp::GpStringFormat* typographic = nullptr;
        // The generic format is shared within GDI+, so it is cloned before it is changed, and only
        // the clone is deleted.
        gp::GpStringFormat* format = nullptr;
        GdipStringFormatGetGenericTypographic(&typographic);
        if (!typographic || GdipCloneStringFormat(typographic, &format) != gp::Ok || !format) {
            GdipDeleteFont(font);
            return;
        }
        // This replaces the whole set of flags, those the clone came with included.
        GdipSetStringFormatFlags(format, gp::StringFormatFlagsNoWrap | gp::StringFormatFlagsNoClip);
        GdipSetStringFormatAlign(format, t.align == stage::Align::Left    ? gp::StringAlignmentNear
                                         : t.align == stage::Align::Right ? gp::StringAlignmentFar
                                                                          : gp::StringAlignmentCenter);
        // Line alignment is the vertical one: the text sits halfway down its box.
        GdipSetStringFormatLineAlign(format, gp::StringAlignmentCenter);
        gp::GpSolidFill* brush = nullptr;
        GdipCreateSolidFill(argb(t.colour), &brush);
        const gp::RectF box(x(t.box.x), y(t.box.y), d(t.box.width), d(t.box.height));
        const std::wstring wide = widen(t.text);
        GdipDrawString(m_g, wide.c_str(), static_cast<INT>(wide.size()), font, &box, format, brush);
        GdipDeleteBrush(brush);
        GdipDeleteStringFormat(format);
        GdipDeleteFont(font);
    }

private:
    HDC m_dc;
    POINT m_origin;
    double m_scale;
    gp::GpGraphics* m_g = nullptr;
};

} // namespace

// A COLORREF holds red in its lowest byte, the reverse of argb, and has no place for alpha, which
// is dropped.
COLORREF colourRef(const stage::Rgba& c)
{
    return RGB(c.r, c.g, c.b);
}

void paintText(HDC dc, const stage::SceneText& text, POINT origin, double scale)
{
    Canvas canvas(dc, origin, scale);
    canvas.text(text);
}

void paintScene(HDC dc, const stage::Scene& s, POINT origin, double scale)
{
    Canvas c(dc, origin, scale);
    // The background goes first, as it would cover anything drawn before it. It fills the scene's
    // own rectangle, not the rest of the window.
    c.fill(s.client, s.background);
    c.text(s.note);
    c.text(s.cents);
    c.text(s.hz);

    const stage::SceneBar& bar = s.bar;
    c.box(bar.band);
    c.line(bar.axis);
    for (const stage::SceneLine& tick : bar.ticks)
        c.line(tick);
    for (const stage::SceneText& label : bar.labels)
        c.text(label);
    // Drawn after the ticks and labels, so that the pointer lies on top of them.
    if (bar.pointer)
        c.polygon(*bar.pointer);
    if (bar.offScale)
        c.polygon(*bar.offScale);

    if (s.strobe.visible) {
        c.box(s.strobe.band);
        for (const stage::RectF& stripe : s.strobe.stripes)
            c.fill(stripe, s.strobe.stripeColour);
    }

    for (const stage::SceneCard& card : s.cards) {
        c.box(card.box);
        c.text(card.note);
        c.text(card.reading);
        c.text(card.age);
        if (card.mark)
            c.polygon(*card.mark);
    }

    if (s.level.visible) {
        c.box(s.level.track);
        c.box(s.level.filled);
    }
}

} // namespace korvelo::win32
