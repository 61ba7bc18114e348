// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the application object owns besides the main window: the About
// boxes, any number of them, each kept until the program ends.

#include <QList>

namespace korvelo {

class TAboutBox;

// A new About box; it shows itself, modeless and centred.
TAboutBox* createAboutBox();
QList<TAboutBox*> aboutBoxes();
// At the end of the program, after the main window.
void destroyAboutBoxes();

}  // namespace korvelo
