// SPDX-License-Identifier: GPL-3.0-or-later
// The About box: its layout table at 120 pixels per inch and scaled, texts,
// fonts, frame, and the ways of hiding one box among several.

#include "ui/about/aboutbox.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace {

using korvelo::TAboutBox;

// Checks the About box by building real instances and inspecting their child widgets, which are
// found by object name. Expected positions and font heights are kept as figures for 120 pixels per
// inch and pass through one rounding helper, so a parameterised test can compare them at several
// resolutions. Other tests look at a freshly built box without calling show, since construction
// already displays it. The dismissal tests build three boxes, act on the middle one, then run
// pending deletions before checking which boxes are still there and visible.
struct ControlRow {
    const char* name;
    const char* parentName;
    // Relative to the parent, not to the box: ProgramIcon at (114, 10) inside Panel1 at (24, 18)
    // lies at (138, 28) within the box, leaving any panel frame aside.
    QRect at120;
};

const ControlRow Layout[] = {
    {"Panel1", "AboutBox", QRect(24, 18, 321, 207)},
    {"ProgramIcon", "Panel1", QRect(114, 10, 80, 70)},
    {"ProductName", "Panel1", QRect(36, 92, 230, 16)},
    {"Version", "Panel1", QRect(116, 113, 70, 16)},
    {"OKButton", "AboutBox", QRect(136, 248, 92, 30)},
};

// Dividing by 120.0 keeps the fraction for lround; integer division would cut it off. At 96 pixels
// per inch the box height 296 becomes 236.8 and so 237, where truncation would give 236.
int scaledFigure(int value, int ppi) { return static_cast<int>(std::lround(value * ppi / 120.0)); }

// Position and size are rounded separately, so a right edge can differ from its own scaled figure.
// OKButton at 96 has x 109 and width 74, ending at 183, although 136 + 92 = 228 would scale to
// 182.
QRect scaledRect(const QRect& r, int ppi)
{
    return {scaledFigure(r.x(), ppi), scaledFigure(r.y(), ppi), scaledFigure(r.width(), ppi),
            scaledFigure(r.height(), ppi)};
}

// Carries out pending deleteLater calls at once, for all objects because the receiver is null.
// Without it, a box that had scheduled its own deletion would still look alive to the test.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class AboutBoxAtResolution : public ::testing::TestWithParam<int> {};

TEST_P(AboutBoxAtResolution, ControlsSitWhereTheLayoutPutsThemScaled)
{
    const int ppi = GetParam();
    TAboutBox box;
    box.applyResolution(ppi);
    // The resolution is passed in rather than taken from the screen, so these cases give the same
    // expected geometry on any display.
    EXPECT_EQ(box.pixelsPerInch(), ppi);
    EXPECT_EQ(box.size(), QSize(scaledFigure(368, ppi), scaledFigure(296, ppi)));
    EXPECT_EQ(box.minimumSize(), box.maximumSize()) << "fixed size";

    for (const ControlRow& row : Layout) {
        auto* control = box.findChild<QWidget*>(QString::fromLatin1(row.name));
        ASSERT_NE(control, nullptr) << row.name;
        ASSERT_NE(control->parentWidget(), nullptr) << row.name;
        EXPECT_EQ(control->parentWidget()->objectName(), QString::fromLatin1(row.parentName)) << row.name;
        EXPECT_EQ(control->geometry(), scaledRect(row.at120, ppi)) << row.name;
    }

    struct FontRow { const char* name; int heightAt120; bool bold; };
    for (const FontRow& f : {FontRow{"ProductName", 14, true}, FontRow{"Version", 13, true}}) {
        const auto* label = box.findChild<QLabel*>(QString::fromLatin1(f.name));
        const QFont font = label->font();
        EXPECT_EQ(font.bold(), f.bold) << f.name;
        // The layout's height, unless the installed family is too wide for
        // the label at that height; the text is never cut off.
        QFont atLayoutHeight = font;
        // Rebuilds the font at the unreduced height to learn which case applies. For Version at
        // 144 that height is 13 * 144 / 120 = 15.6, so 16 pixels; if the text fits the label at
        // 16, exactly 16 is required, otherwise something smaller.
        atLayoutHeight.setPixelSize(scaledFigure(f.heightAt120, ppi));
        if (QFontMetrics(atLayoutHeight).horizontalAdvance(label->text()) <= label->width()) {
            EXPECT_EQ(font.pixelSize(), scaledFigure(f.heightAt120, ppi)) << f.name;
        } else {
            EXPECT_LT(font.pixelSize(), scaledFigure(f.heightAt120, ppi)) << f.name;
        }
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(label->text()), label->width()) << f.name;
    }
    // The box's own font has no label width to fit, so its height is checked without a fallback.
    EXPECT_EQ(box.font().pixelSize(), scaledFigure(14, ppi));
    EXPECT_FALSE(box.font().bold());

    // The headstock is shrunk to the control it sits in.
    const auto* icon = box.findChild<QLabel*>(QStringLiteral("ProgramIcon"));
    // A pixmap's size counts device pixels and a widget's size layout pixels, so this equality
    // expects a device pixel ratio of 1.
    EXPECT_EQ(icon->pixmap().size(), icon->size());
}

