// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/stage/meterwidgets.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace korvelo {

using namespace stage;

namespace {

// Paints a tuner scene that buildScene() lays out from the state and the look held here. Setters
// and change events end in rebuild(), which compares the new scene with the shown one and
// schedules only the differing rectangles for repainting. paintEvent() then draws from the stored
// scene alone, and mouse presses are tested against that same scene, so a click hits what is
// displayed. Text outlines are kept in m_paths between paints.
QColor colour(Rgba c) { return QColor(c.r, c.g, c.b, c.a); }

Rgba rgba(const QColor& c)
{
    // Alpha is set to opaque whatever the palette colour carries.
    return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
            static_cast<std::uint8_t>(c.blue()), 255};
}

QRectF qrect(const RectF& r) { return {r.x, r.y, r.width, r.height}; }

QPolygonF polygon(const ScenePolygon& p)
{
    QPolygonF out;
    for (const PointF& pt : p.points)
        out << QPointF(pt.x, pt.y);
    return out;
}

// Whether a part lies in the region being painted.
bool exposed(const QRect& region, const RectF& r)
{
    // Rounded outwards and widened by a pixel, because antialiased edges spill over; rebuild()
    // widens its update rectangles in the same way.
    return !r.empty() && region.intersects(qrect(r).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void paintBox(QPainter& p, const SceneBox& b)
{
    const QRectF r = qrect(b.rect);
    p.fillRect(r, colour(b.fill));
    if (b.frameWidth > 0.0) {
        // Inside the rectangle, as the scene lays it out.
        const double h = b.frameWidth / 2;
        p.setPen(QPen(colour(b.frame), b.frameWidth));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the rectangle shrinks by half the width: a 2-pixel
        // frame on 0 to 100 is drawn along 1 and 99 and stays inside.
        p.drawRect(r.adjusted(h, h, -h, -h));
    }
}

void paintPolygon(QPainter& p, const ScenePolygon& poly)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour(poly.colour));
    p.drawPolygon(polygon(poly));
}

void paintText(QPainter& p, const QFont& base, const SceneText& t, TextPaths& paths)
{
    if (!t.visible || t.text.empty())
        return;
    // Whole pixels let nearby sizes such as 23.2 and 23.9 share an outline, and the minimum of 1
    // is needed because setPixelSize() takes no zero.
    const int pixels = std::max(1, static_cast<int>(std::floor(t.pixelSize)));
    const bool bold = t.weight == Weight::Bold;
    const QString text = QString::fromStdString(t.text);
    // Shaping a text into outlines costs far more than filling it, and the
    // same few texts are painted 32 times a second: each is shaped once.
    const QString key = QString::number(pixels) + (bold ? QLatin1Char('b') : QLatin1Char('r')) + text;
    auto found = paths.find(key);
    if (found == paths.end()) {
        // Changing texts keep adding keys, so the cache is emptied once it passes 512; what is
        // still shown gets shaped again when next painted.
        if (paths.size() > 512)
            paths.clear();
        QFont f = base;
        // The scene's box holds the text at this size by a rule wider than
        // any common face.
        f.setPixelSize(pixels);
        f.setBold(bold);
        const QFontMetricsF fm(f);
        QPainterPath path;
        // As outlines: the raster engine draws large glyphs on the screen
        // and in a picture of the widget with different greys, outlines
        // alike. Shaped at the origin on the baseline, placed when painted.
        path.addText(QPointF(0, 0), f, text);
        // The lift puts the span from ascent to descent in the middle of the box. With ascent 20
        // and descent 6 it is 7, so the text reaches from 13 above the centre to 13 below.
        found = paths.insert(key, TextPath{path, fm.horizontalAdvance(text), (fm.ascent() - fm.descent()) / 2});
    }
    const QRectF box = qrect(t.box);
    const double width = found->width;
    const double x = t.align == Align::Left    ? box.left()
                     : t.align == Align::Right ? box.right() - width
                                               : box.center().x() - width / 2;
    const double baseline = box.center().y() + found->lift;
    // Colour is applied here and is not part of the key, so one outline serves every colour.
    p.fillPath(found->path.translated(x, baseline), colour(t.colour));
}

} // namespace

StageMeter::StageMeter(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Everything is painted on the scene's own background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Built directly, as there is no earlier scene to compare with.
    m_scene = buildScene(m_state, input());
}

SceneInput StageMeter::input() const
{
    // m_look holds what the setters chose; size, pixel ratio and palette are read afresh, so each
    // rebuild sees their current values.
    SceneInput in = m_look;
    in.width = width();
    in.height = height();
    in.scale = devicePixelRatioF();
    const QPalette& pal = palette();
    // Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
    in.dark = pal.color(QPalette::Window).lightness() < 128;
    in.desktop = SceneColours{rgba(pal.color(QPalette::Window)), rgba(pal.color(QPalette::WindowText)),
                              rgba(pal.color(QPalette::Base))};
    return in;
}

