// SPDX-License-Identifier: GPL-3.0-or-later
// The capture cycle through the window: Start, listening, recording,
// analysis, Stop, with the scripted device and its notifications.

#include "fixture.h"

#include "core/classic/fftunit.h"
#include "core/classic/needle.h"
#include "core/classic/precisereading.h"
#include "core/classic/tunings.h"
#include "platform/fake/fakewave.h"
#include "platform/mm/wavebackend.h"
#include "ui/help/helpsystem.h"
#include "ui/main/messages.h"
#include "ui/main/controls.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace korvelo::test {
namespace {

// A square wave of amplitude a: every sample deviates by a from the mid
// level, so the block's level is a.
std::vector<std::int16_t> square(std::size_t n, std::int16_t a, std::size_t halfPeriod = 4)
{
    std::vector<std::int16_t> s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = (i / halfPeriod) % 2 ? static_cast<std::int16_t>(-a) : a;
    return s;
}

std::vector<std::int16_t> sine(std::size_t n, double hz, double amplitude)
{
    std::vector<std::int16_t> s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * double(i) / 4096.0)));
    return s;
}

class CycleTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        createWindow();
        QApplication::setActiveWindow(window.get());
        fake = waveFakeBackend();
        ASSERT_NE(fake, nullptr);
        fake->clearCalls();
    }

    // One block given back by the device, handled as the message loop does.
    void complete(const std::vector<std::int16_t>& samples)
    {
        fake->feedSamples16(samples);
        EXPECT_EQ(fake->pendingNotifications(), 1u);
        fake->deliverNotifications();
        settle();
    }

    QString status() const { return window->statusBar1()->panelText(0); }

    // Stop, and the partly filled block Stop gives back arrives and is ignored.
    void stopAndDrain()
    {
        window->form().StopClick();
        fake->deliverNotifications();
        settle();
    }

    // The sample count of the block the device was last given.
    DWORD lastBlockSamples() const
    {
        DWORD bytes = 0;
        for (const FakeWaveCall& c : fake->calls())
            if (c.function == "waveInAddBuffer")
                bytes = c.bufferLength;
        return bytes / 2;
    }

    std::size_t count(const std::string& function) const
    {
        const auto names = fake->callNames();
        return static_cast<std::size_t>(std::count(names.begin(), names.end(), function));
    }

    FakeWaveBackend* fake = nullptr;
};

