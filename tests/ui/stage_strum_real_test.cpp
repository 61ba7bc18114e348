// SPDX-License-Identifier: GPL-3.0-or-later
// The stage view's strum on the real sound server and display: a strum of
// the standard tuning's open strings, rendered here as stiff strings with
// one string left out, played into the test sink over and over; every
// sounding string's card reads its detuning and the left-out string's
// none. And the Strum choice is kept in the settings.

#include "devices/wavetunerdevices.h"
#include "platform/mm/mixerapi.h"
#include "platform/mm/waveapi.h"
#include "tests/support/process.h"
#include "tests/support/realparts.h"
#include "tests/support/serverobjects.h"
#include "tests/support/toneplayer.h"
#include "ui/stage/stagewindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <memory>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

namespace korvelo::test {
namespace {

const std::vector<int> Standard{40, 45, 50, 55, 59, 64};   // E2 A2 D3 G3 B3 E4
// Cents off each string; D3 left out (nothing of its own sounds there:
// only A2's fourth partial lies on its third).
const std::vector<std::optional<double>> Detunes{9.0, -14.0, std::nullopt, 6.0, -11.0, 17.0};
constexpr double Stiffness = 1e-4;
constexpr double StrumSeconds = 2.5;
constexpr double GapSeconds = 0.5;

// One strum and its silence at the player's rate: each string a series of
// partials k f sqrt(1 + B k^2), plucked a seventh of the way along, the
// higher partials decaying faster, struck 12 ms apart from low to high.
std::vector<std::int16_t> renderStrum()
{
    const auto total = static_cast<std::size_t>((StrumSeconds + GapSeconds) * PlayRate);
    const auto ringing = static_cast<std::size_t>(StrumSeconds * PlayRate);
    std::vector<double> v(total, 0.0);
    for (std::size_t s = 0; s < Standard.size(); ++s) {
        if (!Detunes[s])
            continue;
        const double f = 440.0 * std::exp2((Standard[s] - 69) / 12.0 + *Detunes[s] / 1200.0);
        const auto start = static_cast<std::size_t>(0.012 * static_cast<double>(s) * PlayRate);
        for (int k = 1; k * f < 1800.0; ++k) {
            const double w = 2.0 * std::numbers::pi * k * f * std::sqrt(1.0 + Stiffness * k * k) / PlayRate;
            const double amplitude = 2500.0 * std::abs(std::sin(std::numbers::pi * k / 7.0)) / std::pow(k, 1.5);
            const double decay = std::exp(-(1.5 + 0.8 * k) / PlayRate);
            double a = amplitude;
            for (std::size_t n = start; n < ringing; ++n, a *= decay)
                v[n] += a * std::sin(w * static_cast<double>(n - start) + 0.7 * k);
        }
    }
    std::vector<std::int16_t> out(total);
    for (std::size_t n = 0; n < total; ++n)
        out[n] = static_cast<std::int16_t>(std::lround(std::clamp(v[n], -32000.0, 32000.0)));
    return out;
}

// Plays samples over and over into the test sink through a pacat of its
// own, fed from a thread until stopped.
class LoopPlayer {
public:
    explicit LoopPlayer(std::string log) : m_log(std::move(log)) {}
    ~LoopPlayer() { stop(); }
    bool start(std::vector<std::int16_t> samples)
    {
        std::signal(SIGPIPE, SIG_IGN);
        try {
            m_pacat = startQueuedPacat(m_log, 30);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "strum player: %s\n", e.what());
            return false;
        }
        m_thread = std::thread([this, samples = std::move(samples)] {
            while (!m_stop && m_pacat.writeStdin(samples.data(), samples.size() * sizeof(std::int16_t))) {
            }
        });
        return waitForServerObject("sink-inputs", m_pacat.pid(), std::chrono::seconds(10)).has_value();
    }
    void stop()
    {
        m_stop = true;
        if (m_pacat.pid() > 0)
            m_pacat.signal(SIGTERM);
        if (m_thread.joinable())
            m_thread.join();
        if (m_pacat.pid() > 0) {
            m_pacat.stop();
            m_pacat = Process();
        }
    }

private:
    std::string m_log;
    Process m_pacat;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

class StageStrumReal : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVELO_NEEDS_REAL_AUDIO();
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        QCoreApplication::setOrganizationName(QStringLiteral("korvelo-test"));
        QSettings().clear();
        ASSERT_FALSE(envOr("KORVELO_TEST_PLAY_SINK", "").empty()) << "no test sink in the environment";
        ASSERT_EQ(waveSelectBackend({"alsa", "", ""}), MMSYSERR_NOERROR);
        ASSERT_EQ(mixerSelectBackend("alsa", ""), MMSYSERR_NOERROR);
    }
    void TearDown() override { m_window.reset(); }

