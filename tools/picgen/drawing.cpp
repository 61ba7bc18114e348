// SPDX-License-Identifier: GPL-3.0-or-later
#include "drawing.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSvgGenerator>
#include <QTransform>

#include <cmath>
#include <numbers>

namespace korvelo::picgen {

namespace {

constexpr QRgb White = qRgb(255, 255, 255);
constexpr QRgb Black = qRgb(0, 0, 0);
constexpr QRgb Body = qRgb(107, 115, 107);
constexpr QRgb Face = qRgb(247, 247, 247);
constexpr QRgb Bevel = qRgb(156, 156, 156);
constexpr QRgb BevelLighter = qRgb(189, 189, 189);
constexpr QRgb BevelLightest = qRgb(222, 222, 222);
constexpr QRgb Yellow = qRgb(255, 255, 0);

// Inclusive corners, as the dial's layout is given.
void fillBox(QImage& image, int x0, int y0, int x1, int y1, QRgb colour)
{
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            image.setPixel(x, y, colour);
}

void frameBox(QImage& image, int x0, int y0, int x1, int y1, int width, QRgb colour)
{
    fillBox(image, x0, y0, x1, y0 + width - 1, colour);
    fillBox(image, x0, y1 - width + 1, x1, y1, colour);
    fillBox(image, x0, y0, x0 + width - 1, y1, colour);
    fillBox(image, x1 - width + 1, y0, x1, y1, colour);
}

// A tick on the ray at the given angle, one row at a time: every scale angle
// is steep (63..117 degrees), so a row crosses the ray once and a tick of
// width w is w pixels across in every row it covers.
void drawTick(QImage& image, double degrees, double innerRadius, double outerRadius, int width)
{
    const double theta = degrees * std::numbers::pi / 180.0;
    const double s = std::sin(theta);
    const double c = std::cos(theta);
    const int top = static_cast<int>(std::floor(PivotY - outerRadius * s));
    const int bottom = static_cast<int>(std::ceil(PivotY - innerRadius * s));
    for (int y = top; y <= bottom; ++y) {
        const double r = (PivotY - y) / s;
        if (r < innerRadius - 1e-9 || r > outerRadius + 1e-9)
            continue;
        const int xc = static_cast<int>(std::lround(PivotX + r * c));
        for (int k = -(width / 2); k <= width / 2; ++k)
            image.setPixel(xc + k, y, Black);
    }
}

QFont sansFont(bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(64);  // drawn large, then fitted to its box
    font.setBold(bold);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

QList<QRgb> dialPalette()
{
    return {White, Black, Body, Face, Bevel, BevelLighter, BevelLightest, Yellow};
}

QRgb blend(QRgb a, QRgb b, int step, int steps)
{
    const auto mix = [&](int ca, int cb) { return (ca * (steps - step) + cb * step + steps / 2) / steps; };
    return qRgb(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)));
}

// The headstock's colours.
constexpr QRgb teal = qRgb(0, 128, 128);
constexpr QRgb wood = qRgb(196, 128, 64);
constexpr QRgb woodDark = qRgb(120, 70, 30);
constexpr QRgb fretboard = qRgb(72, 40, 22);
constexpr QRgb ivory = qRgb(236, 226, 196);
constexpr QRgb post = qRgb(60, 60, 66);
constexpr QRgb chrome = qRgb(208, 210, 216);
constexpr QRgb chromeDark = qRgb(120, 124, 132);
constexpr QRgb string = qRgb(226, 226, 220);
constexpr QRgb fret = qRgb(176, 176, 180);
constexpr QRgb shadow = qRgb(0, 84, 84);

// The headstock in its own 200 x 160 coordinates, ground included, on any
// painter: the bitmap, the icons of every size and the scalable icon are
// all drawn by this one function.
void paintHeadstock(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(QRectF(0, 0, HeadstockWidth, HeadstockHeight), QColor(teal));

    const double pegY[3] = {34, 60, 86};

    // Tuning keys: a shaft from the headstock and a flat button.
    for (double y : pegY) {
        for (int side = -1; side <= 1; side += 2) {
            const double button = 100 + side * 50;
            const double shaftFrom = 100 + side * 26;
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(shadow));
            p.drawEllipse(QPointF(button + 2, y + 3), 12, 7);
            p.setBrush(QColor(chromeDark));
            p.drawRect(QRectF(std::min(shaftFrom, button), y - 2.5, std::abs(button - shaftFrom), 5));
            p.setPen(QPen(QColor(chromeDark), 1.5));
            p.setBrush(QColor(chrome));
            p.drawEllipse(QPointF(button, y), 12, 7);
        }
    }

