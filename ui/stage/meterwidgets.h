// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stage view's drawn parts: the cents bar with its numbered ticks and
// in-tune band, and the strobe band. Each paints what it is given, as
// vectors at the widget's size, in the palette's colours.

#include <QPixmap>
#include <QWidget>

#include <optional>

namespace korvelo {

class CentsBar final : public QWidget {
    Q_OBJECT
public:
    explicit CentsBar(QWidget* parent = nullptr);
    // Nothing: no pointer. live false: the pointer dimmed.
    void setReading(std::optional<double> cents, bool live, bool inTune);
    void setInTuneBand(double cents);
    QSize sizeHint() const override { return {600, 90}; }
    QSize minimumSizeHint() const override { return {240, 60}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Where the axis, the band and the pointer lie for the widget's size
    // and font, worked out once for them.
    struct Geometry {
        QRectF area;
        double mid = 0.0;
        double perCent = 0.0;
        double axis = 0.0;
        QFont font;
    };
    const Geometry& geometry();
    QRect pointerRect(const std::optional<double>& cents);
    QRect bandRect();

    std::optional<double> m_cents;
    bool m_live = false;
    bool m_inTune = false;
    double m_band = 1.0;
    std::optional<Geometry> m_geometry;
    QPixmap m_scale;
    QColor m_scaleInk;
    QColor m_scaleBand;
    double m_scaleBandWidth = 0.0;
};

class StrobeBand final : public QWidget {
    Q_OBJECT
public:
    explicit StrobeBand(QWidget* parent = nullptr);
    void setPhase(double phase, bool live, bool inTune);
    QSize sizeHint() const override { return {600, 36}; }
    QSize minimumSizeHint() const override { return {240, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_phase = 0.0;
    bool m_live = false;
    bool m_inTune = false;
};

} // namespace korvelo
