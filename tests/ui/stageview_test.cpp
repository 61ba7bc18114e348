// SPDX-License-Identifier: GPL-3.0-or-later
// The stage view on the scripted wave input and mixer: its settings (the
// keys earlier versions wrote, read once, written on change, the own
// tunings bounded however the file was spoilt), an own tuning named on the
// command line that is not kept, and the speakers' box, which keeps the
// switch as it is each time it goes on.

#include "devices/wavetunerdevices.h"
#include "platform/fake/fakemixer.h"
#include "platform/mm/mixerapi.h"
#include "platform/mm/waveapi.h"
#include "ui/stage/stagesettings.h"
#include "ui/stage/stagewindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace korvelo::test {
namespace {

// One settings folder for the whole run (Qt takes the path once a process),
// emptied before each test.
const QTemporaryDir& settingsFolder()
{
    // Built on the first call and destroyed at process exit, when the folder and its contents are
    // removed. Every later call gets the same path.
    static QTemporaryDir dir;
    return dir;
}

class StageViewSettingsTest : public ::testing::Test {
protected:
    // The folder and the organization name must be set before the first default QSettings is made,
    // since both decide which file it opens. The clear() then drops whatever an earlier test left
    // under that name.
    void SetUp() override
    {
        ASSERT_TRUE(settingsFolder().isValid());
        qputenv("XDG_CONFIG_HOME", settingsFolder().path().toLocal8Bit());
        QCoreApplication::setOrganizationName(QStringLiteral("korvelo-test-stageview"));
        QSettings().clear();
    }
    void TearDown() override { QSettings().clear(); }

