// SPDX-License-Identifier: GPL-3.0-or-later
#include "fonts.h"

#include <QFontDatabase>

#include <algorithm>

namespace korvelo {

QStringList arialFamilies()
{
    return {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")};
}

QStringList sansSerifFamilies()
{
    return QStringList{QStringLiteral("MS Sans Serif")} + arialFamilies();
}

QFont pickFont(const QStringList& families, int pixelHeight, bool bold)
{
    QFont font;
    const QStringList installed = QFontDatabase::families();
    // List order is preference: with only Arimo and Liberation Sans installed, sansSerifFamilies()
    // yields Liberation Sans, whichever the database lists first.
    const auto found = std::find_if(families.begin(), families.end(), [&](const QString& family) {
        return installed.contains(family, Qt::CaseInsensitive);
    });
    if (found != families.end()) {
        font.setFamily(*found);
    } else {
        // This name is not checked against the installed families; the style hint steers Qt's
        // substitution when it is absent.
        font.setFamily(QStringLiteral("Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
    }
    // Qt rejects pixel sizes of zero or below, so those become 1.
    font.setPixelSize(std::max(1, pixelHeight));
    font.setBold(bold);
    return font;
}

}  // namespace korvelo