TEST_F(CycleTest, StartListenRecordAnalyseAndListenAgain)
{
    window->radioGroup1()->setItemIndex(1);  // string 2, A 110 Hz
    QTest::mouseClick(window->tune(), Qt::LeftButton);
    EXPECT_FALSE(window->tune()->isEnabled());
    EXPECT_TRUE(window->stop()->isEnabled());
    EXPECT_EQ(window->focusWidget(), window->radioGroup1()->button(1)) << "focus on the selected string";
    EXPECT_EQ(status(), QStringLiteral("Listening..."));
    EXPECT_TRUE(fake->isOpen());
    EXPECT_EQ(lastBlockSamples(), 128u);

    // Quiet: listening goes on, the bar shows the level.
    complete(square(128, 300));
    EXPECT_EQ(status(), QStringLiteral("Listening..."));
    EXPECT_EQ(window->levelPosition(), 300);
    EXPECT_EQ(lastBlockSamples(), 128u);
    EXPECT_FALSE(window->needleLayer()->needle().has_value());

    // At the threshold exactly: one recording block.
    complete(square(128, 400));
    EXPECT_EQ(status(), QStringLiteral("Recording..."));
    EXPECT_EQ(window->levelPosition(), 400);
    EXPECT_EQ(lastBlockSamples(), 2048u);
    EXPECT_EQ(window->progressBar1()->value(), 400);

    // The recorded block, a little sharp of 110 Hz, moves the needle right
    // of upright and listening resumes.
    complete(sine(2048, 111.0, 3000.0));
    EXPECT_EQ(status(), QStringLiteral("Listening..."));
    EXPECT_EQ(lastBlockSamples(), 128u);
    EXPECT_GT(window->levelPosition(), 1000);
    EXPECT_EQ(window->progressBar1()->value(), window->levelPosition());
    ASSERT_TRUE(window->needleLayer()->needle().has_value());
    const NeedleSegments needle = *window->needleLayer()->needle();
    EXPECT_GT(needle.e.x(), 258);
    EXPECT_LT(needle.e.x(), 280);
    EXPECT_NEAR(fft().MeasuredFreq, 111.0, 0.5);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// While the tuner listens to a steady input, nothing on the window changes
// after the first block, so nothing is painted again: a quiet block below
// the bar's range (the bar stays empty) and one inside it.
TEST_F(CycleTest, RepeatedQuietBlocksRepaintNothing)
{
    for (const std::int16_t level : {std::int16_t{0}, std::int16_t{120}, std::int16_t{300}}) {
        SCOPED_TRACE(level);
        window->form().TuneClick();
        complete(square(128, level));
        ASSERT_EQ(status(), QStringLiteral("Listening..."));
        ASSERT_EQ(window->levelPosition(), level);

        PaintCounter bar(window->progressBar1());
        PaintCounter panel(window->statusBar1()->panel(0));
        PaintCounter needle(window->needleLayer());
        for (int block = 0; block < 5; ++block)
            complete(square(128, level));
        EXPECT_EQ(window->levelPosition(), level);
        EXPECT_EQ(bar.paints, 0) << "level bar";
        EXPECT_EQ(panel.paints, 0) << "status panel";
        EXPECT_EQ(needle.paints, 0) << "needle";
        window->form().StopClick();
        fake->deliverNotifications();
        settle();
    }
}

TEST_F(CycleTest, SliderMovedByTheUserSetsTheThreshold)
{
    QSlider* slider = window->trackBar1();
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);  // one line: 450 + 20
    EXPECT_EQ(slider->value(), 470);
    EXPECT_EQ(fft().Threshold, 470);
    QTest::keyClick(slider, Qt::Key_PageDown);
    EXPECT_EQ(fft().Threshold, 370);
    // A position set from code reports nothing.
    slider->setValue(1500);
    EXPECT_EQ(fft().Threshold, 370);

    window->form().TuneClick();
    complete(square(128, 380));
    EXPECT_EQ(status(), QStringLiteral("Recording..."));
}

TEST_F(CycleTest, StopDuringARecordingThenStart)
{
    window->form().TuneClick();
    complete(square(128, 1000));
    ASSERT_EQ(status(), QStringLiteral("Recording..."));
    fake->clearCalls();

    QTest::mouseClick(window->stop(), Qt::LeftButton);
    EXPECT_TRUE(window->tune()->isEnabled());
    EXPECT_FALSE(window->stop()->isEnabled());
    EXPECT_EQ(window->focusWidget(), window->tune());
    EXPECT_EQ(status(), QStringLiteral("Press start to begin."));
    EXPECT_EQ(window->levelPosition(), 0);
    EXPECT_LT(window->progressBar1()->value(), window->progressBar1()->minimum()) << "bar shows empty";
    EXPECT_FALSE(fake->isOpen());
    EXPECT_EQ(count("waveInClose"), 1u);

    // The partly filled buffer comes back and is ignored.
    const auto callsBefore = fake->callNames();
    ASSERT_EQ(fake->deliverNotifications(), 1u);
    settle();
    EXPECT_EQ(fake->callNames(), callsBefore) << "no device call";
    EXPECT_EQ(status(), QStringLiteral("Press start to begin."));
    EXPECT_EQ(window->levelPosition(), 0);

    // Start again: a fresh listening block.
    window->form().TuneClick();
    EXPECT_EQ(status(), QStringLiteral("Listening..."));
    EXPECT_EQ(lastBlockSamples(), 128u);
    complete(square(128, 200));
    EXPECT_EQ(status(), QStringLiteral("Listening..."));
}

