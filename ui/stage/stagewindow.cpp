// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/stage/stagewindow.h"

#include "ui/stage/flowlayout.h"

#include "core/stage/scene.h"
#include "ui/stage/meterwidgets.h"

#include "devices/muteswitch.h"
#include "devices/streaminput.h"
#include "platform/soundserver/inputs.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvelo {

using namespace stage;

namespace {

// The window current() hands out, null when there is none. It does not own the window. open() sets
// it, and the destructor clears it only while it still names that same window, so an older window
// going away does not wipe out the entry of a newer one.
StageWindow* g_current = nullptr;

// The core's instrument and tuning names, for the translation tools.
[[maybe_unused]] constexpr const char* CoreNames[] = {
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "Guitar"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "7-string guitar"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "Bass, 4 strings"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "Bass, 5 strings"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "Ukulele"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "Standard"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "Drop A"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "Drop D"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "Low G"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "Normal"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "All down by one half note"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "All down by two half notes"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "All up by one half note"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "Dropped D"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "D major"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "D minor"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "D modal"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "C major"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "G major"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "A major"),
};

// The help as one text with tab stops, for the Win32 window's message box,
// which has no table; its translation comes from the same catalogue.
[[maybe_unused]] constexpr const char* Win32Help =
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "The stage view listens from the moment it opens.\n\n"
                                              "Keys:\n"
                                              "F1\tthis help\n"
                                              "1 to 9\tfix the string of that number\n"
                                              "0\tchoose the string from the reading\n"
                                              "Ctrl+M\tchromatic or tuning mode\n"
                                              "Alt+ the underlined letter\tgo to that control\n"
                                              "Tab\tnext control\n"
                                              "Ctrl+Q\tclose");

// Numbers as the locale writes them (81,46 in German), never grouped.
QLocale numberLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// The reading area's share of the window's height the controls may take
// before they fold away.
constexpr double ControlsShare = 1.0 / 3.0;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Rounds to whole cents first, halves away from zero, and words the result: 0.4 gives "in tune",
// 0.5 gives "1 cent sharp" and -2.6 gives "3 cents flat". tellAssistiveTechnology() gains from
// this coarseness, since a drift that rounds to the same cent leaves the words unchanged.
QString verdict(double cents)
{
    const long whole = std::lround(cents);
    if (whole == 0)
        return StageWindow::tr("in tune");
    const long size = std::abs(whole);
    if (whole < 0)
        return size == 1 ? StageWindow::tr("1 cent flat") : StageWindow::tr("%1 cents flat").arg(size);
    return size == 1 ? StageWindow::tr("1 cent sharp") : StageWindow::tr("%1 cents sharp").arg(size);
}

// "+3,4" under a German locale: the sign always, the locale's separator.
QString signedTenths(double cents)
{
    // The sign comes from the rounded value and not from cents, so a reading that rounds to zero
    // is written with neither plus nor minus.
    const double r = roundCents(cents);
    const QString size = numberLocale().toString(std::abs(r), 'f', 1);
    return r > 0.0 ? QLatin1Char('+') + size : r < 0.0 ? QLatin1Char('-') + size : size;
}

// The meter's words, which the core's scene takes translated.
[[maybe_unused]] constexpr const char* SceneTexts[] = {
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "%1 c"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "%1 Hz"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "%1 s ago"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "%1 min ago"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "1 semitone above %1"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "1 semitone below %1"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "%1 semitones above %2"),
    QT_TRANSLATE_NOOP("korvelo::StageWindow", "%1 semitones below %2"),
};

}  // namespace

