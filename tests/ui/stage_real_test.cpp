// SPDX-License-Identifier: GPL-3.0-or-later
// The stage view on the real sound server and display: a tone of known
// pitch read into the view's labels and its accessible reading, the
// reference moving it, settings kept over a restart, the speakers' switch
// left alone unless asked for, the layout at 1000 x 700 and the German texts.
// The tone comes from scripts/with-tone.sh around the run
// (KORVELO_STAGE_TONE names its pitch).

#include "devices/wavetunerdevices.h"
#include "platform/mm/mixerapi.h"
#include "platform/mm/waveapi.h"
#include "tests/support/process.h"
#include "tests/support/realparts.h"
#include "ui/stage/meterwidgets.h"
#include "ui/stage/stagewindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QApplication>
#include <QImage>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include <chrono>
#include <memory>
#include <set>

namespace korvelo::test {
namespace {

// The error output is folded into the result, so a command that prints nothing when it works, such
// as set-sink-mute, is checked by comparing with "": a failure's message makes the comparison fail
// and shows up in the test's output.
std::string pactl(const std::string& args) { return commandOutput("pactl " + args + " 2>&1"); }

class StageReal : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVELO_NEEDS_REAL_AUDIO();
        ASSERT_TRUE(m_config.isValid());
        // Settings of this test alone.
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        // A default QSettings finds its file by the organization's name, so the name has to be set
        // before the clear below. The clear starts each test from the defaults even where an
        // earlier test in the same process has left values.
        QCoreApplication::setOrganizationName(QStringLiteral("korvelo-test"));
        QSettings().clear();
        m_sink = envOr("KORVELO_TEST_MUTED_SINK", "");
        ASSERT_FALSE(m_sink.empty()) << "no KORVELO_TEST_MUTED_SINK in the sound server's environment";
        ASSERT_EQ(waveSelectBackend({"alsa", "", ""}), MMSYSERR_NOERROR);
        ASSERT_EQ(mixerSelectBackend("alsa", ""), MMSYSERR_NOERROR);
    }
    // Runs as well when SetUp stopped early, by a skip or a failed ASSERT. The sink's name may
    // then still be empty, and there is no switch to put back.
    void TearDown() override
    {
        // The window goes before the unmute. Its end gives the speakers' switch back as it was
        // kept, which may be muted, so the unmute must come last to leave the sink audible for the
        // next test.
        m_window.reset();
        if (!m_sink.empty())
            pactl("set-sink-mute " + m_sink + " 0");
    }

