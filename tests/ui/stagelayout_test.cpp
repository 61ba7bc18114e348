// SPDX-License-Identifier: GPL-3.0-or-later
// The stage view's window on the offscreen platform with the scripted
// input, fed tones of known pitch: the reading keeps the window at every
// size from 400 x 300 while the controls fold away, Large text enlarges
// the controls alone, the window opens within the screen, the strings'
// number keys work whichever control has the focus, and the German texts
// write numbers and note names as the locale does.

#include "devices/wavetunerdevices.h"
#include "platform/mm/mixerapi.h"
#include "platform/mm/waveapi.h"
#include "ui/stage/meterwidgets.h"
#include "ui/stage/stagewindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace korvelo::test {
namespace {

const QTemporaryDir& settingsFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// A sine at the reading's rate, as the input would deliver it.
std::vector<std::int16_t> sine(double hz, double seconds)
{
    const double rate = stage::ReadingRate;
    std::vector<std::int16_t> s(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(12000.0 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return s;
}

class StageWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settingsFolder().isValid());
        qputenv("XDG_CONFIG_HOME", settingsFolder().path().toLocal8Bit());
        QCoreApplication::setOrganizationName(QStringLiteral("korvelo-test-stagelayout"));
        QSettings().clear();
        ASSERT_EQ(waveSelectBackend({"fake", "", ""}), MMSYSERR_NOERROR);
        ASSERT_EQ(mixerSelectBackend("fake", ""), MMSYSERR_NOERROR);
    }
    void TearDown() override
    {
        m_window.reset();
        QSettings().clear();
    }