// Has to run before a window is built: the controls take their texts from tr() while they are
// made, and changeEvent() does not set them again for another language.
void installStageTranslation()
{
    // Installing a translator does not pass on its ownership, so the application object is its
    // parent and keeps it as long as texts may be asked for. Without a catalogue for the language
    // the English source texts stay.
    auto* translator = new QTranslator(qApp);
    if (translator->load(QLocale(), QStringLiteral("korvelo"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}


StageWindow* StageWindow::current() { return g_current; }

// Borrows the switch and the settings, which must outlive the window, as the destructor still
// reaches the switch through shutDown(). m_reading is built from the model's range, so m_model has
// to be declared before it.
StageWindow::StageWindow(MuteSwitch& mute, StageViewSettings& settings, const StageOverrides& overrides,
                         QWidget* parent)
    : QWidget(parent), m_mute(mute), m_settings(settings), m_reading(ReadingRate, m_model.readingRange())
{
    open(overrides);
}

// Makes and keeps its own switch and settings. Members are built in the order of their
// declaration, whatever the order written here, so m_ownMute and m_ownSettings must be declared
// before the references bound to what they hold.
StageWindow::StageWindow(TunerDevices& devices, const StageOverrides& overrides, QWidget* parent)
    : QWidget(parent),
      m_ownMute(std::make_unique<DevicesMuteSwitch>(devices)),
      m_ownSettings(std::make_unique<StageViewSettings>()),
      m_mute(*m_ownMute),
      m_settings(*m_ownSettings),
      m_reading(ReadingRate, m_model.readingRange())
{
    open(overrides);
}

// The half that both constructors share. The controls must exist before loadSettings() fills them,
// and m_loading must be cleared before applySettings(), which otherwise returns at once. The
// stream is made last, so the model is configured before the first samples reach it.
void StageWindow::open(const StageOverrides& overrides)
{
    g_current = this;
    setObjectName(QStringLiteral("StageWindow"));
    setWindowTitle(tr("Korvelo stage view"));
    buildControls();
    loadSettings(overrides);
    m_loading = false;
    applySettings();

    m_stream = std::make_unique<StreamInput>(
        [this](std::function<void()> call) {
            // Queued, so the call runs later from the event loop of the window's own thread, where
            // widgets may be touched. Qt discards it if the window is destroyed before then.
            QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
        },
        [this](const std::int16_t* s, std::size_t n) { takeSamples(s, n); },
        [this](const std::string& message) {
            m_status->setText(tr("The input is lost (%1); trying again.").arg(q(message)));
            // The window is the timer's context, so a destroyed window is not called. After a mere
            // shutDown() the timer still fires, and startListening() turns it away.
            QTimer::singleShot(2000, this, [this] { startListening(); });
        });
    startListening();
}

StageWindow::~StageWindow()
{
    // The pop-up goes with the window; its controls need not come back.
    if (m_controlsPopup)
        m_controlsPopup->removeEventFilter(this);
    // Stops the stream while the members its callbacks use still exist. If closeEvent() has
    // already done this, the call returns at once.
    shutDown();
    if (g_current == this)
        g_current = nullptr;
}

// The order in m_top counts: the button is item 0 and the controls are item 1, the index at which
// eventFilter() puts them back. connectControls() comes after the building steps because it
// connects the widgets they make.
void StageWindow::buildControls()
{
    m_top = new QVBoxLayout(this);
    // Folded, the controls are one button's press away; the reading keeps
    // the window.
    m_controlsButton = new QToolButton(this);
    m_controlsButton->setObjectName(QStringLiteral("controlsButton"));
    m_controlsButton->setText(tr("&Controls..."));
    m_controlsButton->setToolTip(tr("The mode, instrument, tuning, input and the other settings"));
    m_controlsButton->setVisible(false);
    m_top->addWidget(m_controlsButton, 0, Qt::AlignLeft);
    m_controls = new QWidget(this);
    m_controls->setObjectName(QStringLiteral("controls"));
    auto* flow = new FlowLayout(m_controls);
    flow->setContentsMargins(0, 0, 0, 0);
    m_top->addWidget(m_controls);
    buildChoosers();
    buildInputRow();
    buildReading(m_top);
    connectControls();
    addShortcuts();
    setMinimumSize(MinimumWidth, MinimumHeight);
}

// The label becomes the control's buddy, so that an underlined letter in it moves the focus to the
// control. Buttons and check boxes pass an empty label, as their own text carries the letter. What
// is returned is the pair around the control, not the control itself.
QWidget* StageWindow::addControl(QWidget* control, const QString& label, const char* name)
{
    // A label stays on the line of its control.
    if (name)
        control->setObjectName(QString::fromLatin1(name));
    auto* pair = new QWidget(m_controls);
    auto* row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    if (!label.isEmpty()) {
        auto* l = new QLabel(label, pair);
        l->setBuddy(control);
        row->addWidget(l);
    }
    control->setParent(pair);
    row->addWidget(control, 1);
    m_controls->layout()->addWidget(pair);
    return pair;
}

void StageWindow::buildChoosers()
{
    m_mode = new QComboBox(this);
    // Chromatic has to stay at index 0 and tuning at index 1: Ctrl+M switches by index, and a
    // saved mode that is not found falls back to index 0. The ids in the data, not the translated
    // texts, are what is saved and looked up.
    m_mode->addItem(tr("Chromatic"), QString::fromLatin1(modeId(Mode::Chromatic)));
    // The mode's word is not the tuning's: "Mode: Tuning" beside "Tuning:
    // Normal" reads as one thing in German.
    m_mode->addItem(tr("Tuning", "the mode that reads the strings of a tuning"),
                    QString::fromLatin1(modeId(Mode::Tuning)));
    m_mode->addItem(tr("Strum", "the mode that reads every string from one strum"),
                    QString::fromLatin1(modeId(Mode::Strum)));
    addControl(m_mode, tr("&Mode:"), "mode");
    m_instrument = new QComboBox(this);
    for (const Instrument& i : instruments())
        m_instrument->addItem(tr(i.name.c_str()), q(i.id));
    m_instrument->addItem(tr("Own tunings"), QString::fromLatin1(OwnTuningsId));
    addControl(m_instrument, tr("&Instrument:"), "instrument");
    m_tuning = new QComboBox(this);
    m_tuning->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    addControl(m_tuning, tr("&Tuning:"), "tuning");
    m_newTuning = new QPushButton(tr("&New tuning..."), this);
    addControl(m_newTuning, QString(), "newTuning");
    m_deleteTuning = new QPushButton(tr("&Delete tuning"), this);
    addControl(m_deleteTuning, QString(), "deleteTuning");
    m_reference = new QDoubleSpinBox(this);
    m_reference->setDecimals(1);
    // The limits are in tenths of a hertz and the box in hertz, so 4400 appears as 440.0. The
    // single decimal matches the finest step that can be stored.
    m_reference->setRange(ReferenceMinTenths / 10.0, ReferenceMaxTenths / 10.0);
    m_reference->setSingleStep(0.1);
    m_reference->setSuffix(QStringLiteral(" Hz"));
    addControl(m_reference, tr("A4 &reference:"), "reference");
    m_noteNames = new QComboBox(this);
    // The data says whether B natural is written H. loadSettings() picks index 1 for true, so
    // these two entries cannot change places.
    m_noteNames->addItem(QStringLiteral("C D E F G A B"), false);
    m_noteNames->addItem(QStringLiteral("C D E F G A H"), true);
    addControl(m_noteNames, tr("N&ote names:"), "noteNames");
}

void StageWindow::buildInputRow()
{
    m_input = new QComboBox(this);
    // The chooser's width follows these 12 characters instead of the longest device description.
    // One long description would otherwise raise the controls' least width, and foldControls()
    // folds them when that exceeds the window's.
    m_input->setMinimumContentsLength(12);
    m_input->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    addControl(m_input, tr("In&put:"), "input");
    m_level = new QProgressBar(this);
    m_level->setRange(0, LevelBarDb);  // -60 dBFS to full scale
    m_level->setTextVisible(false);
    m_level->setAccessibleName(tr("Input level"));
    m_level->setMinimumWidth(80);
    addControl(m_level, tr("Level:"), "level");
    m_muteBox = new QCheckBox(tr("Mute &speakers while tuning"), this);
    addControl(m_muteBox, QString(), "mute");
    m_large = new QCheckBox(tr("&Large text"), this);
    addControl(m_large, QString(), "largeText");
    m_help = new QPushButton(tr("&Help"), this);
    addControl(m_help, QString(), "help");
}

void StageWindow::buildReading(QVBoxLayout* top)
{
    // One widget paints the reading from the core's scene, as the Win32
    // window does: the note, cents and frequency, the bar, the strobe and
    // the strings' cards.
    m_bar = new StageMeter(this);
    m_bar->setObjectName(QStringLiteral("meter"));
    m_bar->setFocusPolicy(Qt::StrongFocus);
    m_bar->setAccessibleName(tr("no reading"));
    // The texts reach tr() as a variable, which the translation tools cannot read, so a new word
    // for the meter must also be listed in SceneTexts to get into the catalogue.
    m_bar->setWords(translatedWords([](const char* english) { return tr(english).toStdString(); }));
    const QString point = numberLocale().decimalPoint();
    // The meter takes a single char, so only a separator of one ASCII character is passed on. The
    // German comma goes through, while the Arabic separator U+066B falls back to the full stop.
    m_bar->setDecimalSeparator(point.size() == 1 && point[0].unicode() < 128 ? static_cast<char>(point[0].unicode())
                                                                              : '.');
    connect(m_bar, &StageMeter::cardClicked, this, [this](int string) { fixString(string); });
    top->addWidget(m_bar, 1);

    m_stringsBox = new QWidget(this);
    m_stringsBox->setObjectName(QStringLiteral("strings"));
    // The strings share what width there is; they never widen the window.
    m_stringsBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_stringsRow = new QHBoxLayout(m_stringsBox);
    m_stringsRow->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_stringsBox, 0);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(m_status);
}

// QComboBox::activated is not emitted by setCurrentIndex(), so the choosers' handlers need no
// check of m_loading. valueChanged and toggled do fire when code sets a value; there the check
// keeps loadSettings() from saving what it has just read, or an override.
void StageWindow::connectControls()
{
    connect(m_mode, &QComboBox::activated, this, [this] {
        m_settings.setMode(m_mode->currentData().toString());
        applySettings();
    });
    connect(m_instrument, &QComboBox::activated, this, [this] {
        m_settings.setInstrument(m_instrument->currentData().toString());
        // Reads the instrument just chosen and leaves its first tuning selected, whose name is
        // then saved. Only after that can fixString() drop the string fixed on the old instrument,
        // renew the buttons and apply the change.
        fillTunings();
        m_settings.setTuning(m_tuning->currentData().toString());
        fixString(std::nullopt);
    });
    connect(m_tuning, &QComboBox::activated, this, [this] {
        // The catalogue's name, not the translated one: the setting and
        // --tuning name it so in every language.
        m_settings.setTuning(m_tuning->currentData().toString());
        fixString(std::nullopt);
    });
    connect(m_noteNames, &QComboBox::activated, this, [this] {
        m_settings.setHNames(m_noteNames->currentData().toBool());
        // The new spelling is shown at once, without asking whether text is due. Resetting the
        // last reading's time below gets it past the check for a repeated reading in
        // tellAssistiveTechnology().
        m_pacer = TextPacer();
        showText(m_model.display());
        showStrings();
        m_lastReadingTime = -1.0;
        tellAssistiveTechnology(m_model.display());
    });
    connect(m_controlsButton, &QToolButton::clicked, this, &StageWindow::showFoldedControls);
    connect(m_reference, &QDoubleSpinBox::valueChanged, this, [this] {
        if (m_loading)
            return;
        // Rounded, not cut: ten times the box's value can come out a hair under 4401 in floating
        // point, and a plain cast would then store 4400.
        m_settings.setReferenceTenths(static_cast<int>(std::lround(m_reference->value() * 10)));
        applySettings();
    });
    connect(m_input, &QComboBox::activated, this, &StageWindow::chooseInput);
    connect(m_muteBox, &QCheckBox::toggled, this, [this](bool on) {
        if (m_loading)
            return;
        m_settings.setMute(on);
        setMuteSpeakers(on);
    });
    connect(m_large, &QCheckBox::toggled, this, [this](bool on) {
        // Only the saving waits for the end of loading; the text size is applied in either case.
        if (!m_loading)
            m_settings.setLargeText(on);
        setLargeText(on);
    });
    connect(m_newTuning, &QPushButton::clicked, this, &StageWindow::newOwnTuning);
    connect(m_deleteTuning, &QPushButton::clicked, this, &StageWindow::deleteOwnTuning);
    connect(m_help, &QPushButton::clicked, this, &StageWindow::showHelp);
}

void StageWindow::addShortcuts()
{
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, &StageWindow::showHelp);
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quit, &QShortcut::activated, this, &QWidget::close);
    auto* chromatic = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), this);
    connect(chromatic, &QShortcut::activated, this, [this] {
        // Between chromatic and tuning; strum goes to chromatic.
        m_mode->setCurrentIndex(m_mode->currentIndex() == 0 ? 1 : 0);
        // Setting the index does not emit activated, so it is sent by hand to run the handler that
        // saves and applies the mode.
        emit m_mode->activated(m_mode->currentIndex());
    });
    // The strings' numbers work whichever control has the focus: a text or
    // spin field takes the digits it is typed (it overrides the shortcut),
    // a chooser or a button does not.
    for (int n = 0; n <= 9; ++n) {
        // The buttons are counted when the key is pressed, not when the shortcut is made, so the
        // keys follow a change of tuning: 3 fixes index 2, and 6 does nothing on a four-string
        // bass.
        auto* key = new QShortcut(QKeySequence(Qt::Key_0 + n), this);
        connect(key, &QShortcut::activated, this, [this, n] {
            if (n == 0)
                fixString(std::nullopt);
            else if (n <= static_cast<int>(m_stringButtons.size()))
                fixString(n - 1);
        });
    }
}

