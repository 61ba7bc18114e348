// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A layout that lays its items out in lines, left to right, and starts a
// new line where the next would not fit: the stage view's controls take
// as many lines as the window's width needs and are never squeezed below
// their own minimum.

#include <QLayout>

#include <vector>

namespace korvelo {

class FlowLayout final : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = -1);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` (or only measures, when apply is false);
    // the height they take.
    int arrange(const QRect& rect, bool apply) const;
    int gap() const;

    std::vector<QLayoutItem*> m_items;
    int m_spacing;
};

} // namespace korvelo
