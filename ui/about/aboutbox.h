// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The About box: modeless, shown centred as soon as it is created, hidden
// (never deleted) by OK, Enter or its close box. Laid out for 120 pixels
// per inch and scaled to the resolution of the screen it opens on.

#include "core/classic/formlayout.h"

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace korvelo {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignPixelsPerInch = layout::AboutPixelsPerInch;

    explicit TAboutBox(QWidget* parent = nullptr);

    // Lays the box out again for a resolution: every position, size and
    // font height of the 120 ppi layout times pixelsPerInch / 120.
    void applyResolution(int pixelsPerInch);
    int pixelsPerInch() const { return m_pixelsPerInch; }

public slots:
    void OKButtonClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void centreOnScreen();

    int m_pixelsPerInch = DesignPixelsPerInch;
    QFrame* Panel1 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QPushButton* OKButton = nullptr;
};

}  // namespace korvelo