// An override goes before the saved value. Nothing is saved on the way, as the choosers emit no
// activated and the other handlers check m_loading, so an override does not by itself replace the
// user's stored choice.
void StageWindow::loadSettings(const StageOverrides& o)
{
    const QString mode = o.mode ? QString::fromLatin1(modeId(*o.mode)) : m_settings.mode();
    m_mode->setCurrentIndex(std::max(0, m_mode->findData(mode)));
    const QString instrument = o.instrument ? q(*o.instrument) : m_settings.instrument();
    m_instrument->setCurrentIndex(std::max(0, m_instrument->findData(instrument)));
    // The list of tunings depends on the instrument and the string buttons on the tuning, so the
    // three are filled in that order. A tuning name that is not found leaves the first entry
    // chosen.
    fillTunings();
    const QString tuning = o.tuning ? q(*o.tuning) : m_settings.tuning();
    if (const int i = m_tuning->findData(tuning); i >= 0)
        m_tuning->setCurrentIndex(i);
    int tenths = o.referenceTenths.value_or(m_settings.referenceTenths());
    if (tenths < ReferenceMinTenths || tenths > ReferenceMaxTenths)
        tenths = ReferenceDefaultTenths;
    m_reference->setValue(tenths / 10.0);
    m_noteNames->setCurrentIndex(m_settings.hNames() ? 1 : 0);
    m_muteBox->setChecked(m_settings.mute());
    m_large->setChecked(m_settings.largeText());
    setLargeText(m_large->isChecked());
    fillInputs();
    placeOnScreen();
    fillStrings();
    // The saved string belongs to the saved instrument and tuning. With either of them overridden
    // the same number could mean another string, so it is ignored.
    const int string = o.tuning || o.instrument ? -1 : m_settings.string();
    m_model.configure({});  // replaced by applySettings
    // The saved number may lie beyond this tuning: 5 is the sixth string of a guitar and is passed
    // over on a four-string bass. applySettings() later takes the fixed string from the checked
    // button.
    if (string >= 0 && string < static_cast<int>(m_stringButtons.size()))
        m_stringButtons[static_cast<std::size_t>(string)]->setChecked(true);
    // The box's own handler returned early during loading, so the speakers are muted from here.
    if (m_muteBox->isChecked())
        setMuteSpeakers(true);
    // The strings' number keys work from the first moment: the focus
    // starts on the meter, which takes no digits of its own.
    m_bar->setFocus(Qt::OtherFocusReason);
}