    // Own tunings written as the view writes them, then the count the file
    // claims set apart (a file spoilt by hand).
    static void writeOwn(const std::vector<std::pair<QString, QString>>& tunings, int claimed = -1)
    {
        // An explicit size makes beginWriteArray write the count itself, so the entries and the
        // size key agree until the claim below replaces it.
        QSettings s;
        s.beginGroup(QStringLiteral("stage"));
        s.beginWriteArray(QStringLiteral("ownTunings"), static_cast<int>(tunings.size()));
        for (std::size_t i = 0; i < tunings.size(); ++i) {
            s.setArrayIndex(static_cast<int>(i));
            s.setValue(QStringLiteral("name"), tunings[i].first);
            s.setValue(QStringLiteral("notes"), tunings[i].second);
        }
        s.endArray();
        // The array is closed but the "stage" group is still open, so this lands on
        // stage/ownTunings/size. A claimed count of -1 leaves the true one, and the entries
        // themselves stay as written.
        if (claimed >= 0)
            s.setValue(QStringLiteral("ownTunings/size"), claimed);
    }
};

TEST_F(StageViewSettingsTest, TheKeysOfEarlierVersionsLoadAndEachChangeIsWritten)
{
    {
        QSettings s;
        s.setValue(QStringLiteral("stage/mode"), QStringLiteral("chromatic"));
        s.setValue(QStringLiteral("stage/instrument"), QStringLiteral("bass5"));
        s.setValue(QStringLiteral("stage/tuning"), QStringLiteral("Standard"));
        // The reference is kept as a whole number of tenths of a hertz: 4425 is 442.5 Hz.
        s.setValue(QStringLiteral("stage/reference"), 4425);
        s.setValue(QStringLiteral("stage/mute"), true);
        s.setValue(QStringLiteral("stage/largeText"), true);
        s.setValue(QStringLiteral("stage/input"), QStringLiteral("pulse:mic"));
        // The length is passed explicitly because these are raw bytes, not text; they must come
        // back from the settings unchanged.
        s.setValue(QStringLiteral("stage/geometry"), QByteArray("\x01\x02", 2));
        s.setValue(QStringLiteral("stage/string"), 3);
    }
    StageViewSettings settings;
    EXPECT_EQ(settings.mode(), "chromatic");
    EXPECT_EQ(settings.instrument(), "bass5");
    EXPECT_EQ(settings.tuning(), "Standard");
    EXPECT_EQ(settings.referenceTenths(), 4425);
    EXPECT_TRUE(settings.mute());
    EXPECT_TRUE(settings.largeText());
    EXPECT_EQ(settings.input(), "pulse:mic");
    EXPECT_EQ(settings.geometry(), QByteArray("\x01\x02", 2));
    EXPECT_EQ(settings.string(), 3);

    // Each change reaches the file at once, under the same key.
    settings.setMode(QStringLiteral("tuning"));
    settings.setReferenceTenths(4400);
    settings.setMute(false);
    settings.setString(-1);
    // QSettings objects on the same file within one process see each other's changes at once, so
    // no sync() is needed before these reads.
    QSettings s;
    EXPECT_EQ(s.value(QStringLiteral("stage/mode")).toString(), "tuning");
    EXPECT_EQ(s.value(QStringLiteral("stage/reference")).toInt(), 4400);
    EXPECT_FALSE(s.value(QStringLiteral("stage/mute")).toBool());
    EXPECT_EQ(s.value(QStringLiteral("stage/string")).toInt(), -1);
    EXPECT_EQ(StageViewSettings().mode(), "tuning") << "read back by the next run";
}

TEST_F(StageViewSettingsTest, DefaultsAndAReferenceOutOfRange)
{
    StageViewSettings empty;
    EXPECT_EQ(empty.mode(), "tuning");
    EXPECT_EQ(empty.instrument(), "guitar");
    EXPECT_EQ(empty.referenceTenths(), stage::ReferenceDefaultTenths);
    EXPECT_FALSE(empty.mute());
    EXPECT_EQ(empty.input(), "default");
    EXPECT_EQ(empty.string(), -1);
    EXPECT_TRUE(empty.ownTunings().empty());
    // 5000 tenths is 500 Hz, above the 466 Hz top of the range. The value is replaced by the
    // default, not clamped to the nearest limit.
    QSettings().setValue(QStringLiteral("stage/reference"), 5000);  // edited by hand
    EXPECT_EQ(StageViewSettings().referenceTenths(), stage::ReferenceDefaultTenths);
}

TEST_F(StageViewSettingsTest, OwnTuningsAreReadOnceAndBounded)
{
    // The limit counts characters, not encoded bytes: a check on the 80 bytes would wrongly drop
    // this name.
    const QString forty = QString(40, QChar(0xfc));  // 40 characters, 80 bytes in UTF-8
    // The rows sit on both sides of each limit: 40 and 41 characters, 12 and 13 strings. In
    // "Spoilt" the first note is good and H2 is not, and the whole tuning goes, not just the bad
    // note.
    writeOwn({{"Open G", "D2 G2 D3 G3 B3 D4"},
              {"Spoilt", "D2 H2"},
              {forty, "E2 A2"},
              {QString(41, QLatin1Char('x')), "E2 A2"},
              {"Thirteen", "E2 A2 D3 G3 B3 E4 E2 A2 D3 G3 B3 E4 E2"},
              {"Twelve", "E2 A2 D3 G3 B3 E4 E2 A2 D3 G3 B3 E4"}});
    StageViewSettings settings;
    std::vector<std::string> names;
    for (const stage::Tuning& t : settings.ownTunings())
        names.push_back(t.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Open G", forty.toStdString(), "Twelve"}))
        << "a spoilt name or notes, a name over 40 characters and 13 strings are left out";

    // Read once: what the file says later is not read again.
    writeOwn({{"Other", "E2"}});
    // The second write sets the size to 1 but doesn't remove the old entries 2 to 6 from the file.
    // The new object below must therefore go by the size and find one tuning, while this one still
    // holds its three.
    EXPECT_EQ(settings.ownTunings().size(), 3u);
    EXPECT_EQ(StageViewSettings().ownTunings().size(), 1u);
}

TEST_F(StageViewSettingsTest, AFileClaimingMoreOwnTuningsThanTheBoundIsReadToTheBound)
{
    std::vector<std::pair<QString, QString>> many;
    // One more than the bound, named from T0 up. As T199 must be the last one read, the bound is
    // 200 and T200 is the entry left out.
    for (int i = 0; i < StageViewSettings::MaxOwnTunings + 1; ++i)
        many.emplace_back(QStringLiteral("T%1").arg(i), QStringLiteral("E2"));
    // With -1 the file truthfully claims 201 entries. INT_MAX checks that the claimed count is
    // capped before it drives a loop or an allocation.
    for (const int claimed : {-1, INT_MAX}) {
        SCOPED_TRACE(claimed);
        writeOwn(many, claimed);
        StageViewSettings settings;
        ASSERT_EQ(settings.ownTunings().size(), static_cast<std::size_t>(StageViewSettings::MaxOwnTunings));
        EXPECT_EQ(settings.ownTunings().back().name, "T199") << "the one past the bound is left out";
        // And no more are kept than are read.
        std::vector<stage::Tuning> more = settings.ownTunings();
        // The list is already full, so this makes 201. setOwnTunings must refuse it as a whole and
        // leave the kept list as it was, not cut it to fit.
        more.push_back({"One more", {40}});
        EXPECT_FALSE(settings.setOwnTunings(more));
        EXPECT_EQ(settings.ownTunings().size(), static_cast<std::size_t>(StageViewSettings::MaxOwnTunings));
    }
}

TEST_F(StageViewSettingsTest, AnOwnTuningNotKeptIsRefusedLikeABuiltInOne)
{
    EXPECT_EQ(ownTuningProblem(StageViewSettings(), "Nonesuch").toStdString(),
              "--tuning: own has no tuning 'Nonesuch' (it has none yet: the stage view's New tuning makes one)");
    writeOwn({{"Open G", "D2 G2 D3 G3 B3 D4"}, {"Open D", "D2 A2 D3 F#3 A3 D4"}});
    const StageViewSettings settings;
    EXPECT_EQ(ownTuningProblem(settings, "Nonesuch").toStdString(),
              "--tuning: own has no tuning 'Nonesuch' (it has: Open G, Open D)");
    EXPECT_TRUE(ownTuningProblem(settings, "Open D").isEmpty());
}

#ifdef KORVELO_PROGRAM
// The program itself ends with the message before any window opens.
TEST_F(StageViewSettingsTest, TheProgramRefusesAnOwnTuningNotKept)
{
    // The program's own settings file, in a folder of this test alone.
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    {
        // The path is where Qt looks under XDG_CONFIG_HOME for the program's settings. The block
        // matters: the destructor of s writes the file to disk, and another process can only see
        // what is there when it starts.
        QSettings s(config.filePath(QStringLiteral("korvelo/korvelo.conf")), QSettings::IniFormat);
        s.beginWriteArray(QStringLiteral("stage/ownTunings"), 1);
        s.setArrayIndex(0);
        s.setValue(QStringLiteral("name"), QStringLiteral("Open G"));
        s.setValue(QStringLiteral("notes"), QStringLiteral("D2 G2 D3 G3 B3 D4"));
        s.endArray();
    }
    QProcess program;
    // Starting from the system environment keeps what the program needs to load, such as library
    // paths; the three entries below override only the display, the sound backend and the settings
    // folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KORVELO_BACKEND"), QStringLiteral("fake"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KORVELO_PROGRAM),
                  {QStringLiteral("--stage"), QStringLiteral("--instrument"), QStringLiteral("own"),
                   QStringLiteral("--tuning"), QStringLiteral("Nonesuch")});
    // False also when the program can't start or is still running after 30 seconds, as it would be
    // if it opened its window instead of refusing.
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("korvelo: --tuning: own has no tuning 'Nonesuch' (it has: Open G)\n")))
        << said.toStdString();
}
#endif

