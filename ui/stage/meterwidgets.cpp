// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/stage/meterwidgets.h"

#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace korvelo {

namespace {

constexpr double Span = 50.0;  // cents either side

QColor inTuneColour(const QPalette& p)
{
    // Green that reads on a light and on a dark window.
    return p.color(QPalette::Window).lightness() < 128 ? QColor(80, 200, 120) : QColor(20, 140, 60);
}

} // namespace

CentsBar::CentsBar(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CentsBar::setReading(std::optional<double> cents, bool live, bool inTune)
{
    if (cents == m_cents && live == m_live && inTune == m_inTune)
        return;
    // A pointer that would move by less than an eighth of a pixel is left
    // where it is: the readings of a steady note differ by hundredths of a
    // cent, which no one sees and each of which would cost a repaint.
    if (cents && m_cents && live == m_live && inTune == m_inTune
        && std::abs(std::clamp(*cents, -Span, Span) - std::clamp(*m_cents, -Span, Span)) * geometry().perCent
               * devicePixelRatioF() < 0.125)
        return;
    // Only what changed is painted again: the pointer where it was and
    // where it goes, and the band when its shade changes.
    QRect dirty = pointerRect(m_cents) | pointerRect(cents);
    if ((inTune && live) != (m_inTune && m_live))
        dirty |= bandRect();
    m_cents = cents;
    m_live = live;
    m_inTune = inTune;
    update(dirty);
}

void CentsBar::setInTuneBand(double cents)
{
    m_band = cents;
    update();
}

void CentsBar::resizeEvent(QResizeEvent* event)
{
    m_geometry.reset();
    QWidget::resizeEvent(event);
}

void CentsBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        m_geometry.reset();
    QWidget::changeEvent(event);
}

const CentsBar::Geometry& CentsBar::geometry()
{
    if (!m_geometry) {
        Geometry g;
        // The numbers at the ends need half their width beside the axis.
        g.font = font();
        g.font.setPointSizeF(std::max(7.0, height() / 7.0));
        const QFontMetricsF fm(g.font);
        const double inset = fm.horizontalAdvance(QStringLiteral("-50")) / 2 + 4;
        g.area = QRectF(rect()).adjusted(inset, 4, -inset, -4);
        g.mid = g.area.center().x();
        g.perCent = g.area.width() / (2 * Span);
        g.axis = g.area.top() + (g.area.height() - fm.height()) * 0.85;
        m_geometry = g;
        m_scale = QPixmap();  // drawn again for the new geometry
    }
    return *m_geometry;
}

namespace {

double pointerHalfWidth(const QRectF& area) { return std::max(5.0, area.height() * 0.09); }

} // namespace

QRect CentsBar::pointerRect(const std::optional<double>& cents)
{
    if (!cents)
        return {};
    const Geometry& g = geometry();
    const double x = g.mid + std::clamp(*cents, -Span, Span) * g.perCent;
    const double w = pointerHalfWidth(g.area);
    // A pixel more on every side for the antialiased edges.
    return QRectF(x - w, g.area.top(), 2 * w, g.axis - g.area.top()).toAlignedRect().adjusted(-1, -1, 1, 1);
}

QRect CentsBar::bandRect()
{
    const Geometry& g = geometry();
    const double band = std::max(m_band * g.perCent, 2.0);
    return QRectF(g.mid - band, g.area.top(), 2 * band, g.axis - g.area.top()).toAlignedRect().adjusted(-1, -1, 1, 1);
}