TEST_F(CycleTest, ANotificationAfterStopChangesNothing)
{
    window->form().TuneClick();
    window->form().StopClick();
    fake->deliverNotifications();
    settle();
    const auto calls = fake->callNames();
    const QString before = status();
    // One more, as a late device might send.
    fake->feedSamples16(square(128, 5000));
    fake->deliverNotifications();
    settle();
    EXPECT_EQ(fake->callNames(), calls);
    EXPECT_EQ(status(), before);
    EXPECT_EQ(window->levelPosition(), 0);
    EXPECT_TRUE(window->tune()->isEnabled());
}

TEST_F(CycleTest, AnErrorInTheBlockHandlerIsShownAndTheProgramGoesOn)
{
    window->form().TuneClick();
    complete(square(128, 1000));
    ASSERT_EQ(status(), QStringLiteral("Recording..."));
    // A tuning number outside the table makes the analysis fail.
    window->form().TuningIndex = 12;
    fake->clearCalls();
    complete(sine(2048, 82.0, 3000.0));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("error: "))) << messages[0].toStdString();
    // The cycle halts with the buttons in the running state.
    EXPECT_FALSE(window->tune()->isEnabled());
    EXPECT_TRUE(window->stop()->isEnabled());
    EXPECT_EQ(status(), QStringLiteral("Recording..."));
    EXPECT_FALSE(fake->isOpen());
    EXPECT_EQ(count("waveInOpen"), 0u) << "no new block requested";
    EXPECT_TRUE(window->isVisible());

    // Stop finds the device closed; a new tuning and Start work again.
    window->form().StopClick();
    EXPECT_EQ(count("waveInClose"), 1u);
    window->menuItem(QStringLiteral("Normal1"))->trigger();
    window->form().TuneClick();
    EXPECT_EQ(status(), QStringLiteral("Listening..."));
    EXPECT_TRUE(fake->isOpen());
}

TEST_F(CycleTest, ABlockHandedBackWhileStartShowsAMessageWaitsUntilStartHasReturned)
{
    // waveInStart fails and Start reports it in a box; while the box is
    // open (its loop runs queued calls) the device hands a block back.
    fake->queueResult("waveInStart", MMSYSERR_ERROR);
    std::size_t closesInsideTheBox = 99;
    setMessagePresenter([&](MessageKind, const QString&) {
        wavePostToSink({static_cast<HWND>(TMain::WindowHandle), MM_WIM_DATA, HWAVEIN{}, nullptr});
        settle();
        closesInsideTheBox = count("waveInClose");
    });
    window->form().TuneClick();
    EXPECT_EQ(closesInsideTheBox, 0u) << "the block handler ran inside Start";
    settle();
    EXPECT_EQ(count("waveInClose"), 1u) << "the block is handled once Start has returned";
}

TEST_F(CycleTest, TheCycleGoesOnWhileAnotherCommandShowsAMessage)
{
    QTemporaryDir empty;
    window->helpSystem()->setSearchFolders({empty.path()});
    window->form().TuneClick();
    QString statusInsideTheBox;
    window->helpSystem()->setComplaintHandler([&](const QString&) {
        complete(square(128, 1000));
        statusInsideTheBox = status();
    });
    window->menuItem(QStringLiteral("Introduction1"))->trigger();
    EXPECT_EQ(statusInsideTheBox, QStringLiteral("Recording..."));
}

// The blocks of one measurement: a loud listening block, then the recorded one.
std::vector<float> onSampleScale(const std::vector<std::int16_t>& block)
{
    std::vector<float> out;
    for (const std::int16_t v : block)
        out.push_back(static_cast<float>(v + 32768));
    return out;
}

