// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and shut-down of the main window on the real sound server
// (scripts/sound-server.sh): the window's own FormCreate and MainDestroy,
// and the default sink's mute switch as the server reports it.

#include "devices/mixer.h"
#include "devices/messageandhalt.h"
#include "devices/wavetunerdevices.h"
#include "devices/wavein.h"
#include "platform/mm/mixerapi.h"
#include "platform/mm/waveapi.h"
#include "tests/support/process.h"
#include "tests/support/realparts.h"
#include "ui/main/application.h"
#include "ui/main/mainwindow.h"
#include "ui/main/messages.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace korvelo::test {
namespace {

std::string pactl(const std::string& args)
{
    return commandOutput("pactl " + args + " 2>&1");
}

class RealLifecycle : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        KORVELO_NEEDS_REAL_AUDIO();
        // The keeper of the switch lies in a runtime folder of the test's
        // own, not in the user's.
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
            m_runtimeBefore = runtime;
        ::setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
        m_sink = envOr("KORVELO_TEST_MUTED_SINK", "");
        ASSERT_FALSE(m_sink.empty()) << "the sound server's environment names no KORVELO_TEST_MUTED_SINK";
        ASSERT_EQ(waveSelectBackend({"alsa", "", ""}), MMSYSERR_NOERROR);
        ASSERT_EQ(mixerSelectBackend("alsa", ""), MMSYSERR_NOERROR);
        setMessagePresenter([this](MessageKind, const QString& text) { m_messages.push_back(text.toStdString()); });
        setShowMessage([](const std::string& text) { showMessageBox(QString::fromStdString(text)); });
        setHalt([] { throw std::runtime_error("Halt"); });
    }
    void TearDown() override
    {
        m_window.reset();
        destroyAboutBoxes();
        setMessagePresenter({});
        if (!m_sink.empty())
            pactl("set-sink-mute " + m_sink + " 0");
        if (m_runtimeBefore)
            ::setenv("XDG_RUNTIME_DIR", m_runtimeBefore->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

    std::string muteOnServer() const { return pactl("get-sink-mute " + m_sink); }

    TempDir m_runtime{"korvelo-runtime"};
    std::optional<std::string> m_runtimeBefore;
    std::string m_sink;
    WaveTunerDevices m_devices;
    std::unique_ptr<TMain> m_window;
    std::vector<std::string> m_messages;
};

// Whether the user's switch was on before the program started.
TEST_P(RealLifecycle, StartUpMutesTheSinkAndShutDownPutsItBack)
{
    const bool before = GetParam();
    ASSERT_EQ(pactl("set-sink-mute " + m_sink + (before ? " 1" : " 0")), "");
    ASSERT_EQ(muteOnServer(), before ? "Mute: yes" : "Mute: no");

    m_window = std::make_unique<TMain>(m_devices);  // FormCreate
    EXPECT_EQ(m_devices.state().MuteWasOn, before);
    EXPECT_EQ(muteOnServer(), "Mute: yes") << "muted while the tuner runs";

    // Shut down while a block is outstanding: the device is open.
    m_window->form().TuneClick();
    ASSERT_NE(m_devices.state().Wav, nullptr) << "Start requested no block";
    m_window.reset();  // MainDestroy
    EXPECT_EQ(muteOnServer(), before ? "Mute: yes" : "Mute: no") << "the switch did not go back";
    EXPECT_EQ(m_devices.state().Mixer, nullptr);
    EXPECT_EQ(m_devices.state().WaveInp, nullptr);
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
}

INSTANTIATE_TEST_SUITE_P(SwitchBefore, RealLifecycle, ::testing::Values(false, true),
                         [](const auto& row) { return std::string(row.param ? "On" : "Off"); });

} // namespace
} // namespace korvelo::test
