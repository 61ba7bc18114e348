// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Hints live in a widget property and reach the status bar only; no tooltip
// window ever opens.

#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QWidget;

namespace korvelo {

// The property that carries a control's hint ("short|long").
inline constexpr const char* HintProperty = "korveloHint";

void setHint(QObject* object, const QString& hint);
QString hintOf(const QObject* object);

// The text after the first "|", or the whole text when there is none.
QString GetLongHint(const QString& hint);

// Tracks the control under the pointer and the highlighted menu item and
// keeps the application's current hint, the long part of the nearest
// enclosing control's hint or of the menu item's. Installed as an event
// filter on the application; it also swallows every tooltip request.
class HintTracker final : public QObject {
    Q_OBJECT
public:
    explicit HintTracker(QObject* parent = nullptr);
    ~HintTracker() override;

    QString hint() const { return m_hint; }

    // Menus whose highlighted item supplies the hint while they are open.
    void watchMenu(QMenu* menu);

    // The hint of the control (nearest enclosing widget with a hint).
    static QString controlHint(const QWidget* widget);

signals:
    // After every change of hint() and not otherwise.
    void hintChanged(const QString& hint);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void menuHighlighted(QAction* action);
    void menuClosed(QMenu* menu);
    void recompute();

    QPointer<QWidget> m_underPointer;
    QPointer<QAction> m_highlighted;
    QPointer<QMenu> m_openMenu;
    QString m_hint;
};

}  // namespace korvelo