void StageWindow::placeOnScreen()
{
    // Fails on empty data, as when no geometry was ever saved; the window then gets its default
    // size and is centred below.
    const bool restored = restoreGeometry(m_settings.geometry());
    if (!restored)
        resize(1000, 700);
    // Within the screen's available area at any scale factor (1000 x 700
    // is 2000 x 1400 device pixels at a factor of 2), with room for the
    // frame that the window manager adds.
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    const QSize frame(16, 48);
    // A 1920 x 1080 screen at a factor of 2 offers at most 960 x 540. Less the frame that is 944 x
    // 492, to which 1000 x 700 is cut if the minimum size allows. On a still smaller screen the
    // minimum size wins, even if the window then overhangs.
    const QSize most = (area.size() - frame).expandedTo(minimumSize());
    if (width() > most.width() || height() > most.height())
        resize(size().boundedTo(most));
    const QRect wanted(pos(), size() + frame);
    // A restored position is kept only if window and frame lie wholly inside the area, which may
    // not hold after a change of screens. The lower limit of 0 keeps the top left corner in the
    // area when the window is larger than it.
    if (!restored || !area.contains(wanted))
        move(area.x() + std::max(0, (area.width() - width() - frame.width()) / 2),
             area.y() + std::max(0, (area.height() - height() - frame.height()) / 2));
}

void StageWindow::fillInputs()
{
    const QString input = m_settings.input();
    for (const InputSource& src : inputSources())
        m_input->addItem(src.device == "default" ? tr("Default input") : q(src.description), q(src.device));
    // A saved device that is not in the list selects nothing and leaves the first entry showing.
    // The setting is not touched, so the choice holds again once the device is back at a later
    // start.
    if (const int i = m_input->findData(input); i >= 0) {
        m_input->setCurrentIndex(i);
        std::string error;
        selectCaptureDevice(input.toStdString(), &error);
    }
}