void StageMeter::rebuild()
{
    Scene next = buildScene(m_state, input());
    // Must run before the move below, while m_scene still describes what is on the screen.
    const std::vector<RectF> changed = changedRects(m_scene, next);
    m_scene = std::move(next);
    for (const RectF& r : changed)
        update(qrect(r).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void StageMeter::setState(const SceneState& state)
{
    // Replaces the whole state, including a phase set earlier through setStrobePhase().
    m_state = state;
    rebuild();
}

void StageMeter::setStrobePhase(double phase)
{
    // An unchanged phase returns before the cost of building and comparing a scene.
    if (phase == m_state.strobePhase)
        return;
    m_state.strobePhase = phase;
    rebuild();
}

void StageMeter::setWords(const SceneWords& words)
{
    m_look.words = words;
    rebuild();
}

void StageMeter::setDecimalSeparator(char separator)
{
    if (m_look.decimalSeparator == separator)
        return;
    m_look.decimalSeparator = separator;
    rebuild();
}

void StageMeter::setNoteNames(NoteNames names)
{
    if (m_look.noteNames == names)
        return;
    m_look.noteNames = names;
    rebuild();
}

void StageMeter::setTextSize(double factor)
{
    if (m_look.textSize == factor)
        return;
    m_look.textSize = factor;
    rebuild();
}

void StageMeter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The scene is laid out for one widget size, so the old one no longer fits.
    rebuild();
}

void StageMeter::changeEvent(QEvent* event)
{
    // The cache key names neither font nor style, so old outlines would be found again after a
    // change. A new palette leaves them valid.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_paths.clear();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange
        || event->type() == QEvent::StyleChange)
        rebuild();
    QWidget::changeEvent(event);
}

void StageMeter::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    // The button is not examined, so a press of any mouse button on a card counts.
    if (const auto string = cardAt(m_scene, {at.x(), at.y()})) {
        emit cardClicked(*string);
        event->accept();
        return;
    }
    // The base class ignores the press, which lets it travel on to the parent widget.
    QWidget::mousePressEvent(event);
}

void StageMeter::paintEvent(QPaintEvent* event)
{
    const QRect region = event->rect();
    const Scene& s = m_scene;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Qt does not clear an opaque widget first, so without this fill old needle and text pixels
    // would remain.
    p.fillRect(region, colour(s.background));
    const QFont base = QApplication::font();

    for (const SceneText* t : {&s.note, &s.cents, &s.hz})
        if (exposed(region, t->box))
            paintText(p, base, *t, m_paths);

    const SceneBar& bar = s.bar;
    // The bar is skipped as a whole when outside the region; inside it, only the labels are tested
    // again, one by one.
    if (exposed(region, bar.rect)) {
        paintBox(p, bar.band);
        for (const SceneLine& l : bar.ticks) {
            // Flat caps end a tick exactly at its end points, where Qt's default square cap would
            // add half the pen width.
            p.setPen(QPen(colour(l.colour), l.width, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(l.from.x, l.from.y), QPointF(l.to.x, l.to.y));
        }
        p.setPen(QPen(colour(bar.axis.colour), bar.axis.width, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(bar.axis.from.x, bar.axis.from.y), QPointF(bar.axis.to.x, bar.axis.to.y));
        for (const SceneText& l : bar.labels)
            if (exposed(region, l.box))
                paintText(p, base, l, m_paths);
        // Drawn after the ticks, axis and labels so that it lies on top of them.
        if (bar.pointer)
            paintPolygon(p, *bar.pointer);
        if (bar.offScale)
            paintPolygon(p, *bar.offScale);
    }

    if (s.strobe.visible && exposed(region, s.strobe.band.rect)) {
        // The band goes first, since its fill would cover the stripes.
        paintBox(p, s.strobe.band);
        for (const RectF& r : s.strobe.stripes)
            p.fillRect(qrect(r), colour(s.strobe.stripeColour));
    }

    for (const SceneCard& c : s.cards) {
        if (!exposed(region, c.rect))
            continue;
        paintBox(p, c.box);
        if (c.mark)
            paintPolygon(p, *c.mark);
        paintText(p, base, c.note, m_paths);
        paintText(p, base, c.reading, m_paths);
        paintText(p, base, c.age, m_paths);
    }

    if (s.level.visible && exposed(region, s.level.track.rect)) {
        paintBox(p, s.level.track);
        // Skipped when empty, because paintBox() would still stroke a frame around a rectangle of
        // no size.
        if (!s.level.filled.rect.empty())
            paintBox(p, s.level.filled);
    }
}

} // namespace korvelo