    // Opens the view as a program start would. make_unique builds the new window before the
    // assignment drops an old one, so a test that plays a restart resets m_window first; otherwise
    // two windows would live side by side for a moment. It returns void because ASSERT_TRUE needs
    // that.
    void open(StageOverrides o = {})
    {
        m_window = std::make_unique<StageWindow>(m_devices, o);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    template <typename T>
    T* child(const char* name) const
    {
        // Null when the window has no child of that type and name. OwnTuningsAreKept relies on
        // this to show that a fifth string's button does not exist.
        return m_window->findChild<T*>(QString::fromLatin1(name));
    }
    // The meter's parts, as its scene lays them out and it paints them.
    const stage::Scene& scene() const { return child<StageMeter>("meter")->scene(); }
    const stage::SceneText& sceneText(const std::string& name) const
    {
        // A name other than "note" and "cents" falls through to the frequency's text, so a
        // misspelt one is not noticed here.
        return name == "note" ? scene().note : name == "cents" ? scene().cents : scene().hz;
    }
    QString text(const char* label) const { return QString::fromStdString(sceneText(label).text); }
    QRect placeOf(const stage::RectF& r) const
    {
        const QPoint at = child<QWidget>("meter")->mapTo(m_window.get(), QPoint(0, 0));
        // Edges rounded alike, so parts that touch do not overlap.
        const int left = static_cast<int>(std::lround(r.x)), top = static_cast<int>(std::lround(r.y));
        // The width is the difference of the rounded edges, not the rounded width. A part from 0.6
        // to 11.2 gives left 1 and width 10, ending where a neighbour at 11.2 begins; its own
        // width of 10.6 would round to 11 and overlap that neighbour by a pixel.
        return {left + at.x(), top + at.y(), static_cast<int>(std::lround(r.right())) - left,
                static_cast<int>(std::lround(r.bottom())) - top};
    }
    static QFont fontOf(const stage::SceneText& t)
    {
        QFont f = QApplication::font();
        // Rounded down, so 15.8 becomes 15, and held at 1 or more because Qt does not accept a
        // pixel size of 0.
        f.setPixelSize(std::max(1, static_cast<int>(std::floor(t.pixelSize))));
        f.setBold(t.weight == stage::Weight::Bold);
        return f;
    }
    // Until the view shows a live reading of `note`, for at most 10 s.
    bool waitForNote(const QString& note)
    {
        // qWaitFor handles events between its checks, so the window goes on taking in sound and
        // updating its text. A plain sleep would stop the very thing waited for.
        return QTest::qWaitFor([&] { return m_window->model().display().live && text("note") == note; }, 10000);
    }
    std::string muteOnServer() const { return pactl("get-sink-mute " + m_sink); }

    QTemporaryDir m_config;
    std::string m_sink;
    WaveTunerDevices m_devices;
    // Declared after m_devices, which it is built on, so that it is also destroyed before them.
    std::unique_ptr<StageWindow> m_window;
};

int tone()
{
    // Unset or not a number gives 0, which is never 110, so the tests that need the tone skip
    // themselves.
    return std::atoi(envOr("KORVELO_STAGE_TONE", "0").c_str());
}

TEST_F(StageReal, AToneGivesItsNoteAndCentsInTheText)
{
    if (tone() != 110)
        GTEST_SKIP() << "run under scripts/with-tone.sh 110 (KORVELO_STAGE_TONE=110)";
    struct Row {
        // In tenths of a hertz: 4420 is 442.0 Hz. Empty means no override, which leaves the 440 Hz
        // default, as SetUp has cleared the settings.
        std::optional<int> reference;
        stage::Mode mode;
        QString note;
        QString cents;       // as the label shows it
        QString words;       // as assistive technology gets it
    };
    // With A4 at 440 Hz, A2 is 440 / 4 = 110 Hz and the tone is in tune. At 442 Hz it is 110.5 Hz,
    // so the same tone is 7.85 cents flat: the label rounds to a tenth, -7.9, the words to a whole
    // cent, 8. Tuning mode also names the string, and A2 is the guitar's second counted from the
    // low E2.
    const std::vector<Row> rows = {
        {std::nullopt, stage::Mode::Chromatic, "A2", "0.0 c", "A2: in tune"},
        {4420, stage::Mode::Chromatic, "A2", "-7.9 c", "A2: 8 cents flat"},   // 110 Hz at 442: -7.85 c
        {4420, stage::Mode::Tuning, "A2", "-7.9 c", "String 2 (A2): 8 cents flat"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.words.toStdString());
        StageOverrides o;
        o.referenceTenths = r.reference;
        o.mode = r.mode;
        o.instrument = "guitar";
        o.tuning = "Normal";
        open(o);
        ASSERT_TRUE(waitForNote(r.note)) << "the note shows " << text("note").toStdString();
        // A pure tone from a sound server: a tenth of a cent either way.
        ASSERT_TRUE(QTest::qWaitFor([&] { return text("cents") == r.cents; }, 3000))
            << "the cents show " << text("cents").toStdString();
        // Only the start is compared, which leaves the second decimal and the unit open: 110.04
        // passes, 110.1 does not.
        EXPECT_TRUE(text("hz").startsWith(QStringLiteral("110.0"))) << text("hz").toStdString();
        EXPECT_EQ(m_window->readingWords(), r.words);
        EXPECT_EQ(child<QWidget>("meter")->accessibleName(), r.words);
        // scripts/take-screenshot.sh keeps the first row's picture for the
        // README and the metainfo.
        if (const std::string shot = envOr("KORVELO_STAGE_SCREENSHOT", ""); !shot.empty() && !r.reference) {
            EXPECT_TRUE(m_window->grab().save(QString::fromStdString(shot)));
        }
        m_window.reset();
    }
}

TEST_F(StageReal, TheInputIsChosenByItsNameAndSwitchedWhileListening)
{
    if (tone() != 110)
        GTEST_SKIP() << "run under scripts/with-tone.sh 110 (KORVELO_STAGE_TONE=110)";
    const std::string played = envOr("KORVELO_TEST_PLAY_SINK", "");
    ASSERT_FALSE(played.empty());
    StageOverrides o;
    o.mode = stage::Mode::Chromatic;
    open(o);
    auto* input = child<QComboBox>("input");
    ASSERT_GE(input->count(), 2) << "the sound server's sources are not listed";
    // The first entry is the server's default source, whatever else is plugged in, so the search
    // for the monitor below goes by its data and not by a fixed place in the list.
    EXPECT_EQ(input->itemData(0).toString(), "default");
    // The server's descriptions, not the plug-in's names.
    const int index = input->findData(QString::fromStdString("pulse:" + played + ".monitor"));
    ASSERT_GE(index, 0);
    const QString shown = input->itemText(index);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Monitor of "))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("pulse:")));
    ASSERT_TRUE(waitForNote(QStringLiteral("A2")));

    // Switched without a restart: the stream goes on from the chosen source.
    input->setCurrentIndex(index);
    // QComboBox sends activated only for a choice made by the user, not for setCurrentIndex. The
    // test sends it itself to stand for that choice, here and for the other choosers.
    emit input->activated(index);
    // A note still on display from the old source would prove nothing. The model's time has to
    // move on by more than a second, within 5 s, before the switch counts as working.
    const double switched = m_window->model().now();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->model().now() > switched + 1.0; }, 5000))
        << "not listening after the switch: " << child<QLabel>("status")->text().toStdString();
    EXPECT_EQ(child<QLabel>("status")->text(), "Listening...");
    EXPECT_TRUE(waitForNote(QStringLiteral("A2")));
    m_window->close();
    m_window.reset();
    // Looked up once the window is gone, so that whatever it writes while closing or being
    // destroyed is in the settings by then.
    EXPECT_EQ(QSettings().value(QStringLiteral("stage/input")).toString(),
              QString::fromStdString("pulse:" + played + ".monitor"));
}

