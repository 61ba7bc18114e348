// SPDX-License-Identifier: GPL-3.0-or-later
#include "messages.h"

#include <QApplication>
#include <QMessageBox>

namespace korvelo {

namespace {

// Routes each message text either to an installed presenter or to a modal box. The title and the
// presenter live in function-local statics, created on first use, and presentInBox goes past the
// presenter straight to the box.
QString& title()
{
    static QString instance;
    return instance;
}

MessagePresenter& presenter()
{
    static MessagePresenter instance;
    return instance;
}

void showBox(MessageKind kind, const QString& text)
{
    // An empty std::function tests false, so the modal box is the default.
    if (presenter())
        presenter()(kind, text);
    else
        presentInBox(kind, text);
}

}  // namespace

void presentInBox(MessageKind kind, const QString& text)
{
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    title(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    // Blocks in a nested event loop, so timers and other events still run meanwhile.
    box.exec();
}

void showMessageBox(const QString& text)
{
    showBox(MessageKind::Message, text);
}

void showErrorMessage(const QString& text)
{
    showBox(MessageKind::Error, text);
}

void setApplicationTitle(const QString& t)
{
    title() = t;
}

QString applicationTitle()
{
    return title();
}

void setMessagePresenter(MessagePresenter p)
{
    presenter() = std::move(p);
}

}  // namespace korvelo