// Read precisely, the needle goes where the precise reading of the block
// puts it, and only there: the tuner's own reading of the same block is
// elsewhere.
TEST_F(CycleTest, PreciseReadingSwingsTheNeedleFromThePreciseEstimate)
{
    window->setPreciseReading(true);
    window->radioGroup1()->button(1)->click();  // A, 110 Hz
    window->form().TuneClick();
    complete(square(128, 1000));
    const auto block = sine(2048, 110.0 * std::pow(2.0, 7.3 / 1200.0), 6000.0);
    complete(block);
    const auto samples = onSampleScale(block);
    const auto precise = PreciseFrequency(samples.data(), RecordBlock, 110.0f);
    ASSERT_TRUE(precise.has_value());
    EXPECT_EQ(fft().MeasuredFreq, static_cast<float>(*precise));
    const Extended ratio = static_cast<Extended>(fft().MeasuredFreq) / 110.0L;
    const NeedleGeometry g = needleGeometry(ratio, window->image1()->x(), window->image1()->y());
    ASSERT_TRUE(window->needleLayer()->needle().has_value());
    EXPECT_EQ(window->needleLayer()->needle()->e, QPoint(g.e.x, g.e.y));
    EXPECT_EQ(status(), QStringLiteral("Listening..."));

    stopAndDrain();
    window->setPreciseReading(false);
    window->form().TuneClick();
    complete(square(128, 1000));
    complete(block);
    EXPECT_NE(fft().MeasuredFreq, static_cast<float>(*precise))
        << "the tuner's own reading of the block should differ from the precise one";
}

QString accessibleText(QWidget* widget, QAccessible::Text which)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(which) : QStringLiteral("(no accessible interface)");
}

// The meter tells assistive technology what it shows, after every
// measurement, and nothing of it is drawn.
TEST_F(CycleTest, MeterTellsItsReadingToAssistiveTechnology)
{
    QWidget* meter = window->needleLayer();
    EXPECT_EQ(accessibleText(meter, QAccessible::Name), QStringLiteral("String 1 (E): no reading"));
    EXPECT_EQ(accessibleText(meter, QAccessible::Description),
              QStringLiteral("Nothing measured against 82.36 Hz"));

    window->setPreciseReading(true);
    struct Step {
        int string;
        std::vector<std::int16_t> block;
        const char* name;
    };
    const Step steps[] = {
        {0, sine(2048, 82.36 * std::pow(2.0, -3.2 / 1200.0), 5000.0), "String 1 (E): 3 cents flat"},
        {3, sine(2048, 196.0 * std::pow(2.0, 12.0 / 1200.0), 5000.0), "String 4 (G): 12 cents sharp"},
        {3, sine(2048, 196.0 * std::pow(2.0, 0.2 / 1200.0), 5000.0), "String 4 (G): in tune"},
        // Nothing in the G string's window: no reading, the needle stays.
        {3, sine(2048, 100.0, 5000.0), "String 4 (G): no reading"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        window->radioGroup1()->button(step.string)->click();
        window->form().TuneClick();
        complete(square(128, 1000));
        const QImage before = grabClient(*window);
        const auto needleBefore = window->needleLayer()->needle();
        complete(step.block);
        EXPECT_EQ(accessibleText(meter, QAccessible::Name), QString::fromLatin1(step.name));
        EXPECT_EQ(meter->accessibleName(), QString::fromLatin1(step.name));
        EXPECT_TRUE(accessibleText(meter, QAccessible::Description).contains(QStringLiteral(" Hz")));
        if (QString::fromLatin1(step.name).endsWith(QStringLiteral("no reading"))) {
            ASSERT_EQ(window->needleLayer()->needle().has_value(), needleBefore.has_value());
            if (needleBefore) {
                EXPECT_EQ(window->needleLayer()->needle()->e, needleBefore->e);
            }
            // The dial and its needle: the status and level bar do change.
            const QRect dial = window->needleLayer()->geometry();
            EXPECT_EQ(grabClient(*window).copy(dial), before.copy(dial)) << "the reading changed the dial";
        }
        stopAndDrain();
    }
}

}  // namespace
}  // namespace korvelo::test