TEST_F(StageReal, OwnTuningsAreKept)
{
    {
        QSettings s;
        s.beginWriteArray(QStringLiteral("stage/ownTunings"), 3);
        // The spoilt entry, H2 being no note name here, stands between two good ones. The chooser
        // must therefore skip it and read on: three kept entries give two items, and the last is
        // still found by name.
        const std::vector<std::pair<QString, QString>> kept = {
            {"Open G", "D2 G2 D3 G3 B3 D4"}, {"Spoilt", "D2 H2"}, {"Bass in fifths", "C1 G1 D2 A2"}};
        for (int i = 0; i < 3; ++i) {
            s.setArrayIndex(i);
            s.setValue(QStringLiteral("name"), kept[static_cast<std::size_t>(i)].first);
            s.setValue(QStringLiteral("notes"), kept[static_cast<std::size_t>(i)].second);
        }
        s.endArray();
    }
    StageOverrides o;
    o.instrument = "own";
    o.tuning = "Bass in fifths";
    open(o);
    auto* tuning = child<QComboBox>("tuning");
    ASSERT_EQ(tuning->count(), 2) << "the spoilt one is left out, the others kept";
    EXPECT_EQ(tuning->itemText(0), "Open G");
    EXPECT_EQ(tuning->currentText(), "Bass in fifths");
    EXPECT_EQ(notesText(m_window->model().settings().tuning), "C1 G1 D2 A2");
    // Four notes in the tuning make four string buttons and no fifth.
    EXPECT_TRUE(child<QPushButton>("string4")->isVisible());
    EXPECT_EQ(child<QPushButton>("string5"), nullptr);
}