    void open(StageOverrides o = {})
    {
        m_window = std::make_unique<StageWindow>(m_devices, o);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    std::vector<stage::StringState> cards() const
    {
        return m_window->strumModel().cards(m_window->model().strings());
    }

    QTemporaryDir m_config;
    WaveTunerDevices m_devices;
    std::unique_ptr<StageWindow> m_window;
};

// In tuning mode (a strum fills the cards) and in strum mode.
TEST_F(StageStrumReal, AStrumFillsTheSoundingStringsCards)
{
    const auto strum = renderStrum();
    for (stage::Mode mode : {stage::Mode::Tuning, stage::Mode::Strum}) {
        SCOPED_TRACE(stage::modeId(mode));
        StageOverrides o;
        o.mode = mode;
        o.instrument = "guitar";
        o.tuning = "Normal";
        open(o);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->model().now() > 0.3; }, 5000)) << "not listening";
        LoopPlayer player(m_config.filePath(QStringLiteral("pacat.log")).toStdString());
        ASSERT_TRUE(player.start(strum)) << "the strum does not play";
        const auto allRead = [&] {
            if (mode == stage::Mode::Tuning && !m_window->strumModel().strumming())
                return false;
            const auto c = cards();
            for (std::size_t s = 0; s < c.size(); ++s)
                if (Detunes[s] && !c[s].read)
                    return false;
            return true;
        };
        // Two strums' time at most after the first is heard.
        ASSERT_TRUE(QTest::qWaitFor(allRead, 12000)) << "not every sounding string's card reads";
        const auto c = cards();
        ASSERT_EQ(c.size(), Standard.size());
        const double stiff = 1200.0 * std::log2(std::sqrt(1.0 + Stiffness));
        for (std::size_t s = 0; s < c.size(); ++s) {
            SCOPED_TRACE("string " + std::to_string(s + 1));
            EXPECT_EQ(c[s].note, Standard[s]);
            if (!Detunes[s]) {
                EXPECT_FALSE(c[s].read) << "the string left out reads " << c[s].cents << " c";
                continue;
            }
            // B3 and E4 lie on E2's partials: the reading tells them apart
            // only so far.
            EXPECT_NEAR(c[s].cents, *Detunes[s] + stiff, s >= 4 ? 4.0 : 2.0);
        }
        player.stop();
        m_window.reset();
    }
}

TEST_F(StageStrumReal, TheStrumChoiceIsKept)
{
    open();
    auto* mode = m_window->findChild<QComboBox*>(QStringLiteral("mode"));
    ASSERT_NE(mode, nullptr);
    const int strum = mode->findData(QStringLiteral("strum"));
    ASSERT_GE(strum, 0) << "no Strum among the modes";
    mode->setCurrentIndex(strum);
    emit mode->activated(strum);
    EXPECT_EQ(m_window->model().settings().mode, stage::Mode::Strum);
    EXPECT_EQ(m_window->strumModel().settings().mode, stage::Mode::Strum);
    m_window->close();
    m_window.reset();

    open();
    EXPECT_EQ(m_window->findChild<QComboBox*>(QStringLiteral("mode"))->currentData().toString(), "strum");
    EXPECT_TRUE(m_window->strumModel().active());
    EXPECT_EQ(m_window->strumModel().settings().mode, stage::Mode::Strum);
    m_window.reset();

    // Chromatic from the command line, for this run only: no strum read.
    StageOverrides o;
    o.mode = stage::Mode::Chromatic;
    open(o);
    EXPECT_FALSE(m_window->strumModel().active());
    m_window->close();
    m_window.reset();
    open();
    EXPECT_EQ(m_window->strumModel().settings().mode, stage::Mode::Strum);
}

} // namespace
} // namespace korvelo::test