// The parameter becomes the test name's suffix, so a failure at 96 is reported under 96 rather
// than under its index.
INSTANTIATE_TEST_SUITE_P(PixelsPerInch, AboutBoxAtResolution, ::testing::Values(120, 96, 144, 192),
                         [](const ::testing::TestParamInfo<int>& p) { return std::to_string(p.param); });

TEST(AboutBox, OpensLaidOutForItsScreensResolution)
{
    TAboutBox box;
    // No applyResolution call comes first: the constructor itself must have picked the screen's
    // logical resolution.
    EXPECT_EQ(box.pixelsPerInch(), box.logicalDpiX());
    EXPECT_EQ(box.size(), QSize(scaledFigure(368, box.logicalDpiX()), scaledFigure(296, box.logicalDpiX())));
}

TEST(AboutBox, CaptionsAndTexts)
{
    TAboutBox box;
    EXPECT_EQ(box.objectName(), QStringLiteral("AboutBox"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("ProductName"))->text(), QStringLiteral("Korvelo for Windows 95/NT"));
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("Version"))->text(), QStringLiteral("Version 1.1"));
    auto* ok = box.findChild<QPushButton*>(QStringLiteral("OKButton"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(ok->isDefault());
}

TEST(AboutBox, FontsAreTheNamedFamiliesWhereInstalledElseSansSerif)
{
    TAboutBox box;
    const QStringList installed = QFontDatabase::families();
    // The named family, else the first installed metric-compatible one,
    // else a plain sans-serif.
    const QStringList arial = {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")};
    struct Row { const char* control; QFont font; QStringList families; };
    // The box prefers MS Sans Serif and then falls back on the same list as the two labels.
    const QStringList sans = QStringList{QStringLiteral("MS Sans Serif")} + arial;
    for (const Row& row : {Row{"AboutBox", box.font(), sans},
                           Row{"ProductName", box.findChild<QLabel*>(QStringLiteral("ProductName"))->font(), arial},
                           Row{"Version", box.findChild<QLabel*>(QStringLiteral("Version"))->font(), arial}}) {
        QString expected;
        // The isEmpty test keeps the first match, so list order is preference order: with
        // Liberation Sans and Arimo installed but not Arial, Liberation Sans is expected.
        for (const QString& family : row.families)
            if (expected.isEmpty() && installed.contains(family, Qt::CaseInsensitive))
                expected = family;
        if (!expected.isEmpty()) {
            EXPECT_EQ(row.font.family(), expected) << row.control;
        } else {
            // With none of the listed families installed the substitute depends on the machine, so
            // the test can only demand that no missing family is reported and that the sans-serif
            // hint is set.
            EXPECT_FALSE(row.families.contains(row.font.family())) << row.control;
            EXPECT_EQ(row.font.styleHint(), QFont::SansSerif) << row.control;
        }
    }
}

TEST(AboutBox, DialogFrameWithACloseBoxOnly)
{
    TAboutBox box;
    const Qt::WindowFlags flags = box.windowFlags();
    // The window type shares one value with the hint flags, so it is masked out before the
    // comparison; the hints are then tested one by one.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
}

TEST(AboutBox, ShowsItselfModelessAndCentredOnCreation)
{
    TAboutBox box;
    EXPECT_TRUE(box.isVisible());
    EXPECT_FALSE(box.isModal());
    EXPECT_EQ(box.windowModality(), Qt::NonModal);
    QScreen* screen = box.screen();
    ASSERT_NE(screen, nullptr);
    // The available area leaves out space reserved by the desktop, such as a taskbar, so centring
    // is measured against that and not the full screen.
    const QRect area = screen->availableGeometry();
    const QRect placed = box.frameGeometry();
    // The whole window, frame included: equal margins left and right, top
    // and bottom, to a pixel.
    EXPECT_LE(std::abs((placed.left() - area.left()) - (area.right() - placed.right())), 1);
    // The slack of one covers an odd remainder: 631 spare pixels can only split into 315 and 316.
    EXPECT_LE(std::abs((placed.top() - area.top()) - (area.bottom() - placed.bottom())), 1);
}

TEST(AboutBox, PictureIsTransparentWhereTheHeadstockHasItsKeyColour)
{
    TAboutBox box;
    const QImage shown = box.findChild<QLabel*>(QStringLiteral("ProgramIcon"))->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    // The bottom left corner passes with partial transparency too, while the centre pixel must be
    // fully opaque.
    EXPECT_LT(qAlpha(shown.pixel(0, shown.height() - 1)), 255);
    EXPECT_EQ(qAlpha(shown.pixel(shown.width() / 2, shown.height() / 2)), 255);
}

// The ways of dismissing a box; each hides that box and no other, and the
// box lives on.
struct DismissCase {
    const char* name;
    std::function<void(TAboutBox&)> act;
    bool accepted;  // the OK result
};

class AboutBoxDismiss : public ::testing::TestWithParam<DismissCase> {};

TEST_P(AboutBoxDismiss, HidesThatBoxOnly)
{
    std::unique_ptr<TAboutBox> boxes[3] = {std::make_unique<TAboutBox>(), std::make_unique<TAboutBox>(),
                                           std::make_unique<TAboutBox>()};
    // QPointer turns null when its object is destroyed, whereas the unique_ptr would keep a
    // dangling address. That is why this check comes before any use of the middle box.
    QPointer<TAboutBox> middle = boxes[1].get();
    GetParam().act(*boxes[1]);
    flushDeletes();

    ASSERT_FALSE(middle.isNull()) << "the box is hidden, not deleted";
    EXPECT_FALSE(boxes[1]->isVisible());
    EXPECT_TRUE(boxes[0]->isVisible());
    EXPECT_TRUE(boxes[2]->isVisible());
    // Hiding alone does not tell OK from the close box; the dialog result does, and it must be
    // Accepted for the OK routes and something else for closing.
    EXPECT_EQ(boxes[1]->result() == QDialog::Accepted, GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, AboutBoxDismiss,
    ::testing::Values(
        DismissCase{"OKButtonClick", [](TAboutBox& b) { b.OKButtonClick(); }, true},
        DismissCase{"ClickOnOK",
                    [](TAboutBox& b) {
                        // Goes through the button itself, so it also proves that the button is
                        // connected, which the direct OKButtonClick call cannot show.
                        QTest::mouseClick(b.findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
                    },
                    true},
        DismissCase{"Enter", [](TAboutBox& b) { QTest::keyClick(&b, Qt::Key_Enter); }, true},
        DismissCase{"Return", [](TAboutBox& b) { QTest::keyClick(&b, Qt::Key_Return); }, true},
        DismissCase{"CloseBox", [](TAboutBox& b) { b.close(); }, false}),
    [](const ::testing::TestParamInfo<DismissCase>& p) { return std::string(p.param.name); });

TEST(AboutBox, EscapeLeavesItOpen)
{
    // There is no Cancel button to press.
    TAboutBox box;
    // QDialog by default rejects on Escape and hides itself, so the box has to override that for
    // this to pass.
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_TRUE(box.isVisible());
}

TEST(AboutBox, HiddenBoxesNeverKeepTheProgramRunning)
{
    TAboutBox box;
    // Qt ignores windows without this attribute when it decides whether the last window has
    // closed.
    EXPECT_FALSE(box.testAttribute(Qt::WA_QuitOnClose));
    // Deleting on close would also clash with the owners here, which hold boxes on the stack or in
    // a unique_ptr.
    EXPECT_FALSE(box.testAttribute(Qt::WA_DeleteOnClose));
}

}  // namespace
