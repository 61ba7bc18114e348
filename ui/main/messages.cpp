#include "messages.h"

#include <QApplication>
#include <QMessageBox>

namespace korvelo {

namespace {

MessagePresenter& presenter()
{
    static MessagePresenter instance;
    return instance;
}

void showBox(MessageKind kind, const QString& text)
{
    if (presenter()) {
        presenter()(kind, text);
        return;
    }
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace

void ShowMessage(const QString& text)
{
    showBox(MessageKind::Message, text);
}

void showErrorMessage(const QString& text)
{
    showBox(MessageKind::Error, text);
}

void setMessagePresenter(MessagePresenter p)
{
    presenter() = std::move(p);
}

}  // namespace korvelo