// The speakers' box on the scripted mixer: each step, then whether the
// switch is muted after it.
class StageViewMuteTest : public StageViewSettingsTest {
protected:
    // Only the most derived SetUp is run by the framework, so the settings folder is prepared by
    // calling the base. The fake backend has to be selected before its pointer is fetched.
    void SetUp() override
    {
        StageViewSettingsTest::SetUp();
        ASSERT_EQ(waveSelectBackend({"fake", "", ""}), MMSYSERR_NOERROR);
        ASSERT_EQ(mixerSelectBackend("fake", ""), MMSYSERR_NOERROR);
        mixer = mixerFakeBackend();
        ASSERT_NE(mixer, nullptr);
    }
    FakeMixerBackend* mixer = nullptr;
};

TEST_F(StageViewMuteTest, TheBoxKeepsTheSwitchAsItIsEachTimeItGoesOn)
{
    struct Row {
        const char* what;
        bool mutedBefore;
        std::vector<std::pair<std::string, bool>> steps;  // "on", "off", "by hand on/off", "quit"; muted after
    };
    // In the first row, the first "on" finds the switch unmuted and "off" puts that back. The user
    // then mutes, so the second "on" must remember muted; restoring the state from the first turn
    // would wrongly unmute at the last "off". The third row is the mirror case: the switch is
    // unmuted by hand before the last "on", so quitting must unmute it.
    const std::vector<Row> rows = {
        {"muted by hand between two turns of the box",
         false,
         {{"on", true}, {"off", false}, {"by hand on", true}, {"on", true}, {"off", true}}},
        {"quit with the box on: as at its last turn-on",
         false,
         {{"on", true}, {"off", false}, {"by hand on", true}, {"on", true}, {"quit", true}}},
        {"unmuted by hand, then quit with the box on",
         true,
         {{"on", true}, {"off", true}, {"by hand off", false}, {"on", true}, {"quit", false}}},
        {"quit with the box off: the switch left as the user set it",
         false,
         {{"on", true}, {"off", false}, {"by hand on", true}, {"quit", true}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A mute setting kept from the row before could open the next window with its box already
        // on, and each row has to start with it off.
        QSettings().clear();
        mixer->setMuted(r.mutedBefore);
        // Declared before the window so that it is destroyed after it.
        WaveTunerDevices devices;
        auto window = std::make_unique<StageWindow>(devices, StageOverrides{});
        // The window owns the box, so this pointer dangles once "quit" destroys the window. That
        // step must stay the last of its row.
        auto* box = window->findChild<QCheckBox*>(QStringLiteral("mute"));
        ASSERT_NE(box, nullptr);
        ASSERT_FALSE(box->isChecked());
        EXPECT_EQ(mixer->muted(), r.mutedBefore) << "the switch is left alone at the start";
        for (const auto& [step, muted] : r.steps) {
            SCOPED_TRACE(step);
            // setChecked signals only a real change of state, so a row has to alternate "on" and
            // "off" for each to have an effect.
            if (step == "on" || step == "off")
                box->setChecked(step == "on");
            else if (step == "by hand on" || step == "by hand off")
                mixer->setMuted(step == "by hand on");
            else
                window.reset();
            EXPECT_EQ(mixer->muted(), muted);
        }
        // Closes the window for rows that don't end in "quit"; after a "quit" the pointer is
        // already null and this does nothing.
        window.reset();
    }
}

} // namespace
} // namespace korvelo::test