// Entries are added in the order of the vector they come from, because currentTuning() uses the
// chooser's index on that same vector; sorting or filtering here would pick the wrong tuning.
// Built-in names are shown translated and the user's own as they are, each with its plain name as
// data.
void StageWindow::fillTunings()
{
    m_tuning->clear();
    const QString id = m_instrument->currentData().toString();
    if (id == QLatin1String(OwnTuningsId)) {
        for (const Tuning& t : m_settings.ownTunings())
            m_tuning->addItem(q(t.name), q(t.name));
    } else if (const Instrument* i = instrumentById(id.toStdString())) {
        for (const Tuning& t : i->tunings)
            m_tuning->addItem(tr(t.name.c_str()), q(t.name));
    }
    m_newTuning->setVisible(id == QLatin1String(OwnTuningsId));
    m_deleteTuning->setVisible(id == QLatin1String(OwnTuningsId) && m_tuning->count() > 0);
}

// Gives a pointer into the settings' list or the instrument's, not a copy. setOwnTunings()
// replaces the former, so the pointer must not be held across it. Null when no tuning is chosen,
// as with an empty list of own tunings.
const Tuning* StageWindow::currentTuning() const
{
    const QString id = m_instrument->currentData().toString();
    const int index = m_tuning->currentIndex();
    if (index < 0)
        return nullptr;
    const std::vector<Tuning>* tunings = nullptr;
    if (id == QLatin1String(OwnTuningsId)) {
        tunings = &m_settings.ownTunings();
    } else if (const Instrument* i = instrumentById(id.toStdString())) {
        tunings = &i->tunings;
    }
    return tunings && index < static_cast<int>(tunings->size()) ? &(*tunings)[static_cast<std::size_t>(index)]
                                                                : nullptr;
}

// Deleting a button also takes it out of the row, and the list is cleared so that no dead pointer
// stays in it. The new string buttons have no text until showStrings() names them from the model,
// and none of them is checked.
void StageWindow::fillStrings()
{
    for (QPushButton* b : m_stringButtons)
        delete b;
    m_stringButtons.clear();
    delete m_autoString;
    m_autoString = new QPushButton(tr("&Auto"), m_stringsBox);
    m_autoString->setObjectName(QStringLiteral("autoString"));
    m_autoString->setCheckable(true);
    m_autoString->setChecked(true);
    m_stringsRow->addWidget(m_autoString);
    connect(m_autoString, &QPushButton::clicked, this, [this] { fixString(std::nullopt); });
    if (const Tuning* t = currentTuning()) {
        for (std::size_t i = 0; i < t->notes.size(); ++i) {
            auto* b = new QPushButton(m_stringsBox);
            b->setObjectName(QStringLiteral("string%1").arg(i + 1));
            b->setCheckable(true);
            // With their own widths ignored and an equal stretch, the strings share the row
            // evenly, however long their note names are.
            b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            m_stringsRow->addWidget(b, 1);
            connect(b, &QPushButton::clicked, this, [this, i] { fixString(static_cast<int>(i)); });
            m_stringButtons.push_back(b);
        }
    }
}

// Without a value the string is chosen from the reading, which is saved as -1. The keys, the
// string buttons, the meter's cards and a change of tuning all come through here, so the buttons,
// the setting and the model change together.
void StageWindow::fixString(std::optional<int> string)
{
    if (!m_loading)
        m_settings.setString(string.value_or(-1));
    // Only another number of strings needs new buttons, as from a six-string guitar to a
    // four-string bass. Between tunings of equal size the old buttons stay, and showStrings()
    // gives them new texts.
    if (static_cast<int>(m_stringButtons.size()) != (currentTuning() ? static_cast<int>(currentTuning()->notes.size()) : 0))
        fillStrings();
    // The buttons are in no exclusive group, so this loop keeps at most one checked. It also
    // checks again a button that was already on and that the click has just switched off.
    // setChecked() emits no clicked, so the method is not entered again.
    for (std::size_t i = 0; i < m_stringButtons.size(); ++i)
        m_stringButtons[i]->setChecked(string && *string == static_cast<int>(i));
    m_autoString->setChecked(!string);
    applySettings();
}

// Collects the settings from the controls and not from m_settings, so that overrides count as
// well. The model and the strum must get the same settings, as showText() puts the results of both
// into one scene.
void StageWindow::applySettings()
{
    if (m_loading)
        return;
    StageSettings s;
    s.mode = parseMode(m_mode->currentData().toString().toStdString()).value_or(Mode::Tuning);
    if (const Tuning* t = currentTuning())
        s.tuning = *t;
    for (std::size_t i = 0; i < m_stringButtons.size(); ++i)
        if (m_stringButtons[i]->isChecked())
            s.fixedString = static_cast<int>(i);
    s.referenceTenths = static_cast<int>(std::lround(m_reference->value() * 10));
    if (static_cast<int>(m_stringButtons.size()) != static_cast<int>(s.tuning.notes.size()))
        fillStrings();
    m_model.configure(s);
    m_strum.configure(s);
    // The range comes from the model, so this has to follow its configure(); before it, the
    // reading would go on in the range of the old tuning.
    m_reading.selectRange(m_model.readingRange(), m_model.promptLowHz());
    // Forgets which reading was last announced, so that it can be told again under the new
    // settings.
    m_lastReadingTime = -1.0;
    showReading();
}

