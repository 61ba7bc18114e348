// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow.h"

#include "application.h"
#include "controls.h"
#include "fonts.h"
#include "hints.h"
#include "messages.h"

#include "core/classic/formlayout.h"
#include "core/classic/needle.h"
#include "devices/messageandhalt.h"
#include "ui/help/helpsystem.h"
#include "ui/pictures/pictures.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>

#include <array>
#include <functional>
#include <stdexcept>

namespace korvelo {

namespace {

TMain* g_main = nullptr;

constexpr const char* HelpContextProperty = "korveloHelpContext";

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// "MS Sans Serif" where it is installed, else the plain sans-serif face, at
// a 13-pixel character height whatever the screen's resolution.
QFont windowFont()
{
    return pickFont(sansSerifFamilies(), 13, false);
}

// The two free-standing labels size themselves to their text: the layout's
// widths fit the text in the layout's font, and a wider face in its place
// widens the label to the right instead of cutting the text.
void autoSize(QLabel* label, const QRect& layout)
{
    const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
    label->setGeometry(layout.x(), layout.y(), std::max(layout.width(), textWidth), layout.height());
}

QRect rectOf(const layout::ControlLayout& entry)
{
    return {entry.rect.left, entry.rect.top, entry.rect.width, entry.rect.height};
}

QString captionOf(const layout::ControlLayout& entry)
{
    return QString::fromUtf8(entry.caption);
}

QString hintText(const layout::ControlLayout& entry)
{
    return QString::fromUtf8(entry.hint);
}

}  // namespace

TMain* Main()
{
    return g_main;
}

TMain::TMain(TunerDevices& devices, QWidget* parent)
    : QMainWindow(parent), m_form(*this, devices, [] { Halt(); })
{
    g_main = this;
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QString::fromUtf8(layout::MainCaption));
    // Fixed frame: system menu and minimise box, no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(windowFont());

    m_help = new HelpSystem(this);
    m_hints = new HintTracker(this);

    buildControls();
    buildMenus();

    setFixedSize(layout::MainClientWidth, layout::MainClientHeight + menuBar()->sizeHint().height());

    // The device's notifications come from its own thread: each becomes a
    // queued call on this one.
    devices.setBlockNotice([this] { repostBlock(); });
    guarded([this] {
        watchHints();
        m_form.FormCreate();
    });
}

TMain::~TMain()
{
    m_form.MainDestroy();
    if (g_main == this)
        g_main = nullptr;
}

