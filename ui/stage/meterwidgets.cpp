// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/stage/meterwidgets.h"

#include <QPainter>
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
    m_cents = cents;
    m_live = live;
    m_inTune = inTune;
    update();
}

void CentsBar::setInTuneBand(double cents)
{
    m_band = cents;
    update();
}

void CentsBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    // The numbers at the ends need half their width beside the axis.
    QFont f = font();
    f.setPointSizeF(std::max(7.0, height() / 7.0));
    p.setFont(f);
    const QFontMetricsF fm(f);
    const double inset = fm.horizontalAdvance(QStringLiteral("-50")) / 2 + 4;
    const QRectF r = QRectF(rect()).adjusted(inset, 4, -inset, -4);
    const double mid = r.center().x();
    const double perCent = r.width() / (2 * Span);
    const double axis = r.top() + (r.height() - fm.height()) * 0.85;

    // The in-tune band.
    const double band = std::max(m_band * perCent, 2.0);
    QColor bandColour = inTuneColour(pal);
    bandColour.setAlpha(m_inTune && m_live ? 200 : 90);
    p.fillRect(QRectF(mid - band, r.top(), 2 * band, axis - r.top()), bandColour);

    // Ticks every 5 c, numbered every 10 c: drawn once for a size, scale
    // and palette, as the reading moves over them eight times a second.
    const qreal ratio = devicePixelRatioF();
    const QColor ink = pal.color(QPalette::WindowText);
    if (m_scale.size() != size() * ratio || m_scaleInk != ink) {
        m_scale = QPixmap(size() * ratio);
        m_scale.setDevicePixelRatio(ratio);
        m_scale.fill(Qt::transparent);
        m_scaleInk = ink;
        QPainter s(&m_scale);
        s.setRenderHint(QPainter::Antialiasing);
        s.setFont(f);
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
    p.drawPixmap(0, 0, m_scale);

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
    const double w = std::max(5.0, r.height() * 0.09);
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