// Answers the modal dialogs that open while it lives, in turn: a text for
// an input dialog, Yes (or OK) for a message box, whose text it keeps.
class DialogAnswers {
public:
    explicit DialogAnswers(std::vector<QString> texts) : m_texts(std::move(texts))
    {
        // A modal dialog runs its own event loop, and the click that opened it does not return
        // until it closes. Only something driven by that loop can answer, hence a timer, and hence
        // an object of this class must exist before the click.
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }
    std::vector<QString> messages;

private:
    void answer()
    {
        // Null while no dialog is open; both casts then give null and the tick does nothing.
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* input = qobject_cast<QInputDialog*>(modal)) {
            // Once the texts are used up, an input dialog gets an empty one and is accepted all
            // the same, so a test is not left hanging on it.
            input->setTextValue(m_next < m_texts.size() ? m_texts[m_next++] : QString());
            input->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // The text is read before the click, which closes the box. The box has to offer Yes or
            // OK, as one of them is pressed without a further check.
            messages.push_back(box->text());
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            (yes ? yes : box->button(QMessageBox::Ok))->click();
        }
    }
    std::vector<QString> m_texts;
    std::size_t m_next = 0;
    // Being a member, the timer ends with the object, and the lambda that holds its address is not
    // called after that.
    QTimer m_timer;
};

TEST_F(StageReal, OwnTuningsAreMadeEditedAndDeletedInTheView)
{
    StageOverrides o;
    o.instrument = "own";
    open(o);
    auto* tuning = child<QComboBox>("tuning");
    EXPECT_EQ(tuning->count(), 0);
    EXPECT_FALSE(child<QPushButton>("deleteTuning")->isVisible()) << "nothing to delete";
    {
        // The order of the texts is the order of the questions: the name first, then the notes.
        // When mouseClick returns both dialogs are closed, so the checks can follow without
        // waiting.
        DialogAnswers answers({"Open D", "D2 A2 D3 F#3 A3 D4"});
        QTest::mouseClick(child<QPushButton>("newTuning"), Qt::LeftButton);
        EXPECT_TRUE(answers.messages.empty());
    }
    ASSERT_EQ(tuning->count(), 1);
    EXPECT_EQ(tuning->currentText(), "Open D");
    EXPECT_EQ(notesText(m_window->model().settings().tuning), "D2 A2 D3 F#3 A3 D4");
    {
        // A wrong note: said, and nothing kept.
        DialogAnswers answers({"Mine", "E2 H2"});
        QTest::mouseClick(child<QPushButton>("newTuning"), Qt::LeftButton);
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_TRUE(answers.messages[0].contains(QStringLiteral("'H2' is not a note"))) << answers.messages[0].toStdString();
    }
    EXPECT_EQ(tuning->count(), 1);
    {
        // The same name edits it.
        DialogAnswers answers({"Open D", "D2 A2 D3 F#3 A3 D3"});
        QTest::mouseClick(child<QPushButton>("newTuning"), Qt::LeftButton);
    }
    ASSERT_EQ(tuning->count(), 1);
    EXPECT_EQ(notesText(m_window->model().settings().tuning), "D2 A2 D3 F#3 A3 D3");
    m_window.reset();

    open(o);
    tuning = child<QComboBox>("tuning");
    ASSERT_EQ(tuning->count(), 1) << "kept over a restart";
    EXPECT_TRUE(child<QPushButton>("deleteTuning")->isVisible());
    {
        // No texts are needed: deleting opens a message box alone, which is answered with Yes or
        // OK.
        DialogAnswers answers({});
        QTest::mouseClick(child<QPushButton>("deleteTuning"), Qt::LeftButton);
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_TRUE(answers.messages[0].contains(QStringLiteral("Open D")));
    }
    EXPECT_EQ(tuning->count(), 0);
    EXPECT_TRUE(m_window->model().settings().tuning.notes.empty());
}

