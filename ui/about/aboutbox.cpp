#include "aboutbox.h"

#include "ui/main/fonts.h"
#include "ui/pictures/pictures.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace korvelo {

namespace {

// The layout at 120 pixels per inch.
constexpr QSize DesignClientSize(368, 296);
constexpr QRect Panel1Rect(24, 18, 321, 207);
constexpr QRect ProgramIconRect(114, 10, 80, 70);  // inside Panel1
constexpr QRect ProductNameRect(36, 92, 230, 16);  // inside Panel1
constexpr QRect VersionRect(116, 113, 70, 16);     // inside Panel1
constexpr QRect OKButtonRect(136, 248, 92, 30);
constexpr int FormFontHeight = 14;
constexpr int ProductNameFontHeight = 14;
constexpr int VersionFontHeight = 13;

// A panel with a lowered outer and a raised inner bevel, one pixel each.
class BevelPanel final : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor light = palette().color(QPalette::Light);
        const QColor shadow = palette().color(QPalette::Dark);
        const auto bevel = [&](const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
            p.setPen(topLeft);
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(bottomRight);
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
        };
        const QRect outer = rect();
        bevel(outer, shadow, light);
        bevel(outer.adjusted(1, 1, -1, -1), light, shadow);
    }
};

// Integer scaling rounded to nearest, as the layout's figures are scaled.
int scaled(int value, int numerator, int denominator)
{
    return static_cast<int>((static_cast<long long>(value) * numerator + denominator / 2) / denominator);
}

QRect scaled(const QRect& r, int numerator, int denominator)
{
    return {scaled(r.x(), numerator, denominator), scaled(r.y(), numerator, denominator),
            scaled(r.width(), numerator, denominator), scaled(r.height(), numerator, denominator)};
}

// A wider substitute must not cut the label's text off: it gets smaller
// until the text fits the label's width.
void setFittingFont(QLabel* label, QFont font)
{
    while (font.pixelSize() > 1 && QFontMetrics(font).horizontalAdvance(label->text()) > label->width())
        font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setModal(false);
    // Hidden boxes stay until the program ends (their creator owns them)
    // but never keep it running.
    setAttribute(Qt::WA_QuitOnClose, false);

    Panel1 = new BevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setAttribute(Qt::WA_TranslucentBackground);

    ProductName = new QLabel(QStringLiteral("Korvelo for Windows 95/NT"), Panel1);
    ProductName->setObjectName(QStringLiteral("ProductName"));

    Version = new QLabel(QStringLiteral("Version 1.1"), Panel1);
    Version->setObjectName(QStringLiteral("Version"));

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);

    applyResolution(logicalDpiX());
    OKButton->setFocus();
    centreOnScreen();
    show();
    // Again with the frame, whose size the window system tells only now.
    centreOnScreen();
}

void TAboutBox::applyResolution(int pixelsPerInch)
{
    const int n = pixelsPerInch > 0 ? pixelsPerInch : DesignPixelsPerInch;
    const int d = DesignPixelsPerInch;
    m_pixelsPerInch = n;

    setFixedSize(scaled(DesignClientSize.width(), n, d), scaled(DesignClientSize.height(), n, d));
    setFont(pickFont(sansSerifFamilies(), scaled(FormFontHeight, n, d), false));

    Panel1->setGeometry(scaled(Panel1Rect, n, d));
    ProgramIcon->setGeometry(scaled(ProgramIconRect, n, d));
    ProductName->setGeometry(scaled(ProductNameRect, n, d));
    Version->setGeometry(scaled(VersionRect, n, d));
    OKButton->setGeometry(scaled(OKButtonRect, n, d));

    setFittingFont(ProductName, pickFont(arialFamilies(), scaled(ProductNameFontHeight, n, d), true));
    setFittingFont(Version, pickFont(arialFamilies(), scaled(VersionFontHeight, n, d), true));

    // Stretched to the control, transparent where the picture has its key colour.
    const QImage picture = withTransparentKey(headstockPicture());
    if (!picture.isNull())
        ProgramIcon->setPixmap(QPixmap::fromImage(picture.scaled(
            ProgramIcon->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void TAboutBox::OKButtonClick()
{
    // The OK result, and the box hides; the instance stays.
    accept();
}

void TAboutBox::keyPressEvent(QKeyEvent* event)
{
    // There is no Cancel button, so Escape does nothing; Enter still
    // presses the default button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAboutBox::centreOnScreen()
{
    QScreen* target = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!target)
        return;
    const QRect area = target->availableGeometry();
    const QSize whole = frameGeometry().size();
    move(area.x() + (area.width() - whole.width()) / 2, area.y() + (area.height() - whole.height()) / 2);
}

}  // namespace korvelo