    // Neck with its fretboard, frets and nut.
    p.setPen(QPen(QColor(woodDark), 2));
    p.setBrush(QColor(wood));
    p.drawRect(QRectF(84, 104, 32, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(fretboard));
    p.drawRect(QRectF(87, 110, 26, 54));
    p.setPen(QPen(QColor(fret), 2));
    for (double y : {128.0, 146.0})
        p.drawLine(QPointF(87, y), QPointF(113, y));

    // Headstock: wider at the top, narrowing into the neck.
    QPainterPath head;
    head.moveTo(86, 108);
    head.cubicTo(80, 98, 74, 92, 73, 70);
    head.lineTo(71, 22);
    head.quadTo(72, 10, 86, 8);
    head.quadTo(100, 3, 114, 8);
    head.quadTo(128, 10, 129, 22);
    head.lineTo(127, 70);
    head.cubicTo(126, 92, 120, 98, 114, 108);
    head.closeSubpath();
    p.setPen(QPen(QColor(woodDark), 2));
    p.setBrush(QColor(wood));
    p.drawPath(head);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(ivory));
    p.drawRect(QRectF(86, 106, 28, 4));

    // Strings from the body end up to their posts, three a side.
    const double stringX[6] = {90.5, 94.3, 98.1, 101.9, 105.7, 109.5};
    for (int i = 0; i < 6; ++i) {
        const int side = i < 3 ? -1 : 1;
        const double y = pegY[i < 3 ? 2 - i : i - 3];
        const double postX = 100 + side * 18;
        p.setPen(QPen(QColor(string), 1.0));
        p.drawLine(QPointF(stringX[i], 160), QPointF(stringX[i], 108));
        p.drawLine(QPointF(stringX[i], 108), QPointF(postX, y));
    }
    for (double y : pegY) {
        for (int side = -1; side <= 1; side += 2) {
            p.setPen(QPen(QColor(chromeDark), 1));
            p.setBrush(QColor(post));
            p.drawEllipse(QPointF(100 + side * 18, y), 4.5, 4.5);
        }
    }
}

// The whole headstock fitted into a square of the given side, centred.
void paintIcon(QPainter& p, double side)
{
    const double scale = side / HeadstockWidth;
    p.translate(0, (side - HeadstockHeight * scale) / 2);
    p.scale(scale, scale);
    paintHeadstock(p);
}

}  // namespace

double scaleAngle(double cents)
{
    return 90.0 - 1050.0 * std::log10(std::pow(2.0, cents / 1200.0));
}

QImage toIndexed(const QImage& argb, const QList<QRgb>& palette)
{
    // Nearest-colour mapping without dithering: the flat areas keep exactly
    // the colours they were drawn in.
    QImage indexed = argb.convertToFormat(QImage::Format_Indexed8, palette,
                                          Qt::ThresholdDither | Qt::AvoidDither);
    // A full table: with 16 colours or fewer the BMP writer would drop to
    // 4 bits per pixel.
    indexed.setColorCount(256);
    return indexed;
}

void fillTextInBox(QImage& image, const QString& text, const QFont& font, const QRect& box,
                   QRgb colour)
{
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF ink = path.boundingRect();
    if (ink.width() <= 0 || ink.height() <= 0)
        throw DrawError(QStringLiteral("no installed font could draw \"%1\"").arg(text));

    // Pixel edges of the inclusive box: its pixels' centres lie inside.
    QTransform fit;
    fit.translate(box.x(), box.y());
    fit.scale(box.width() / ink.width(), box.height() / ink.height());
    fit.translate(-ink.x(), -ink.y());

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(box);
    painter.fillPath(fit.map(path), QColor(colour));
}