    void open(StageOverrides o = {})
    {
        m_window = std::make_unique<StageWindow>(m_devices, o);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    template <typename T = QWidget>
    T* child(const char* name) const
    {
        return m_window->findChild<T*>(QString::fromLatin1(name));
    }
    // The meter's texts, as its scene lays them out and it paints them.
    const stage::SceneText& sceneText(const char* name) const
    {
        const stage::Scene& s = child<StageMeter>("meter")->scene();
        const std::string n = name;
        return n == "note" ? s.note : n == "cents" ? s.cents : s.hz;
    }
    QString text(const char* label) const { return QString::fromStdString(sceneText(label).text); }
    // Where a part of the meter's scene lies in the window.
    QRect placeOf(const stage::RectF& r) const
    {
        const QPoint at = child("meter")->mapTo(m_window.get(), QPoint(0, 0));
        // Edges rounded alike, so parts that touch do not overlap.
        const int left = static_cast<int>(std::lround(r.x)), top = static_cast<int>(std::lround(r.y));
        return {left + at.x(), top + at.y(), static_cast<int>(std::lround(r.right())) - left,
                static_cast<int>(std::lround(r.bottom())) - top};
    }
    // The font the meter paints a text in.
    static QFont fontOf(const stage::SceneText& t)
    {
        QFont f = QApplication::font();
        f.setPixelSize(std::max(1, static_cast<int>(std::floor(t.pixelSize))));
        f.setBold(t.weight == stage::Weight::Bold);
        return f;
    }
    // Plays a tone into the view long enough for its text to show it.
    void play(double hz)
    {
        const auto samples = sine(hz, 1.5);
        m_window->takeSamples(samples.data(), samples.size());
    }
    // Where a child lies in the window.
    QRect placeOf(const QWidget* w) const { return {w->mapTo(m_window.get(), QPoint(0, 0)), w->size()}; }

    WaveTunerDevices m_devices;
    std::unique_ptr<StageWindow> m_window;
};

TEST_F(StageWindowTest, TheReadingKeepsTheWindowAtEverySize)
{
    struct Row {
        QSize size;
        bool large;
        bool folded;  // whether the controls must be folded away at this size
    };
    const std::vector<Row> rows = {
        {{400, 300}, false, true},  {{400, 300}, true, true},   {{520, 380}, false, true},
        {{640, 480}, true, true},   {{1000, 700}, false, false}, {{1000, 700}, true, false},
        {{1900, 1000}, false, false}, {{1900, 1000}, true, false},
    };
    StageOverrides o;
    o.mode = stage::Mode::Tuning;
    o.instrument = "guitar";
    o.tuning = "Normal";
    for (const Row& r : rows) {
        SCOPED_TRACE(QStringLiteral("%1x%2%3").arg(r.size.width()).arg(r.size.height())
                         .arg(r.large ? " large" : "").toStdString());
        QSettings().setValue(QStringLiteral("stage/largeText"), r.large);
        open(o);
        // A fixed string and a note far from it: the longest reading text.
        QTest::keyClick(m_window.get(), Qt::Key_2);
        m_window->resize(r.size);
        QCoreApplication::processEvents();
        play(82.41);  // E2 against A2
        QCoreApplication::processEvents();
        EXPECT_EQ(m_window->size(), r.size) << "the window takes the size asked for";
        EXPECT_EQ(m_window->controlsFolded(), r.folded);
        EXPECT_EQ(child("controlsButton")->isVisible(), r.folded);
        EXPECT_EQ(child("mode")->isVisible(), !r.folded);

        ASSERT_EQ(text("note"), "E2");
        ASSERT_EQ(text("cents"), "5 semitones below A2");
        const QRect inside = m_window->rect();
        EXPECT_TRUE(child("meter")->isVisible());
        EXPECT_TRUE(inside.contains(placeOf(child("meter")))) << "the meter leaves the window";
        for (const char* name : {"note", "cents", "hz"}) {
            EXPECT_TRUE(sceneText(name).visible) << name;
            EXPECT_TRUE(inside.contains(placeOf(sceneText(name).box))) << name << " leaves the window";
        }
        // The reading (the note's row and the bar) keeps most of the height;
        // nothing shown is cut off.
        const stage::Scene& scene = child<StageMeter>("meter")->scene();
        EXPECT_GE(scene.note.box.height + scene.bar.rect.height, r.size.height() * 2 / 5)
            << "readout " << scene.note.box.height << ", bar " << scene.bar.rect.height << ", strobe "
            << scene.strobe.band.rect.height << ", meter " << child("meter")->height() << ", strings "
            << child("strings")->height() << ", status " << child("status")->height();
        for (const char* name : {"note", "cents", "hz"}) {
            const stage::SceneText& t = sceneText(name);
            const QFontMetrics metrics(fontOf(t));
            EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(t.text)), t.box.width) << name << " is clipped";
            EXPECT_LE(metrics.height(), t.box.height) << name << " is clipped";
        }
        for (QWidget* w : m_window->findChildren<QWidget*>()) {
            if (w->isVisibleTo(m_window.get()) && !w->isWindow() && w->parentWidget() == m_window.get()) {
                EXPECT_TRUE(inside.contains(placeOf(w))) << w->objectName().toStdString() << " leaves the window";
            }
        }
        m_window.reset();
    }
}

TEST_F(StageWindowTest, FoldedControlsAreOnePressAway)
{
    open();
    m_window->resize(400, 300);
    QCoreApplication::processEvents();
    ASSERT_TRUE(m_window->controlsFolded());
    child<QToolButton>("controlsButton")->click();
    QWidget* popup = child("controlsPopup");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(child("mode")->isVisible()) << "the controls show in the pop-up";
    EXPECT_TRUE(popup->isAncestorOf(child("mode")));
    popup->hide();
    EXPECT_FALSE(child("mode")->isVisible()) << "folded again when the pop-up closes";
    EXPECT_TRUE(m_window->isAncestorOf(child("mode")));
    m_window->resize(1000, 700);
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_window->controlsFolded());
    EXPECT_TRUE(child("mode")->isVisible());
}

TEST_F(StageWindowTest, LargeTextEnlargesTheControlsAloneAndUncheckingRestores)
{
    open();
    m_window->resize(1000, 700);
    QCoreApplication::processEvents();
    const QSize size = m_window->size();
    const QFont meter = child("meter")->font();
    const qreal control = child("mode")->font().pointSizeF();
    auto* large = child<QCheckBox>("largeText");
    for (const bool on : {true, false, true, false}) {
        SCOPED_TRACE(on);
        large->setChecked(on);
        QCoreApplication::processEvents();
        EXPECT_EQ(m_window->size(), size) << "the window keeps its size";
        EXPECT_EQ(child("meter")->font(), meter) << "the meter's scale keeps its text";
        if (on)
            EXPECT_GT(child("mode")->font().pointSizeF(), control * 1.4);
        else
            EXPECT_EQ(child("mode")->font().pointSizeF(), control);
    }
    EXPECT_EQ(m_window->minimumSize(), QSize(400, 300));
}