void TMain::buildControls()
{
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    m_client->setFixedSize(layout::MainClientWidth, layout::MainClientHeight);
    setCentralWidget(m_client);

    // Creation order is stacking order: a later control lies above.
    const auto& image1 = layout::mainControl("Image1");
    m_Image1 = new TImage(m_client);
    m_Image1->setObjectName(QLatin1String(image1.name));
    m_Image1->setGeometry(rectOf(image1));
    m_Image1->setPicture(dialPicture(), true);
    setHint(m_Image1, hintText(image1));

    const auto& image2 = layout::mainControl("Image2");
    m_Image2 = new TImage(m_client);
    m_Image2->setObjectName(QLatin1String(image2.name));
    m_Image2->setGeometry(rectOf(image2));
    setHint(m_Image2, hintText(image2));

    const auto& level = layout::mainControl("Level");
    m_Level = new QLabel(captionOf(level), m_client);
    m_Level->setObjectName(QLatin1String(level.name));
    autoSize(m_Level, rectOf(level));

    const auto& label2 = layout::mainControl("Label2");
    m_Label2 = new QLabel(captionOf(label2), m_client);
    m_Label2->setObjectName(QLatin1String(label2.name));
    autoSize(m_Label2, rectOf(label2));

    const auto& statusBar1 = layout::mainControl("StatusBar1");
    m_StatusBar1 = new TStatusBar({layout::StatusPanelWidths.begin(), layout::StatusPanelWidths.end()},
                                  m_client);
    m_StatusBar1->setObjectName(QLatin1String(statusBar1.name));
    m_StatusBar1->setGeometry(rectOf(statusBar1));

    const auto& groupBox2 = layout::mainControl("GroupBox2");
    m_GroupBox2 = new QGroupBox(captionOf(groupBox2), m_client);
    m_GroupBox2->setObjectName(QLatin1String(groupBox2.name));
    m_GroupBox2->setGeometry(rectOf(groupBox2));
    putCaptionOnFrame(m_GroupBox2);
    setHint(m_GroupBox2, hintText(groupBox2));

    const auto& label1 = layout::mainControl("Label1");
    m_Label1 = new QLabel(captionOf(label1), m_GroupBox2);
    m_Label1->setObjectName(QLatin1String(label1.name));
    m_Label1->setGeometry(rectOf(label1));
    m_Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    m_Tune = addButton(layout::mainControl("Tune"), &MainForm::TuneClick);

    const auto& radioGroup1 = layout::mainControl("RadioGroup1");
    QStringList placeholders;
    for (const char* item : layout::StringPlaceholders)
        placeholders << QLatin1String(item);
    m_RadioGroup1 = new TRadioGroup(captionOf(radioGroup1), placeholders, m_client);
    m_RadioGroup1->setObjectName(QLatin1String(radioGroup1.name));
    m_RadioGroup1->setGeometry(rectOf(radioGroup1));
    m_RadioGroup1->setItemIndex(0);
    setHint(m_RadioGroup1, hintText(radioGroup1));

    const auto& progressBar1 = layout::mainControl("ProgressBar1");
    m_ProgressBar1 = new QProgressBar(m_client);
    m_ProgressBar1->setObjectName(QLatin1String(progressBar1.name));
    m_ProgressBar1->setGeometry(rectOf(progressBar1));
    m_ProgressBar1->setRange(layout::ProgressBar1.min, layout::ProgressBar1.max);
    m_ProgressBar1->setValue(0);
    m_ProgressBar1->setTextVisible(false);
    setHint(m_ProgressBar1, hintText(progressBar1));

    const auto& trackBar1 = layout::mainControl("TrackBar1");
    m_TrackBar1 = new QSlider(Qt::Horizontal, m_client);
    m_TrackBar1->setObjectName(QLatin1String(trackBar1.name));
    m_TrackBar1->setGeometry(rectOf(trackBar1));
    m_TrackBar1->setRange(layout::TrackBar1.min, layout::TrackBar1.max);
    m_TrackBar1->setValue(layout::TrackBar1.position);
    m_TrackBar1->setSingleStep(layout::TrackBar1.lineSize);
    m_TrackBar1->setPageStep(layout::TrackBar1.pageSize);
    m_TrackBar1->setTickPosition(QSlider::NoTicks);
    m_TrackBar1->setTickInterval(layout::TrackBar1.frequency);
    m_TrackBar1->setCursor(Qt::PointingHandCursor);
    m_TrackBar1->setFocusPolicy(Qt::ClickFocus);  // no tab stop
    setHint(m_TrackBar1, hintText(trackBar1));
    // Only a move by the user reports a change: the action signal comes
    // first, then the new value; a value set from code has no action.
    connect(m_TrackBar1, &QSlider::actionTriggered, this, [this](int) { m_trackBarMoved = true; });
    connect(m_TrackBar1, &QSlider::valueChanged, this, [this](int) {
        if (!m_trackBarMoved)
            return;
        m_trackBarMoved = false;
        guarded([this] { m_form.TrackBar1Change(); });
    });

    m_Stop = addButton(layout::mainControl("Stop"), &MainForm::StopClick);

    // Over the dial's window, above every control.
    m_needle = new NeedleLayer(m_client);
    m_needle->setObjectName(QStringLiteral("needle"));
    m_needle->setGeometry(m_Image2->geometry());
    m_needle->raise();

    QWidget::setTabOrder(m_Tune, m_RadioGroup1->button(0));
    for (int i = 1; i < m_RadioGroup1->count(); ++i)
        QWidget::setTabOrder(m_RadioGroup1->button(i - 1), m_RadioGroup1->button(i));
    // GroupBox2 and ProgressBar1 come next in the layout's order but can
    // take no focus, so the chain goes on to Stop.
    QWidget::setTabOrder(m_RadioGroup1->button(m_RadioGroup1->count() - 1), m_TrackBar1);
    QWidget::setTabOrder(m_TrackBar1, m_Stop);
}

