// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls.h"

#include "core/classic/formlayout.h"
#include "ui/pictures/pictures.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>

namespace korvelo {

// ---- TImage ---------------------------------------------------------------

TImage::TImage(QWidget* parent) : QWidget(parent)
{
    // No background of its own: an empty picture shows the window beneath.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

void TImage::setPicture(const QImage& picture, bool transparent)
{
    m_picture = transparent ? withTransparentKey(picture) : picture;
    update();
}

void TImage::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_picture);
}

// ---- group boxes ----------------------------------------------------------

void putCaptionOnFrame(QGroupBox* box)
{
    // Fusion, the usual style here, sets the caption above the frame, which
    // then starts a line lower and runs through a box's contents (Label1 in
    // a 41-pixel box). The Windows style breaks the frame's top line for the
    // caption. It applies to the box alone, not to its children.
    static QPointer<QStyle> style;
    if (!style) {
        style = QStyleFactory::create(QStringLiteral("Windows"));
        if (!style)
            return;
        style->setParent(qApp);
    }
    box->setStyle(style);
}

// ---- TRadioGroup ----------------------------------------------------------

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent)
{
    putCaptionOnFrame(this);
    m_group.setExclusive(true);
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        button->setObjectName(QStringLiteral("%1_item%2").arg(objectName()).arg(i));
        m_group.addButton(button, static_cast<int>(i));
        m_buttons.append(button);
    }
    placeButtons();
}

int TRadioGroup::itemIndex() const
{
    return m_group.checkedId();
}

void TRadioGroup::setItemIndex(int index)
{
    if (index < 0 || index >= count()) {
        // Unchecking an exclusive group needs the exclusivity off briefly.
        m_group.setExclusive(false);
        for (auto* b : m_buttons)
            b->setChecked(false);
        m_group.setExclusive(true);
        return;
    }
    m_buttons[index]->setChecked(true);
}

QString TRadioGroup::item(int index) const
{
    return m_buttons.at(index)->text();
}

void TRadioGroup::setItem(int index, const QString& caption)
{
    m_buttons.at(index)->setText(caption);
}

QRadioButton* TRadioGroup::button(int index) const
{
    return m_buttons.at(index);
}

QRadioButton* TRadioGroup::selectedButton() const
{
    const int index = itemIndex();
    return index >= 0 ? m_buttons[index] : nullptr;
}

void TRadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    placeButtons();
}

void TRadioGroup::placeButtons()
{
    const std::vector<layout::Rect> rects =
        layout::radioItemRects(width(), height(), count(), fontMetrics().height());
    for (int i = 0; i < count(); ++i) {
        const layout::Rect& r = rects[static_cast<std::size_t>(i)];
        m_buttons[i]->setGeometry(r.left, r.top, r.width, r.height);
    }
}

// ---- TStatusBar -----------------------------------------------------------

TStatusBar::TStatusBar(const QList<int>& panelWidths, QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    int left = 0;
    for (int width : panelWidths) {
        auto* panel = new QLabel(this);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setTextFormat(Qt::PlainText);
        panel->setIndent(2);
        // Panels keep their width whatever the text.
        panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        panel->setGeometry(left, 2, width - 2, 17);
        m_panels.append(panel);
        left += width;
    }
}

QString TStatusBar::panelText(int index) const
{
    return m_panels.at(index)->text();
}

void TStatusBar::setPanelText(int index, const QString& text)
{
    m_panels.at(index)->setText(text);
}

QLabel* TStatusBar::panel(int index) const
{
    return m_panels.at(index);
}

// ---- NeedleLayer ----------------------------------------------------------

NeedleLayer::NeedleLayer(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

void NeedleLayer::setNeedle(const NeedleSegments& needle)
{
    m_needle = needle;
}

void NeedleLayer::paintEvent(QPaintEvent*)
{
    if (!m_needle)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The segments are in the parent's coordinates.
    painter.translate(-pos());
    painter.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(m_needle->s, m_needle->m);
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap));
    painter.drawLine(m_needle->m, m_needle->e);
}

}  // namespace korvelo