TEST_F(StageWindowTest, TheWindowOpensWithinTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // A window kept larger than the screen and partly beyond it (kept on a
    // larger screen, or at another scale factor).
    QWidget elsewhere;
    elsewhere.resize(area.width() * 2, area.height() * 2);
    elsewhere.move(area.width() / 2, area.height() / 2);
    const QByteArray far = elsewhere.saveGeometry();
    for (const QByteArray& kept : {QByteArray(), far}) {
        SCOPED_TRACE(kept.isEmpty() ? "nothing kept" : "kept beyond the screen");
        QSettings().setValue(QStringLiteral("stage/geometry"), kept);
        open();
        EXPECT_TRUE(area.contains(m_window->frameGeometry()))
            << m_window->frameGeometry().x() << "," << m_window->frameGeometry().y() << " "
            << m_window->frameGeometry().width() << "x" << m_window->frameGeometry().height();
        m_window.reset();
    }
}

TEST_F(StageWindowTest, NumberKeysWorkWhicheverControlHasTheFocus)
{
    StageOverrides o;
    o.mode = stage::Mode::Tuning;
    o.instrument = "guitar";
    o.tuning = "Normal";
    open(o);
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "meter") << "where the number keys work from the start";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_3);
    EXPECT_EQ(m_window->model().settings().fixedString, 2) << "the first key, with no click before it";

    for (const char* name : {"mode", "instrument", "tuning", "noteNames", "input", "mute", "largeText", "help",
                             "meter", "autoString", "string1", "string6"}) {
        SCOPED_TRACE(name);
        QWidget* w = child(name);
        ASSERT_NE(w, nullptr);
        w->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), w);
        QTest::keyClick(w, Qt::Key_5);
        EXPECT_EQ(m_window->model().settings().fixedString, 4);
        EXPECT_TRUE(child<QAbstractButton>("string5")->isChecked());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_0);
        EXPECT_FALSE(m_window->model().settings().fixedString);
        EXPECT_TRUE(child<QAbstractButton>("autoString")->isChecked());
    }
    // Typing a number into the reference is typing, not choosing a string.
    auto* reference = child<QDoubleSpinBox>("reference");
    reference->setFocus();
    reference->selectAll();
    QTest::keyClicks(reference, QStringLiteral("442"));
    EXPECT_FALSE(m_window->model().settings().fixedString);
    EXPECT_TRUE(reference->text().startsWith(QStringLiteral("442"))) << reference->text().toStdString();
}

// Answers the help box that opens while it lives, keeping what it said.
class HelpReader {
public:
    HelpReader()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                format = box->textFormat();
                box->accept();
            }
        });
        m_timer.start();
    }
    QString text;
    Qt::TextFormat format = Qt::AutoText;

private:
    QTimer m_timer;
};

TEST_F(StageWindowTest, HelpKeysStandInAColumnOfTheirOwn)
{
    open();
    HelpReader reader;
    child<QAbstractButton>("help")->click();
    ASSERT_FALSE(reader.text.isEmpty()) << "no help was shown";
    // Tabs after keys of different widths do not line up; table cells do.
    EXPECT_EQ(reader.format, Qt::RichText);
    EXPECT_FALSE(reader.text.contains(QLatin1Char('\t')));
    for (const char* key : {"F1", "1 to 9", "Ctrl+M", "Ctrl+Q"})
        EXPECT_TRUE(reader.text.contains(QStringLiteral("<td style=\"padding-right:16px\"><b>%1</b></td>")
                                             .arg(QLatin1String(key))))
            << key;
}