QPushButton* TMain::addButton(const layout::ControlLayout& entry, void (MainForm::*handler)())
{
    auto* button = new QPushButton(captionOf(entry), m_client);
    button->setObjectName(QLatin1String(entry.name));
    button->setGeometry(rectOf(entry));
    button->setAutoDefault(false);
    setHint(button, hintText(entry));
    connect(button, &QPushButton::clicked, this,
            [this, handler] { guarded([this, handler] { (m_form.*handler)(); }); });
    return button;
}

void TMain::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    bar->setNativeMenuBar(false);

    m_tuningGroup = new QActionGroup(this);
    m_tuningGroup->setExclusive(true);
    m_tuningItems.resize(TuningCount);

    for (const layout::MenuLayout& entry : layout::mainMenu()) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(entry.caption));
        menu->setObjectName(QLatin1String(entry.name));
        menu->setFont(font());
        menu->setToolTipsVisible(false);
        m_hints->watchMenu(menu);
        menu->installEventFilter(this);

        for (const layout::MenuItemLayout& item : entry.items) {
            if (item.command == layout::MenuCommand::Separator) {
                QAction* separator = menu->addSeparator();
                separator->setObjectName(QLatin1String(item.name));
                continue;
            }
            QAction* action = menu->addAction(QString::fromStdString(item.caption));
            action->setObjectName(QLatin1String(item.name));
            if (!item.hint.empty())
                setHint(action, QString::fromStdString(item.hint));
            if (item.helpContext != 0)
                action->setProperty(HelpContextProperty, item.helpContext);
            connect(action, &QAction::triggered, this,
                    [this, &item] { guarded([this, &item] { m_form.menuCommand(item); }); });
            if (item.command == layout::MenuCommand::Tuning) {
                action->setCheckable(true);
                action->setActionGroup(m_tuningGroup);
                m_tuningItems[item.tuningNumber - 1] = action;
            }
        }
    }
    m_tuningItems[0]->setChecked(true);
}

QAction* TMain::menuItem(const QString& name) const
{
    return findChild<QAction*>(name);
}

QList<QMenu*> TMain::menus() const
{
    QList<QMenu*> list;
    for (QAction* action : menuBar()->actions())
        if (action->menu())
            list.append(action->menu());
    return list;
}

// ---- start-up and shut-down -------------------------------------------

void TMain::watchHints()
{
    // The shut-down handler needs no hook: the destructor runs MainDestroy.
    qApp->installEventFilter(m_hints);
    connect(m_hints, &HintTracker::hintChanged, this,
            [this](const QString& hint) { guarded([this, &hint] { m_form.DisplayHint(hint.toStdString()); }); });
}

void TMain::closeEvent(QCloseEvent* event)
{
    // Closing the main window ends the program, About boxes or not.
    event->accept();
    QMainWindow::closeEvent(event);
    QCoreApplication::quit();
}

void TMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        QRect frame = frameGeometry();
        frame.moveCenter(area.center());
        move(frame.topLeft());
    }
    // No control focused yet: the first tab stop takes the focus.
    if (!focusWidget())
        m_Tune->setFocus(Qt::OtherFocusReason);
}