void StageWindow::takeSamples(const std::int16_t* samples, std::size_t count)
{
    m_estimates.clear();
    m_reading.feed(samples, count, m_estimates);
    if (m_estimates.empty())
        return;
    // One call can yield several estimates. All are applied before the display is brought up to
    // date once, so it shows the latest state and not each step.
    for (const ContinuousEstimate& e : m_estimates)
        m_model.apply(e);
    m_strum.feed(samples, count);
    showReading();
    // The strobe's frames come with the hops (32 a second) while a note
    // sounds: no timer of its own wakes the program beside the input's.
    if (m_strobeRunning)
        tick();
}

// The level and the strobe's start come before the pacer is asked, because the pacer is meant to
// hold back only the text, the cards and the announcement; after its early return the bar would
// move no more often than the text.
void StageWindow::showReading()
{
    const StageDisplay& d = m_model.display();
    const int level = levelBarValue(d.level);
    if (m_level->value() != level)
        m_level->setValue(level);
    if (d.live && !m_strobeRunning) {
        // Starts the strobe's clock with the note, so that the first step does not take in the
        // silence before it.
        m_lastTick = m_model.now();
        m_strobeRunning = true;
    }
    if (!m_pacer.due(d, m_model.now()))
        return;
    showText(d);
    showStrings();
    tellAssistiveTechnology(d);
}

void StageWindow::showText(const StageDisplay&)
{
    m_bar->setNoteNames(m_noteNames && m_noteNames->currentData().toBool() ? NoteNames::German : NoteNames::English);
    // The phase goes along with the rest of the state, so a renewed text does not throw the strobe
    // back from where tick() last left it.
    m_bar->setState(sceneState(m_model, m_strobe.phase(), m_strum.cards(m_model.strings())));
}

void StageWindow::showStrings()
{
    // The buttons choose the string; its reading is on its card in the meter.
    const auto& strings = m_model.strings();
    // Bounded by both lists, since they are renewed at different moments: fixString() may make new
    // buttons before applySettings() configures the model.
    for (std::size_t i = 0; i < m_stringButtons.size() && i < strings.size(); ++i) {
        const QString text = nameOf(strings[i].note);
        if (m_stringButtons[i]->text() != text)
            m_stringButtons[i]->setText(text);
    }
}

