// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's own small controls: a picture, the string selector, the
// two-panel status bar and the layer the needle is painted on. Each only
// paints or holds what the window gives it.

#include <QButtonGroup>
#include <QGroupBox>
#include <QImage>
#include <QLine>
#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QRadioButton;

namespace korvelo {

// A picture drawn unscaled at the top left; with transparency on, pixels of
// the colour of the picture's bottom-left pixel show what lies beneath.
class TImage final : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    void setPicture(const QImage& picture, bool transparent);
    QImage picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};

// Draws the box's caption on its frame's top line, the contents below it
// inside the frame, whatever the application's style does with captions.
void putCaptionOnFrame(QGroupBox* box);

// A group of radio buttons in one column; ItemIndex is the checked one.
class TRadioGroup final : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

    int count() const { return static_cast<int>(m_buttons.size()); }
    int itemIndex() const;
    void setItemIndex(int index);
    QString item(int index) const;
    void setItem(int index, const QString& caption);
    QRadioButton* button(int index) const;
    QRadioButton* selectedButton() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeButtons();

    QButtonGroup m_group;
    QList<QRadioButton*> m_buttons;
};

// A status bar of fixed-width panels, left to right.
class TStatusBar final : public QWidget {
    Q_OBJECT
public:
    TStatusBar(const QList<int>& panelWidths, QWidget* parent = nullptr);

    int panelCount() const { return static_cast<int>(m_panels.size()); }
    QString panelText(int index) const;
    void setPanelText(int index, const QString& text);
    QLabel* panel(int index) const;

private:
    QList<QLabel*> m_panels;
};

// The needle as two segments in the coordinates of the layer's parent.
struct NeedleSegments {
    QPoint s;  // start, at the line 62 pixels above the pivot
    QPoint m;  // end of the 3-pixel inner half
    QPoint e;  // tip, end of the 1-pixel outer half
};

// A transparent layer over the dial that paints the current needle, so the
// reading survives repaints for other reasons until the next one replaces
// it. Mouse events pass through to the controls beneath.
class NeedleLayer final : public QWidget {
    Q_OBJECT
public:
    explicit NeedleLayer(QWidget* parent = nullptr);

    void setNeedle(const NeedleSegments& needle);
    std::optional<NeedleSegments> needle() const { return m_needle; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<NeedleSegments> m_needle;
};

}  // namespace korvelo