// Under a German locale, with the view's German translation.
class StageGermanTest : public StageWindowTest {
protected:
    void SetUp() override
    {
        StageWindowTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        ASSERT_TRUE(m_translator.load(QLocale(), QStringLiteral("korvelo"), QStringLiteral("_"),
                                      QStringLiteral(":/i18n")));
        QCoreApplication::installTranslator(&m_translator);
    }
    void TearDown() override
    {
        StageWindowTest::TearDown();
        QCoreApplication::removeTranslator(&m_translator);
        QLocale::setDefault(QLocale::c());
    }
    QTranslator m_translator;
};

TEST_F(StageGermanTest, NumbersAndNoteNamesAsTheLocaleWritesThem)
{
    struct Row {
        double hz;
        stage::Mode mode;
        QString note;
        QString cents;
        QString hzText;
    };
    // 81.46 Hz is 20.0 c below E2 (82.407 Hz); 246.94 Hz is B3, which
    // German players call H3; 116.54 Hz is A#2, their B2.
    const std::vector<Row> rows = {
        {81.46, stage::Mode::Chromatic, "E2", "-20,0 ct", "81,46 Hz"},
        {246.94, stage::Mode::Chromatic, "H3", "0,0 ct", "246,94 Hz"},
        {116.54, stage::Mode::Chromatic, "B2", "0,0 ct", "116,54 Hz"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.hzText.toStdString());
        StageOverrides o;
        o.mode = r.mode;
        open(o);
        play(r.hz);
        EXPECT_EQ(text("note"), r.note);
        EXPECT_EQ(text("cents"), r.cents);
        EXPECT_EQ(text("hz"), r.hzText);
        EXPECT_TRUE(child<QWidget>("meter")->accessibleDescription().contains(r.hzText.chopped(3)))
            << child<QWidget>("meter")->accessibleDescription().toStdString();
        m_window.reset();
    }
}

TEST_F(StageGermanTest, NoteNamesAreAChoiceKept)
{
    StageOverrides o;
    o.mode = stage::Mode::Chromatic;
    open(o);
    auto* names = child<QComboBox>("noteNames");
    EXPECT_EQ(names->currentText(), "C D E F G A H") << "H where the language is German, until chosen";
    names->setCurrentIndex(names->findText(QStringLiteral("C D E F G A B")));
    emit names->activated(names->currentIndex());
    play(246.94);
    EXPECT_EQ(text("note"), "B3");
    m_window.reset();
    EXPECT_EQ(QSettings().value(QStringLiteral("stage/noteNames")).toString(), "B");
    open(o);
    EXPECT_EQ(child<QComboBox>("noteNames")->currentText(), "C D E F G A B") << "kept over a restart";
}

TEST_F(StageGermanTest, TheModeAndTheTuningHaveWordsOfTheirOwn)
{
    open();
    auto* mode = child<QComboBox>("mode");
    const QString tuningMode = mode->itemText(mode->findData(QStringLiteral("tuning")));
    // The tuning chooser's label, without its mnemonic and colon.
    QString tuningLabel;
    for (QLabel* l : m_window->findChildren<QLabel*>())
        if (l->buddy() == child("tuning"))
            tuningLabel = l->text().remove(QLatin1Char('&')).remove(QLatin1Char(':'));
    ASSERT_FALSE(tuningLabel.isEmpty());
    EXPECT_NE(tuningMode, tuningLabel);
    EXPECT_FALSE(tuningMode.contains(tuningLabel)) << tuningMode.toStdString();

    // The catalogue's instruments and tunings in German, chosen by their
    // own names all the same.
    auto* instrument = child<QComboBox>("instrument");
    EXPECT_EQ(instrument->itemText(instrument->findData(QStringLiteral("bass4"))), "Bass, 4 Saiten");
    auto* tuning = child<QComboBox>("tuning");
    const int down = tuning->findData(QStringLiteral("All down by one half note"));
    ASSERT_GE(down, 0);
    EXPECT_EQ(tuning->itemText(down), "Alle einen Halbton tiefer");
    tuning->setCurrentIndex(down);
    emit tuning->activated(down);
    EXPECT_EQ(QSettings().value(QStringLiteral("stage/tuning")).toString(), "All down by one half note");
}

} // namespace
} // namespace korvelo::test
