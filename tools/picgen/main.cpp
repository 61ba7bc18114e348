// SPDX-License-Identifier: GPL-3.0-or-later
// korvelo-picgen: writes the dial, the About box's headstock and the
// application icon.
//   korvelo-picgen --dial OUT.bmp --headstock OUT.bmp --icon OUT.png --ico OUT.ico --icons DIR

#include "drawing.h"

#include <QFile>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

const char* const Usage =
    "usage: korvelo-picgen [--dial OUT.bmp] [--headstock OUT.bmp] [--icon OUT.png] [--ico OUT.ico]\n"
    "                      [--icons DIR]\n"
    "Draws the tuner's dial (206 x 199, 8-bit palette BMP), the About box's\n"
    "headstock (200 x 160, 8-bit palette BMP) and the 128 x 128 icon, as PNG\n"
    "and as a Windows icon file; --icons writes the icon theme's sizes into\n"
    "DIR as korvelo-N.png and the scalable one as korvelo.svg.\n";

// Goes by the format name it is given, not by the path's extension. A failure is reported here and
// returned, so the caller can carry on with its other files.
bool save(const QImage& image, const QString& path, const char* format)
{
    if (image.save(path, format))
        return true;
    std::fprintf(stderr, "korvelo-picgen: cannot write %s\n", qPrintable(path));
    return false;
}

// Draws each size separately, so none is a scaled copy of another, then adds the SVG. Nothing here
// creates dir, so it has to exist already. One unwritable file does not stop the rest, but it
// makes the result false.
bool saveIconTheme(const QString& dir)
{
    bool ok = true;
    // save() stands to the left of && on purpose: with ok first, one failure would short-circuit
    // and skip the remaining sizes.
    for (const int size : korvelo::picgen::IconThemeSizes)
        ok = save(korvelo::picgen::drawIconAt(size), QStringLiteral("%1/korvelo-%2.png").arg(dir).arg(size), "PNG")
             && ok;
    const QString svgPath = dir + QStringLiteral("/korvelo.svg");
    QFile svg(svgPath);
    const QByteArray document = korvelo::picgen::drawIconSvg();
    // A short write counts as a failure. The flush pushes out buffered data now, so a full disk
    // shows up here and not in QFile's destructor, which reports nothing.
    if (!svg.open(QIODevice::WriteOnly) || svg.write(document) != document.size() || !svg.flush()) {
        std::fprintf(stderr, "korvelo-picgen: cannot write %s\n", qPrintable(svgPath));
        return false;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    // Fonts are all it needs from the window system.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must come after the platform variable is set, because the constructor reads it, and before
    // any drawing that uses fonts. It also takes out the options Qt itself understands, so the
    // loop below reads app.arguments() and not argv.
    QGuiApplication app(argc, argv);

    QString dialPath, headstockPath, iconPath, icoPath, iconsDir;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(Usage, stdout);
            return 0;
        }
        // Each option maps to the variable that receives its value; null marks an unknown option.
        // If an option is repeated, the last value wins.
        QString* target = arg == QLatin1String("--dial")        ? &dialPath
                          : arg == QLatin1String("--headstock") ? &headstockPath
                          : arg == QLatin1String("--icon")      ? &iconPath
                          : arg == QLatin1String("--ico")       ? &icoPath
                          : arg == QLatin1String("--icons")     ? &iconsDir
                                                                : nullptr;
        if (!target) {
            std::fprintf(stderr, "korvelo-picgen: unknown argument %s\n%s", qPrintable(arg), Usage);
            return 2;
        }
        // An empty value is refused too, because an empty path means "not asked for" further down.
        if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
            std::fprintf(stderr, "korvelo-picgen: %s needs a file name\n%s", qPrintable(arg), Usage);
            return 2;
        }
        *target = args[++i];
    }
    if (dialPath.isEmpty() && headstockPath.isEmpty() && iconPath.isEmpty() && icoPath.isEmpty()
        && iconsDir.isEmpty()) {
        std::fputs(Usage, stderr);
        return 2;
    }

    try {
        bool ok = true;
        if (!dialPath.isEmpty())
            ok = save(korvelo::picgen::drawDial(), dialPath, "BMP") && ok;
        // The PNG and ICO icons are made from the headstock picture, so it is drawn once and
        // shared by all three outputs.
        if (!headstockPath.isEmpty() || !iconPath.isEmpty() || !icoPath.isEmpty()) {
            const QImage headstock = korvelo::picgen::drawHeadstock();
            if (!headstockPath.isEmpty())
                ok = save(headstock, headstockPath, "BMP") && ok;
            const QImage icon = korvelo::picgen::drawIcon(headstock);
            if (!iconPath.isEmpty())
                ok = save(icon, iconPath, "PNG") && ok;
            if (!icoPath.isEmpty())
                ok = save(icon, icoPath, "ICO") && ok;
        }
        if (!iconsDir.isEmpty())
            ok = saveIconTheme(iconsDir) && ok;
        // Exit status: 0 when everything was written, 1 when a picture could not be drawn or
        // saved, 2 for a bad command line.
        return ok ? 0 : 1;
    } catch (const korvelo::picgen::DrawError& e) {
        // A DrawError abandons the pictures still to come; files saved before it stay on disk.
        std::fprintf(stderr, "korvelo-picgen: %s\n", e.what());
        return 1;
    }
}