void CentsBar::paintEvent(QPaintEvent* event)
{
    const Geometry& g = geometry();
    const QRectF& r = g.area;
    const double mid = g.mid;
    const double perCent = g.perCent;
    const double axis = g.axis;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();

    // The in-tune band, and ticks every 5 c, numbered every 10 c: drawn once
    // for a size, scale, palette and shade of the band, as the reading moves
    // over them eight times a second. (A translucent fill straight on the
    // window as tall as the band is handed by the raster engine to its
    // threads, which costs more in wake-ups than the fill itself.)
    const qreal ratio = devicePixelRatioF();
    const QColor ink = pal.color(QPalette::WindowText);
    QColor bandColour = inTuneColour(pal);
    bandColour.setAlpha(m_inTune && m_live ? 200 : 90);
    if (m_scale.size() != size() * ratio || m_scaleInk != ink || m_scaleBand != bandColour
        || m_scaleBandWidth != m_band) {
        m_scale = QPixmap(size() * ratio);
        m_scale.setDevicePixelRatio(ratio);
        m_scale.fill(Qt::transparent);
        m_scaleInk = ink;
        m_scaleBand = bandColour;
        m_scaleBandWidth = m_band;
        QPainter s(&m_scale);
        s.setRenderHint(QPainter::Antialiasing);
        const double band = std::max(m_band * perCent, 2.0);
        s.fillRect(QRectF(mid - band, r.top(), 2 * band, axis - r.top()), bandColour);
        s.setFont(g.font);
        const QFontMetricsF fm(g.font);
        s.setPen(QPen(ink, 1.2));
        s.drawLine(QPointF(r.left(), axis), QPointF(r.right(), axis));
        for (int c = -50; c <= 50; c += 5) {
            const double x = mid + c * perCent;
            const double len = c % 10 == 0 ? r.height() * 0.22 : r.height() * 0.12;
            s.drawLine(QPointF(x, axis - len), QPointF(x, axis));
            if (c % 10 == 0) {
                const QString label = c > 0 ? QStringLiteral("+%1").arg(c) : QString::number(c);
                const double w = fm.horizontalAdvance(label);
                s.drawText(QPointF(x - w / 2, axis + fm.ascent() + 2), label);
            }
        }
    }
    // Only the part asked for: a moving pointer asks for a narrow strip.
    const QRect exposed = event->rect();
    p.drawPixmap(QRectF(exposed), m_scale,
                 QRectF(exposed.x() * ratio, exposed.y() * ratio, exposed.width() * ratio, exposed.height() * ratio));

    if (!m_cents)
        return;
    const double c = std::clamp(*m_cents, -Span, Span);
    const double x = mid + c * perCent;
    QColor pointer = m_inTune ? inTuneColour(pal) : pal.color(QPalette::Highlight);
    if (!m_live)
        pointer.setAlpha(90);
    p.setPen(Qt::NoPen);
    p.setBrush(pointer);
    QPainterPath arrow;
    const double w = pointerHalfWidth(r);
    arrow.moveTo(x, axis);
    arrow.lineTo(x - w, r.top());
    arrow.lineTo(x + w, r.top());
    arrow.closeSubpath();
    p.drawPath(arrow);
}

StrobeBand::StrobeBand(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void StrobeBand::setPhase(double phase, bool live, bool inTune)
{
    // Repainted only when the stripes move by half a pixel or more: a string
    // in tune leaves the band standing, and costs nothing.
    const double period = std::max(24.0, (height() - 4) * 1.5);
    double moved = std::abs(phase - m_phase) * period;
    moved = std::min(moved, period - moved);
    if (moved < 0.5 && live == m_live && inTune == m_inTune)
        return;
    m_phase = phase;
    m_live = live;
    m_inTune = inTune;
    update();
}

void StrobeBand::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QRectF r = QRectF(rect()).adjusted(12, 2, -12, -2);
    p.fillRect(r, pal.color(QPalette::Base));
    // Keep in step with setPhase's period.
    QColor stripe = m_inTune ? inTuneColour(pal) : pal.color(QPalette::Text);
    if (!m_live)
        stripe.setAlpha(70);
    const double period = std::max(24.0, r.height() * 1.5);
    const double offset = m_phase * period;
    p.setClipRect(r);
    for (double x = r.left() - period + offset; x < r.right(); x += period)
        p.fillRect(QRectF(x, r.top(), period / 2, r.height()), stripe);
}

} // namespace korvelo