TEST_F(StageReal, SettingsSurviveARestart)
{
    open();
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("reference")->value(), 440.0) << "the default";
    // Unlike the choosers, a spin box reports a value set from code through its valueChanged
    // signal, so nothing has to be sent by hand.
    child<QDoubleSpinBox>("reference")->setValue(442.5);
    auto* instrument = child<QComboBox>("instrument");
    instrument->setCurrentIndex(instrument->findData(QStringLiteral("bass5")));
    emit instrument->activated(instrument->currentIndex());
    auto* mode = child<QComboBox>("mode");
    mode->setCurrentIndex(mode->findData(QStringLiteral("chromatic")));
    emit mode->activated(mode->currentIndex());
    QTest::mouseClick(child<QPushButton>("string1"), Qt::LeftButton);
    m_window->resize(900, 640);  // within the test display, where the window must stay
    m_window->close();
    m_window.reset();

    open();
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("reference")->value(), 442.5);
    EXPECT_EQ(child<QComboBox>("instrument")->currentData().toString(), "bass5");
    EXPECT_EQ(child<QComboBox>("mode")->currentData().toString(), "chromatic");
    EXPECT_TRUE(child<QPushButton>("string1")->isChecked());
    // Strings count from 0 in the settings and from 1 on the buttons. A kept 0 is the first
    // string, not the absence of a choice, which is an empty optional.
    EXPECT_EQ(m_window->model().settings().fixedString, 0);
    EXPECT_EQ(m_window->size(), QSize(900, 640));
    EXPECT_EQ(notesText(m_window->model().settings().tuning), "B0 E1 A1 D2 G2");

    // The command line sets for one run only.
    m_window.reset();
    StageOverrides o;
    // 415.0 Hz. The window is closed with this value showing, and the next start must still find
    // 442.5: an override must not be written back to the settings.
    o.referenceTenths = 4150;
    open(o);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("reference")->value(), 415.0);
    m_window->close();
    m_window.reset();
    open();
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("reference")->value(), 442.5);
}

TEST_F(StageReal, TheSpeakersAreLeftAloneUnlessAskedFor)
{
    // Both states are tried because a view that always unmuted would pass with the sink unmuted,
    // and one that always muted would pass with it muted.
    for (const char* before : {"0", "1"}) {
        SCOPED_TRACE(before);
        ASSERT_EQ(pactl("set-sink-mute " + m_sink + " " + before), "");
        const std::string was = muteOnServer();
        open();
        EXPECT_FALSE(child<QCheckBox>("mute")->isChecked());
        // Half a second of listening gives a mute made at the start of the stream time to show
        // before the server is asked.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->model().now() > 0.5; }, 5000)) << "not listening";
        EXPECT_EQ(muteOnServer(), was);
        m_window.reset();
        EXPECT_EQ(muteOnServer(), was);
    }
    // Asked for: muted while the view listens, given back at the end, and
    // the switch is kept.
    ASSERT_EQ(pactl("set-sink-mute " + m_sink + " 0"), "");
    open();
    // The server is asked right after each turn of the box, with no events handled in between, so
    // the switch has to be thrown within setChecked itself.
    child<QCheckBox>("mute")->setChecked(true);
    EXPECT_EQ(muteOnServer(), "Mute: yes");
    child<QCheckBox>("mute")->setChecked(false);
    EXPECT_EQ(muteOnServer(), "Mute: no");
    child<QCheckBox>("mute")->setChecked(true);
    m_window->close();
    m_window.reset();
    EXPECT_EQ(muteOnServer(), "Mute: no");
    open();
    EXPECT_TRUE(child<QCheckBox>("mute")->isChecked());
    // The kept box acts from the start, without a click. The reset below, with no close before it,
    // must give the switch back too.
    EXPECT_EQ(muteOnServer(), "Mute: yes");
    m_window.reset();
    EXPECT_EQ(muteOnServer(), "Mute: no");
}

