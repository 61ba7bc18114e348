// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/screenscale.h"

#include <QGuiApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace korvelo {

// Rounds screen scale factors to whole numbers, first in Qt's own policy and then in each entry of
// the environment variable.
int wholeScaleFactor(double factor)
{
    // Infinity and NaN give 1, as does anything below 1.
    if (!std::isfinite(factor) || factor < 1.0)
        return 1;
    const double whole = std::floor(factor + 0.25);
    // Capped before the cast, since a double beyond int's range has no defined conversion.
    return whole >= 1000.0 ? 1000 : std::max(1, static_cast<int>(whole));
}

QString wholeScreenScaleFactors(const QString& factors)
{
    QStringList entries = factors.split(QLatin1Char(';'));
    for (QString& entry : entries) {
        // Without '=' this is -1, so mid(0) takes the whole entry and left(0) adds no name.
        // "DP-1=1.5" gives 4 and becomes "DP-1=1".
        const qsizetype eq = entry.lastIndexOf(QLatin1Char('='));
        const QString number = entry.mid(eq + 1);
        bool ok = false;
        const double factor = number.trimmed().toDouble(&ok);
        if (ok)
            entry = entry.left(eq + 1) + QString::number(wholeScaleFactor(factor));
    }
    return entries.join(QLatin1Char(';'));
}

void useWholeScaleFactors()
{
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);
    const QString screens = qEnvironmentVariable("QT_SCREEN_SCALE_FACTORS");
    if (!screens.isEmpty())
        qputenv("QT_SCREEN_SCALE_FACTORS", wholeScreenScaleFactors(screens).toLocal8Bit());
}

}  // namespace korvelo
