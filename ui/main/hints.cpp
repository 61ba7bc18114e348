// SPDX-License-Identifier: GPL-3.0-or-later
#include "hints.h"

#include "core/classic/formlayout.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QVariant>
#include <QWidget>

#include <string>

namespace korvelo {

void setHint(QObject* object, const QString& hint)
{
    object->setProperty(HintProperty, hint);
}

QString hintOf(const QObject* object)
{
    return object ? object->property(HintProperty).toString() : QString();
}

QString GetLongHint(const QString& hint)
{
    const std::string utf8 = hint.toStdString();
    const std::string_view tail = layout::longHint(utf8);
    return QString::fromUtf8(tail.data(), static_cast<qsizetype>(tail.size()));
}

HintTracker::HintTracker(QObject* parent) : QObject(parent) {}

HintTracker::~HintTracker() = default;

QString HintTracker::controlHint(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QString hint = hintOf(w);
        if (!hint.isEmpty())
            return hint;
        if (w->isWindow())
            break;
    }
    return {};
}

void HintTracker::watchMenu(QMenu* menu)
{
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        m_openMenu = menu;
        m_highlighted = nullptr;
        recompute();
    });
    connect(menu, &QMenu::aboutToHide, this, [this, menu] { menuClosed(menu); });
    connect(menu, &QMenu::hovered, this, [this](QAction* action) { menuHighlighted(action); });
}

void HintTracker::menuHighlighted(QAction* action)
{
    m_highlighted = action;
    recompute();
}

void HintTracker::menuClosed(QMenu* menu)
{
    if (m_openMenu != menu)
        return;
    m_openMenu = nullptr;
    m_highlighted = nullptr;
    // With the menu gone no item is highlighted: the hint is empty until the
    // pointer enters a control again.
    m_underPointer = nullptr;
    recompute();
}

bool HintTracker::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
        return true;
    case QEvent::Enter:
        if (auto* w = qobject_cast<QWidget*>(watched)) {
            m_underPointer = w;
            // Leave and enter of neighbours arrive back to back; settle once
            // both are in so that moving between controls with the same hint
            // reports no change.
            QMetaObject::invokeMethod(this, &HintTracker::recompute, Qt::QueuedConnection);
        }
        break;
    case QEvent::Leave:
        if (auto* w = qobject_cast<QWidget*>(watched); w && m_underPointer == w) {
            m_underPointer = w->isWindow() ? nullptr : w->parentWidget();
            QMetaObject::invokeMethod(this, &HintTracker::recompute, Qt::QueuedConnection);
        }
        break;
    case QEvent::MouseMove:
        // Over a separator or off the items the menu highlights nothing and
        // says so by no signal.
        if (auto* menu = qobject_cast<QMenu*>(watched); menu && menu == m_openMenu) {
            if (menu->activeAction() != m_highlighted) {
                m_highlighted = menu->activeAction();
                recompute();
            }
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void HintTracker::recompute()
{
    QString hint;
    if (m_openMenu) {
        if (m_highlighted && !m_highlighted->isSeparator())
            hint = GetLongHint(hintOf(m_highlighted));
    } else {
        hint = GetLongHint(controlHint(m_underPointer));
    }
    if (hint == m_hint)
        return;
    m_hint = hint;
    emit hintChanged(m_hint);
}

}  // namespace korvelo