// Each turn-on keeps the switch as it is then, through the real keeper:
// a mute by hand while the box is off is what the next turn-off and the
// end give back.
TEST_F(StageReal, TheBoxGivesTheSwitchBackAsItWasAtItsLastTurnOn)
{
    ASSERT_EQ(pactl("set-sink-mute " + m_sink + " 0"), "");
    open();
    auto* box = child<QCheckBox>("mute");
    struct Step {
        const char* what;
        std::string pactlMute;  // "" for a turn of the box
        bool boxOn;
        const char* after;
    };
    // The second step ends unmuted, since the box was turned on over an unmuted sink. The fourth
    // turns it on over a muted one, so the fifth ends muted. The last turn-on follows an unmute by
    // hand, which is why quitting must leave the sink unmuted.
    const std::vector<Step> steps = {
        {"box on", "", true, "Mute: yes"},
        {"box off", "", false, "Mute: no"},
        {"muted by hand", "1", false, "Mute: yes"},
        {"box on", "", true, "Mute: yes"},
        {"box off: as the user left it", "", false, "Mute: yes"},
        {"unmuted by hand", "0", false, "Mute: no"},
        {"box on", "", true, "Mute: yes"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.pactlMute.empty())
            box->setChecked(s.boxOn);
        else
            ASSERT_EQ(pactl("set-sink-mute " + m_sink + " " + s.pactlMute), "");
        EXPECT_EQ(muteOnServer(), s.after);
    }
    // Quit with the box on: as at its last turn-on.
    m_window->close();
    m_window.reset();
    EXPECT_EQ(muteOnServer(), "Mute: no");
}

TEST_F(StageReal, TheLayoutHoldsAt1000x700)
{
    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "large text" : "normal text");
        QSettings().setValue(QStringLiteral("stage/largeText"), large);
        open();
        m_window->resize(1000, 700);
        // Lets the resize and the layout it sets off finish; positions read before that would be
        // those of the old size.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        const QRect inside = m_window->rect();
        // The controls, and the meter's parts where its scene puts them (the
        // bar, as "meter", is the meter's part between the reading and the strobe).
        std::vector<std::pair<std::string, QRect>> parts;
        for (const char* name : {"mode", "instrument", "tuning", "reference", "input", "level", "mute",
                                 "largeText", "help", "note", "cents", "hz", "meter", "strobe", "strings"}) {
            const std::string n = name;
            QRect r;
            if (n == "note" || n == "cents" || n == "hz") {
                const stage::SceneText& t = sceneText(n);
                EXPECT_TRUE(t.visible) << name;
                r = placeOf(t.box);
                EXPECT_LE(QFontMetrics(fontOf(t)).horizontalAdvance(QString::fromStdString(t.text)), t.box.width)
                    << name << " squeezed";
            } else if (n == "meter" || n == "strobe") {
                EXPECT_TRUE(child<QWidget>("meter")->isVisible()) << name;
                r = placeOf(n == "meter" ? scene().bar.rect : scene().strobe.band.rect);
                EXPECT_FALSE(r.isEmpty()) << name;
            } else {
                auto* w = child<QWidget>(name);
                ASSERT_NE(w, nullptr) << name;
                EXPECT_TRUE(w->isVisible()) << name;
                r = QRect(w->mapTo(m_window.get(), QPoint(0, 0)), w->size());
                EXPECT_GE(w->width(), w->minimumSizeHint().width()) << name << " squeezed";
            }
            EXPECT_TRUE(inside.contains(r)) << name << " leaves the window";
            // Each part is held against those before it, so each pair is compared once: 15 parts
            // make 105 pairs. Parts that merely touch share no pixel and do not count as
            // overlapping.
            for (const auto& [other, o] : parts)
                EXPECT_FALSE(r.intersects(o)) << name << " overlaps " << other;
            parts.emplace_back(n, r);
        }
        // The note's text fits its box.
        const stage::SceneText& note = scene().note;
        // Measured with a name that has a sharp, longer than one such as A2, so the result does
        // not hang on the note showing during the run.
        EXPECT_LE(QFontMetrics(fontOf(note)).horizontalAdvance(QStringLiteral("A#4")), note.box.width);
        EXPECT_LE(QFontMetrics(fontOf(note)).height(), note.box.height);
        m_window.reset();
    }
}