QImage drawDial()
{
    QImage image(DialWidth, DialHeight, QImage::Format_RGB32);
    image.fill(White);

    // Black frame just inside the white border, grey body within.
    fillBox(image, 1, 1, DialWidth - 2, DialHeight - 2, Black);
    fillBox(image, 3, 3, DialWidth - 4, DialHeight - 4, Body);

    // The meter window: two-pixel frame, bevel along the top and left with
    // its lighter greys towards the face, then the face.
    frameBox(image, 20, 17, 184, 122, 2, Black);
    fillBox(image, 22, 19, 182, 120, Bevel);
    fillBox(image, 34, 31, 182, 120, BevelLighter);
    fillBox(image, 35, 32, 182, 120, BevelLightest);
    fillBox(image, 36, 33, 182, 120, Face);

    // Centre marker, then the ticks over it so the 0 tick runs into the box.
    fillBox(image, 93, 38, 107, 50, Black);
    fillBox(image, 94, 39, 106, 49, Yellow);

    struct Tick { int cents; double innerRadius; double outerRadius; int width; };
    static constexpr Tick ticks[] = {
        {-100, 135, 152, 3}, {-75, 141, 152, 1}, {-50, 135, 152, 1}, {-25, 141, 152, 1},
        {0, 135, 156, 3},  // from y 27 down into the centre box
        {25, 141, 152, 1},   {50, 135, 152, 1},  {75, 141, 152, 1},  {100, 135, 152, 3},
    };
    for (const Tick& tick : ticks)
        drawTick(image, scaleAngle(tick.cents), tick.innerRadius, tick.outerRadius, tick.width);

    fillTextInBox(image, QStringLiteral("b"), sansFont(true), QRect(QPoint(41, 67), QPoint(48, 80)), Black);
    fillTextInBox(image, QStringLiteral("#"), sansFont(true), QRect(QPoint(153, 67), QPoint(162, 78)), Black);
    fillTextInBox(image, QStringLiteral("Logarithmic"), sansFont(false),
                  QRect(QPoint(59, 90), QPoint(145, 105)), Black);
    fillTextInBox(image, QStringLiteral("KORVELO"), sansFont(true),
                  QRect(QPoint(18, 150), QPoint(188, 171)), Yellow);

    return toIndexed(image, dialPalette());
}

QImage drawHeadstock()
{
    QImage image(HeadstockWidth, HeadstockHeight, QImage::Format_RGB32);
    image.fill(teal);
    {
        QPainter p(&image);
        paintHeadstock(p);
    }

    // The border is the transparent colour and nothing else is pure white.
    for (int x = 0; x < HeadstockWidth; ++x) {
        image.setPixel(x, 0, White);
        image.setPixel(x, HeadstockHeight - 1, White);
    }
    for (int y = 0; y < HeadstockHeight; ++y) {
        image.setPixel(0, y, White);
        image.setPixel(HeadstockWidth - 1, y, White);
    }

    // The drawn colours and three steps between every pair of them cover the
    // antialiased edges.
    const QList<QRgb> base = {teal, wood, woodDark, fretboard, ivory, post, chrome,
                              chromeDark, string, fret, shadow};
    QList<QRgb> palette = {White};
    for (QRgb c : base)
        palette.append(c);
    for (qsizetype i = 0; i < base.size(); ++i)
        for (qsizetype j = i + 1; j < base.size(); ++j)
            for (int step = 1; step < 4; ++step) {
                const QRgb c = blend(base[i], base[j], step, 4);
                if (c != White && !palette.contains(c))
                    palette.append(c);
            }
    if (palette.size() > 256)
        throw DrawError(QStringLiteral("the headstock needs more than 256 colours"));
    return toIndexed(image, palette);
}

QImage drawIcon(const QImage& headstock)
{
    // Without the transparent border, fitted into the square.
    const QImage inner = headstock.copy(1, 1, headstock.width() - 2, headstock.height() - 2)
                             .convertToFormat(QImage::Format_ARGB32);
    const QImage scaled = inner.scaled(IconSize, IconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage icon(IconSize, IconSize, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.drawImage((IconSize - scaled.width()) / 2, (IconSize - scaled.height()) / 2, scaled);
    return icon;
}

QImage drawIconAt(int size)
{
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    paintIcon(p, size);
    return icon;
}

QByteArray drawIconSvg()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(HeadstockWidth, HeadstockWidth));
    svg.setViewBox(QRect(0, 0, HeadstockWidth, HeadstockWidth));
    svg.setTitle(QStringLiteral("Korvelo"));
    svg.setDescription(QStringLiteral("A guitar headstock with six tuning keys"));
    {
        QPainter p(&svg);
        paintIcon(p, HeadstockWidth);
    }
    return buffer.data();
}

}  // namespace korvelo::picgen
