// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tuner's two bitmaps and its application icon, drawn from code so they
// can be changed and checked like any other source.

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <exception>
#include <utility>

namespace korvelo::picgen {

inline constexpr int DialWidth = 206;
inline constexpr int DialHeight = 199;
inline constexpr int HeadstockWidth = 200;
inline constexpr int HeadstockHeight = 160;
inline constexpr int IconSize = 128;
// The sizes a launcher asks the icon theme for.
inline constexpr int IconThemeSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The pivot of the needle in dial coordinates.
inline constexpr int PivotX = 100;
inline constexpr int PivotY = 183;

// Needle angle in degrees for a deviation in cents: 90 - 1050 * log10(ratio).
double scaleAngle(double cents);

// Thrown when a picture cannot be drawn (no usable font, too many colours).
class DrawError : public std::exception {
public:
    explicit DrawError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const char* what() const noexcept override { return m_utf8.constData(); }
    const QString& message() const { return m_message; }
private:
    QString m_message;
    QByteArray m_utf8;
};

// 206 x 199, Format_Indexed8; white is used only by the one-pixel border,
// which is the picture's transparent colour.
QImage drawDial();

// 200 x 160, Format_Indexed8; a guitar headstock with six pegs on a teal
// ground, inside a one-pixel white border that serves as transparent colour.
QImage drawHeadstock();

// 128 x 128 ARGB with a transparent surround, made from the headstock picture.
QImage drawIcon(const QImage& headstock);

// The headstock drawn afresh into a size x size ARGB square with a
// transparent surround, sharp at any size.
QImage drawIconAt(int size);

// The same icon as an SVG document, for the theme's scalable size.
QByteArray drawIconSvg();

// Maps every pixel of an ARGB picture to the nearest entry of the palette.
QImage toIndexed(const QImage& argb, const QList<QRgb>& palette);

// Fills the glyphs of text so that their inked extent matches box (inclusive
// pixel rectangle), drawing only inside it and without antialiasing so the
// ink is exactly one colour.
void fillTextInBox(QImage& image, const QString& text, const QFont& font, const QRect& box,
                   QRgb colour);

}  // namespace korvelo::picgen