TEST_F(StageReal, EveryControlIsReachedByTheKeyboard)
{
    StageOverrides o;
    o.instrument = "guitar";
    o.tuning = "Normal";
    open(o);
    // Without an active window no widget has the keyboard focus: focusWidget() would be null and
    // the Tab loop would end at once.
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    child<QWidget>("mode")->setFocus();
    std::set<QString> reached;
    // The Tab order runs in a circle, so the loop needs a limit of its own; 60 presses leave ample
    // room to go round the controls listed below.
    for (int i = 0; i < 60 && QApplication::focusWidget(); ++i) {
        reached.insert(QApplication::focusWidget()->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (const char* name : {"mode", "instrument", "tuning", "reference", "input", "mute", "largeText", "help",
                             "meter", "autoString", "string1", "string6"})
        EXPECT_TRUE(reached.count(QString::fromLatin1(name))) << name << " is not reached by Tab";

    // A string's number fixes it, 0 lets the reading choose again.
    child<QWidget>("meter")->setFocus();
    QTest::keyClick(child<QWidget>("meter"), Qt::Key_2);
    EXPECT_EQ(m_window->model().settings().fixedString, 1);
    EXPECT_TRUE(child<QPushButton>("string2")->isChecked());
    QTest::keyClick(child<QWidget>("meter"), Qt::Key_0);
    // Tests that the optional is empty, not that it is 0: a fixed first string would hold 0 and
    // count as true here.
    EXPECT_FALSE(m_window->model().settings().fixedString);
    EXPECT_TRUE(child<QPushButton>("autoString")->isChecked());
}

// Counts the pixels of an image within a few steps of a colour.
int pixelsNear(const QImage& image, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channels' differences are added up. Against 240, 240, 240 a pixel of 247,
            // 247, 247 is 21 away and counts, one of 248, 248, 248 is 24 away and does not.
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                    + std::abs(c.blue() - colour.blue()) < 24)
                ++n;
        }
    return n;
}

TEST_F(StageReal, DrawnInTheDesktopsPalette)
{
    // The palette belongs to the whole application, so it is put back at the end; later tests
    // would otherwise be drawn in the dark one.
    const QPalette original = QApplication::palette();
    struct Row {
        const char* name;
        QColor window, text, base;
    };
    const std::vector<Row> rows = {
        {"light", QColor(240, 240, 240), QColor(10, 10, 10), QColor(255, 255, 255)},
        {"dark", QColor(30, 30, 34), QColor(235, 235, 235), QColor(20, 20, 22)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QPalette p = original;
        p.setColor(QPalette::Window, r.window);
        p.setColor(QPalette::WindowText, r.text);
        p.setColor(QPalette::Base, r.base);
        QApplication::setPalette(p);
        open();
        // The meter's bar and strobe, where its scene puts them.
        const QImage meter = child<QWidget>("meter")->grab().toImage();
        const double ratio = meter.devicePixelRatio();
        // The scene measures in logical pixels, the grabbed image in the screen's. At a ratio of 2
        // an area 100 wide is 200 in the image. toAlignedRect rounds outwards, so no edge of the
        // part is lost.
        auto part = [&](const stage::RectF& area) {
            return meter.copy(QRectF(area.x * ratio, area.y * ratio, area.width * ratio, area.height * ratio).toAlignedRect());
        };
        const QImage bar = part(scene().bar.rect);
        const QImage strobe = part(scene().strobe.band.rect);
        // The scale's ticks and numbers in the text colour, on the window's.
        EXPECT_GT(pixelsNear(bar, r.text), 200);
        EXPECT_GT(pixelsNear(bar, r.window), bar.width() * bar.height() / 2);
        // The base colours are far enough from the window's for pixelsNear to tell them apart: 15
        // in each channel makes 45 in the light row, 10 + 10 + 12 makes 32 in the dark one, both
        // above its limit of 24.
        EXPECT_GT(pixelsNear(strobe, r.base), 0);
        m_window.reset();
    }
    QApplication::setPalette(original);
}

TEST_F(StageReal, GermanTextsUnderAGermanLocale)
{
    if (!envOr("LANG", "").starts_with("de_DE"))
        GTEST_SKIP() << "run with LANG=de_DE.UTF-8";
    // Comes before open(), so that the window's texts are already looked up in German while it is
    // being built.
    installStageTranslation();
    open();
    // The & marks the letter for the keyboard shortcut and is part of what text() returns.
    EXPECT_EQ(child<QCheckBox>("mute")->text(), QStringLiteral("Lautsprecher beim Stimmen &stummschalten"));
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Korvelo Bühnenansicht"));
    EXPECT_EQ(m_window->readingWords(), QStringLiteral("keine Messung"));
}

} // namespace
} // namespace korvelo::test
