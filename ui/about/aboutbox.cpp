// SPDX-License-Identifier: GPL-3.0-or-later
#include "aboutbox.h"

#include "core/classic/formlayout.h"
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

QRect rectOf(const layout::Rect& r)
{
    return {r.left, r.top, r.width, r.height};
}

QRect scaledRect(const char* name, int pixelsPerInch)
{
    return rectOf(layout::scaleToResolution(layout::aboutControl(name).rect, pixelsPerInch));
}

QString captionOf(const char* name)
{
    return QString::fromUtf8(layout::aboutControl(name).caption);
}

QFont labelFont(const char* name, int pixelsPerInch)
{
    const auto& entry = layout::aboutControl(name);
    return pickFont(arialFamilies(), layout::scaleToResolution(entry.fontHeight, pixelsPerInch), entry.bold);
}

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
    setWindowTitle(QString::fromUtf8(layout::AboutCaption));
    setModal(false);
    // Hidden boxes stay until the program ends (their creator owns them)
    // but never keep it running.
    setAttribute(Qt::WA_QuitOnClose, false);

    Panel1 = new BevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setAttribute(Qt::WA_TranslucentBackground);

    ProductName = new QLabel(captionOf("ProductName"), Panel1);
    ProductName->setObjectName(QStringLiteral("ProductName"));

    Version = new QLabel(captionOf("Version"), Panel1);
    Version->setObjectName(QStringLiteral("Version"));

    OKButton = new QPushButton(captionOf("OKButton"), this);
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
    m_pixelsPerInch = n;

    setFixedSize(layout::scaleToResolution(layout::AboutClientWidth, n),
                 layout::scaleToResolution(layout::AboutClientHeight, n));
    setFont(pickFont(sansSerifFamilies(), layout::scaleToResolution(layout::AboutFontHeight, n), false));

    Panel1->setGeometry(scaledRect("Panel1", n));
    ProgramIcon->setGeometry(scaledRect("ProgramIcon", n));
    ProductName->setGeometry(scaledRect("ProductName", n));
    Version->setGeometry(scaledRect("Version", n));
    OKButton->setGeometry(scaledRect("OKButton", n));

    setFittingFont(ProductName, labelFont("ProductName", n));
    setFittingFont(Version, labelFont("Version", n));

    // Stretched to the control, transparent where the picture has its key colour.
    const QImage picture = withTransparentKey(headstockPicture());
    // Scaled for the screen's device pixels, so it stays sharp on a high-DPI one.
    if (!picture.isNull()) {
        const qreal ratio = devicePixelRatioF();
        QPixmap pixmap = QPixmap::fromImage(picture.scaled(ProgramIcon->size() * ratio, Qt::IgnoreAspectRatio,
                                                           Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(ratio);
        ProgramIcon->setPixmap(pixmap);
    }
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
