// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stage view's meter: the note, cents and frequency, the cents bar, the
// strobe band and the strings' cards, painted from the core's scene
// (core/stage/scene.h) for the widget's size, scale and palette. It works
// out no place or colour of its own; a change repaints only the rectangles
// the scene reports changed.

#include "core/stage/scene.h"

#include <QHash>
#include <QPainterPath>
#include <QString>
#include <QWidget>

namespace korvelo {

// A text shaped into outlines once, at the origin on its baseline.
struct TextPath {
    QPainterPath path;
    double width = 0.0;
    double lift = 0.0;  // from the box's middle to the baseline
};
using TextPaths = QHash<QString, TextPath>;

class StageMeter final : public QWidget {
    Q_OBJECT
public:
    explicit StageMeter(QWidget* parent = nullptr);

    // What the model displays; the strobe's phase alone moves more often.
    void setState(const stage::SceneState& state);
    void setStrobePhase(double phase);

    void setWords(const stage::SceneWords& words);
    void setDecimalSeparator(char separator);
    void setNoteNames(stage::NoteNames names);
    void setTextSize(double factor);

    // The scene as last painted (or about to be), in the widget's
    // device-independent pixels.
    const stage::Scene& scene() const { return m_scene; }
    const stage::SceneState& state() const { return m_state; }

    QSize sizeHint() const override { return {800, 480}; }
    QSize minimumSizeHint() const override { return {240, 160}; }

signals:
    // A card was clicked: fix that string (0-based).
    void cardClicked(int string);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Builds the scene again and repaints what changed.
    void rebuild();
    stage::SceneInput input() const;

    stage::SceneState m_state;
    stage::SceneInput m_look;
    stage::Scene m_scene;
    TextPaths m_paths;
};

} // namespace korvelo