// Passes over a reading already told and one that is no longer live. After that the words decide:
// 3.2 and then 3.4 cents are both "3 cents sharp", so a screen reader is not interrupted for a
// small drift.
void StageWindow::tellAssistiveTechnology(const StageDisplay& d)
{
    if (!d.hasReading || m_model.now() == m_lastReadingTime || !d.live)
        return;
    m_lastReadingTime = m_model.now();
    const QString words = readingWords();
    if (m_bar->accessibleName() == words)
        return;
    m_bar->setAccessibleName(words);
    // The exact figures go into the description, which is renewed only together with the words and
    // so can lag slightly behind the meter.
    m_bar->setAccessibleDescription(tr("%1 Hz, %2 cents").arg(numberLocale().toString(d.frequency, 'f', 2),
                                                             signedTenths(d.cents)));
    QAccessibleEvent event(m_bar, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

// The string is counted from 0 inside and from 1 for the user, so index 1 reads "String 2". The
// distance in semitones is tested before the verdict, because cents alone could call a string in
// tune that sounds whole semitones away from its note.
QString StageWindow::readingWords() const
{
    const StageDisplay& d = m_model.display();
    if (!d.hasReading)
        return tr("no reading");
    QString which = nameOf(d.midi);
    if (d.string)
        which = tr("String %1 (%2)").arg(*d.string + 1).arg(which);
    if (d.semitonesApart != 0)
        return tr("%1: %2 sounds, %3").arg(which, nameOf(d.played), apartString(d));
    return tr("%1: %2").arg(which, verdict(d.cents));
}

void StageWindow::tick()
{
    // The strobe turns at the beat while a note sounds, on the reading's
    // clock; when the note ends it stands, dimmed, and the frames stop.
    const StageDisplay& d = m_model.display();
    const double now = m_model.now();
    const double dt = now - m_lastTick;
    // Moved on at each tick, whether or not the strobe turns, so that no stretch of time is
    // counted twice.
    m_lastTick = now;
    if (d.live) {
        // The first tick can come in the same takeSamples() call that started the strobe. No time
        // has passed then, and the phase is left as it is.
        if (dt > 0.0)
            m_strobe.advance(dt, d.frequency, noteFrequency(d.midi, m_model.referenceA4()));
        m_bar->setStrobePhase(m_strobe.phase());
    } else {
        m_bar->setStrobePhase(m_strobe.phase());
        // Ends the calls from takeSamples() until showReading() sees a live note again. The phase
        // is kept, and the next note turns on from it.
        m_strobeRunning = false;
    }
}

// A retry may fire after the window has shut down, or after chooseInput() has already started the
// stream; both cases return at once. As long as the input cannot be opened, the method arranges
// its own next call 2 seconds later.
void StageWindow::startListening()
{
    if (m_shutDown || !m_stream || m_stream->running())
        return;
    std::string error;
    if (m_stream->start(&error)) {
        m_status->setText(tr("Listening..."));
    } else {
        m_status->setText(tr("The input cannot be opened (%1); trying again.").arg(q(error)));
        QTimer::singleShot(2000, this, [this] { startListening(); });
    }
}

void StageWindow::chooseInput(int index)
{
    const QString device = m_input->itemData(index).toString();
    m_settings.setInput(device);
    // Must come before startListening(), which does nothing while the stream is running and would
    // leave the old device in use.
    m_stream->stop();
    std::string error;
    if (!selectCaptureDevice(device.toStdString(), &error))
        m_status->setText(tr("The input cannot be chosen: %1").arg(q(error)));
    startListening();
}

void StageWindow::setMuteSpeakers(bool on)
{
    // Each turn-on keeps the switch as it is then (the user may have
    // changed it by hand since the last); each turn-off gives that back.
    if (on)
        m_mute.on();
    else
        m_mute.off();
}

void StageWindow::setLargeText(bool on)
{
    // Large text enlarges the controls' text alone: the meter keeps its
    // proportions, and the reading grows with the window either way. The
    // window keeps its size; the controls take more lines, or fold.
    QFont f = QApplication::font();
    // f starts from the application's font and not from the controls' present one, so repeated
    // calls do not add up: 10 points become 16, and a second call gives 16 again instead of 25.6.
    if (on)
        f.setPointSizeF(f.pointSizeF() * 1.6);
    m_controls->setFont(f);
    m_controlsButton->setFont(f);
    m_stringsBox->setFont(f);
    m_bar->setTextSize(on ? LargeTextFactor : 1.0);
    m_status->setFont(f);
    // Larger text needs more height at the same width, so folding is decided again without waiting
    // for a resize.
    foldControls();
}

QString StageWindow::nameOf(int midi) const
{
    // The scene's naming: German is H for B and B for A#.
    const bool german = m_noteNames && m_noteNames->currentData().toBool();
    return q(sceneNoteName(midi, german ? NoteNames::German : NoteNames::English));
}

QString StageWindow::centsString(double cents) const
{
    return tr("%1 c").arg(signedTenths(cents));
}

QString StageWindow::hzString(double hz) const
{
    return tr("%1 Hz").arg(numberLocale().toString(hz, 'f', 2));
}

// Expects a difference other than zero, which readingWords() has tested; zero would be worded as
// below. The distance is counted from d.midi: 1 reads "1 semitone above" that note, and -2 "2
// semitones below" it.
QString StageWindow::apartString(const StageDisplay& d) const
{
    const int n = std::abs(d.semitonesApart);
    const QString string = nameOf(d.midi);
    if (d.semitonesApart > 0)
        return n == 1 ? tr("1 semitone above %1").arg(string) : tr("%1 semitones above %2").arg(n).arg(string);
    return n == 1 ? tr("1 semitone below %1").arg(string) : tr("%1 semitones below %2").arg(n).arg(string);
}

// Nothing is decided while the pop-up is open, since the controls sit in its layout then;
// eventFilter() calls again once they are back.
void StageWindow::foldControls()
{
    // The controls fold away when they would take more than their share
    // of the height at this width, and come back when they fit again.
    if (m_controlsPopup && m_controlsPopup->isVisible())
        return;
    const QMargins m = m_top->contentsMargins();
    const int width = this->width() - m.left() - m.right();
    const int need = m_controls->layout()->heightForWidth(width);
    // At a height of 700 the limit is about 233, so controls needing 230 at this width stay and
    // controls needing 240 fold. The second test covers a window narrower than the controls' least
    // width, where breaking them into more lines cannot help.
    const bool fold = need > height() * ControlsShare
                      || m_controls->layout()->minimumSize().width() > width;
    // The flag alone is not enough: with m_folded false the controls can still be hidden, as after
    // eventFilter() has put them back, and comparing only the flag would leave them so.
    if (fold == m_folded && m_controls->isVisible() != fold)
        return;
    m_folded = fold;
    m_controls->setVisible(!fold);
    m_controlsButton->setVisible(fold);
}

void StageWindow::showFoldedControls()
{
    // The controls in a pop-up beside the reading, as wide as the window
    // (or the screen) allows; back into the window when it closes.
    if (!m_controlsPopup) {
        m_controlsPopup = new QFrame(this, Qt::Popup);
        m_controlsPopup->setObjectName(QStringLiteral("controlsPopup"));
        m_controlsPopup->setFrameShape(QFrame::StyledPanel);
        new QVBoxLayout(m_controlsPopup);
        m_controlsPopup->installEventFilter(this);
    }
    // The controls are moved, not copied, so their values and connections go with them. They leave
    // the window's layout before the pop-up's takes them, so that two layouts never manage the
    // same widget.
    m_top->removeWidget(m_controls);
    m_controlsPopup->layout()->addWidget(m_controls);
    // foldControls() hid the controls explicitly, and showing the pop-up around them would not
    // undo that.
    m_controls->show();
    const QScreen* s = screen();
    const int most = s ? s->availableGeometry().width() : width();
    // A window 300 wide gets a pop-up of 420 and one 1000 wide gets 1000, unless the screen is
    // narrower. The height is worked out for 24 less than that width, 976 in the second case, and
    // 24 is added to it again.
    const int wide = std::min(most, std::max(width(), 420));
    const int tall = m_controls->layout()->heightForWidth(wide - 24) + 24;
    m_controlsPopup->resize(wide, tall);
    // The pop-up is a window of its own and is placed in screen coordinates, so the button's
    // corner has to be translated from this window's.
    m_controlsPopup->move(mapToGlobal(m_controlsButton->geometry().bottomLeft()));
    m_controlsPopup->show();
    if (QWidget* first = m_mode)
        first->setFocus(Qt::PopupFocusReason);
}

bool StageWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The Hide event catches every way of closing the pop-up, such as a click beside it or Escape,
    // with no signal needed for each.
    if (watched == m_controlsPopup && event->type() == QEvent::Hide) {
        m_controlsPopup->layout()->removeWidget(m_controls);
        m_controls->setParent(this);
        // Index 1 is the controls' old place, between the button and the meter.
        m_top->insertWidget(1, m_controls);
        m_controls->hide();
        // Hidden and marked as not folded, the controls get past the early return in
        // foldControls() either way: it shows them if they fit by now, or hides them and offers
        // the button again.
        m_folded = false;
        foldControls();
        m_bar->setFocus(Qt::PopupFocusReason);
    }
    return QWidget::eventFilter(watched, event);
}

void StageWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    foldControls();
    showStrings();
}

