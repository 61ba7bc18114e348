// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The faces the layouts name, or the closest one installed.

#include <QFont>
#include <QStringList>

namespace korvelo {

// "MS Sans Serif", then faces of about its widths (the Arial-metric ones):
// texts measured for it then keep to the layout's widths, where a wide
// default face would run labels into their neighbours.
QStringList sansSerifFamilies();

// Arial and its metric-compatible substitutes.
QStringList arialFamilies();

// The first of the families that is installed, else a plain sans-serif;
// the height in pixels.
QFont pickFont(const QStringList& families, int pixelHeight, bool bold);

}  // namespace korvelo
