// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's message boxes: showMessageBox for the device texts and the
// box of the general error handling. Tests replace the presenter so that
// nothing waits for a click.
//
// Not named ShowMessage: the devices' ShowMessage(std::string) is visible
// beside it, and a string literal would fit both.

#include <QString>

#include <functional>

class QWidget;

namespace korvelo {

enum class MessageKind { Message, Error };

// A modal box with an OK button; returns when it is dismissed.
void showMessageBox(const QString& text);
// The general error handling: the error's message in a modal box.
void showErrorMessage(const QString& text);

// The application's title: the caption of its message boxes.
void setApplicationTitle(const QString& title);
QString applicationTitle();

using MessagePresenter = std::function<void(MessageKind, const QString&)>;
// Replaces the modal boxes; an empty function restores them.
void setMessagePresenter(MessagePresenter presenter);
// The modal box itself, whatever presenter is installed.
void presentInBox(MessageKind kind, const QString& text);

}  // namespace korvelo