void StageWindow::newOwnTuning()
{
    bool ok = false;
    const QString name = QInputDialog::getText(this, tr("New tuning"), tr("Name:"), QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return;
    // A name already kept edits that tuning: its notes are offered.
    std::vector<Tuning> all = m_settings.ownTunings();
    auto same = std::find_if(all.begin(), all.end(), [&](const Tuning& t) { return q(t.name) == name; });
    // The limit holds for a new name only, so a tuning can still be edited when the list is full.
    // It is tested before the notes are asked for, so that they are not typed in vain.
    if (same == all.end() && all.size() >= static_cast<std::size_t>(StageViewSettings::MaxOwnTunings)) {
        QMessageBox::warning(this, tr("New tuning"),
                             tr("The tuning is not kept: at most %1 own tunings are kept; delete one first.")
                                 .arg(StageViewSettings::MaxOwnTunings));
        return;
    }
    const QString notes = QInputDialog::getText(this, tr("New tuning"),
                                                tr("Notes, lowest string first (for example D2 A2 D3 G3 B3 E4):"),
                                                QLineEdit::Normal, same != all.end() ? q(notesText(*same)) : QString(),
                                                &ok);
    if (!ok)
        return;
    std::string error;
    const auto t = parseUserTuning(name.toStdString(), notes.toStdString(), &error);
    if (!t) {
        QMessageBox::warning(this, tr("New tuning"), tr("The tuning is not kept: %1").arg(q(error)));
        return;
    }
    // Taken before push_back(), which may invalidate the iterator. For a new name it points to the
    // end, so with three tunings kept the index is 3, the place the new one is about to get.
    const int index = static_cast<int>(same - all.begin());
    if (same != all.end())
        *same = *t;
    else
        all.push_back(*t);
    // Comes before fillTunings(), which reads the list back from the settings.
    m_settings.setOwnTunings(all);
    fillTunings();
    m_tuning->setCurrentIndex(index);
    // Runs the chooser's handler, which saves the name, drops the fixed string and applies the
    // tuning; setting the index alone does none of this. It matters for an edited tuning too,
    // whose index may not change while its notes do.
    emit m_tuning->activated(m_tuning->currentIndex());
}

void StageWindow::deleteOwnTuning()
{
    const int index = m_tuning->currentIndex();
    std::vector<Tuning> all = m_settings.ownTunings();
    if (index < 0 || index >= static_cast<int>(all.size()))
        return;
    const QString name = q(all[static_cast<std::size_t>(index)].name);
    if (QMessageBox::question(this, tr("Delete tuning"), tr("Delete the tuning \"%1\"?").arg(name))
        != QMessageBox::Yes)
        return;
    all.erase(all.begin() + index);
    m_settings.setOwnTunings(all);
    fillTunings();
    // The refilled chooser stands at the first remaining tuning, and its handler saves and applies
    // that one. With none left the index is -1: an empty name is saved and only the Auto button
    // remains.
    emit m_tuning->activated(m_tuning->currentIndex());
}

void StageWindow::showHelp()
{
    // A table: the keys' column lines up in any font and language.
    const std::pair<QString, QString> keys[] = {
        {tr("F1"), tr("this help")},
        {tr("1 to 9"), tr("fix the string of that number")},
        {tr("0"), tr("choose the string from the reading")},
        {tr("Ctrl+M"), tr("chromatic or tuning mode")},
        {tr("Alt+ the underlined letter"), tr("go to that control")},
        {tr("Tab"), tr("next control")},
        {tr("Ctrl+Q"), tr("close")},
    };
    QString rows;
    // The box shows rich text, so each piece is escaped; a "<" or "&" in a translation would
    // otherwise be read as markup.
    for (const auto& [key, what] : keys)
        rows += QStringLiteral("<tr><td style=\"padding-right:16px\"><b>%1</b></td><td>%2</td></tr>")
                    .arg(key.toHtmlEscaped(), what.toHtmlEscaped());
    QMessageBox box(QMessageBox::Information, tr("Stage view help"),
                    QStringLiteral("<p>%1</p><p>%2</p><table>%3</table>")
                        .arg(tr("The stage view listens from the moment it opens.").toHtmlEscaped(),
                             tr("Keys:").toHtmlEscaped(), rows),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("stageHelp"));
    box.setTextFormat(Qt::RichText);
    // exec() runs an event loop of its own, so calls posted to the window still arrive and the
    // reading goes on behind the help.
    box.exec();
}

void StageWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

void StageWindow::closeEvent(QCloseEvent* event)
{
    // The geometry is saved here and not in the destructor, so a window destroyed without being
    // closed leaves the earlier one in the settings.
    m_settings.setGeometry(saveGeometry());
    shutDown();
    event->accept();
    QCoreApplication::quit();
}

void StageWindow::shutDown()
{
    if (m_shutDown)
        return;
    // Set before the stream stops, so that a retry still waiting finds startListening() barred. It
    // also makes the destructor's call after closeEvent() do nothing, and the mute switch is
    // turned off only once from here.
    m_shutDown = true;
    if (m_stream)
        m_stream->stop();
    // With the box on, the switch goes back as it was when it last went on.
    m_mute.off();
}

} // namespace korvelo