bool TMain::eventFilter(QObject* watched, QEvent* event)
{
    // F1 on a highlighted menu item opens the item's help topic.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* menu = qobject_cast<QMenu*>(watched);
        if (menu && key->key() == Qt::Key_F1 && menu->activeAction()) {
            const QVariant context = menu->activeAction()->property(HelpContextProperty);
            if (context.isValid()) {
                menu->close();
                guarded([this, context] { m_form.helpContext(context.toInt()); });
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TMain::focusNextPrevChild(bool next)
{
    // As the Tab key does: the next control that takes the focus by Tab,
    // where of a group of radio buttons only the checked one is a stop.
    QWidget* from = focusWidget();
    if (!from)
        return QMainWindow::focusNextPrevChild(next);
    QWidget* w = from;
    for (int guard = 0; guard < 256; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w == from)
            break;
        if (!isAncestorOf(w) || !w->isVisible() || !w->isEnabled() ||
            (w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
            continue;
        if (auto* radio = qobject_cast<QRadioButton*>(w);
            radio && radio->parentWidget() == m_RadioGroup1 && m_RadioGroup1->selectedButton() &&
            !radio->isChecked())
            continue;
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

// ---- general error handling and notifications -------------------------

void TMain::showError(const std::string& text)
{
    showErrorMessage(QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())));
}

void TMain::repostBlock()
{
    QMetaObject::invokeMethod(this, [this] { m_form.blockArrived(); }, Qt::QueuedConnection);
}

// ---- the form's commands ------------------------------------------------

void TMain::closeWindow()
{
    close();
}

void TMain::setHelpFile(const std::string& bareName)
{
    m_help->setHelpFile(fromStd(bareName));
}

void TMain::showHelpTopic(int topic)
{
    m_help->helpContext(topic);
}

void TMain::showAboutBox()
{
    // Owned by the application object: it outlives this handler and stays,
    // shown or hidden, until the program ends.
    createAboutBox();
}

void TMain::setHintText(const std::string& text)
{
    m_StatusBar1->setPanelText(1, fromStd(text));
}

void TMain::DrawNeedle(Extended ratio)
{
    const NeedleGeometry g = needleGeometry(ratio, m_Image1->x(), m_Image1->y());
    m_needle->setNeedle({QPoint(g.s.x, g.s.y), QPoint(g.m.x, g.m.y), QPoint(g.e.x, g.e.y)});
    // Repaints Image2's rectangle now: the old needle goes, the new one is
    // painted above the dial.
    m_needle->repaint();
}

// ---- TuningView -------------------------------------------------------

void TMain::setTuningChecked(std::int32_t tuningNumber)
{
    m_tuningItems.at(tuningNumber - 1)->setChecked(true);
}

void TMain::setTuningTypeText(const std::string& text)
{
    m_Label1->setText(fromStd(text));
}

void TMain::setSelectedStringIndex(std::int32_t itemIndex)
{
    m_RadioGroup1->setItemIndex(itemIndex);
}

void TMain::setStringItem(int index, const std::string& caption)
{
    m_RadioGroup1->setItem(index, fromStd(caption));
}

// ---- CycleControls and CycleOutput ------------------------------------

void TMain::setTuneEnabled(bool enabled)
{
    m_Tune->setEnabled(enabled);
}

void TMain::setStopEnabled(bool enabled)
{
    m_Stop->setEnabled(enabled);
}

bool TMain::stopEnabled() const
{
    return m_Stop->isEnabled();
}

void TMain::focusStringSelector()
{
    // Inside the group only the selected button is a tab stop, so that is
    // where the focus lands.
    if (QRadioButton* button = m_RadioGroup1->selectedButton())
        button->setFocus(Qt::TabFocusReason);
}

void TMain::focusTune()
{
    m_Tune->setFocus(Qt::OtherFocusReason);
}

void TMain::setStatusText(const std::string& text)
{
    m_StatusBar1->setPanelText(0, fromStd(text));
}

void TMain::setLevelPosition(std::int32_t position)
{
    m_levelPosition = position;
    // The bar shows positions below its minimum as empty. reset() repaints
    // even when the bar is empty already, which in silence would be every
    // block; setValue() repaints only for a new value.
    if (position >= m_ProgressBar1->minimum())
        m_ProgressBar1->setValue(std::min(position, m_ProgressBar1->maximum()));
    else if (m_ProgressBar1->value() >= m_ProgressBar1->minimum())
        m_ProgressBar1->reset();
}

std::int32_t TMain::trackBarPosition() const
{
    return m_TrackBar1->value();
}

std::int32_t TMain::selectedStringIndex() const
{
    return m_RadioGroup1->itemIndex();
}

void TMain::drawNeedle(Extended ratio)
{
    DrawNeedle(ratio);
}

void TMain::showReading(const Measurement&, const MeterReading& words)
{
    m_needle->setAccessibleName(fromStd(words.name));
    m_needle->setAccessibleDescription(fromStd(words.description));
}

void TMain::setTrackBarMinimum(std::int32_t minimum)
{
    m_TrackBar1->setMinimum(minimum);
}

void TMain::setProgressBarMinimum(std::int32_t minimum)
{
    m_ProgressBar1->setMinimum(minimum);
}

void TMain::setTrackBarPosition(std::int32_t position)
{
    // Set from code: no change is reported.
    m_trackBarMoved = false;
    m_TrackBar1->setValue(position);
}

}  // namespace korvelo
