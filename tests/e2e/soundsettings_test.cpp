// SPDX-License-Identifier: GPL-3.0-or-later
// The tuner as the desktop's sound settings list it: its capture stream
// named "Korvelo" with the program's icon, as the real sound server reports
// it. (The mixer is open only for a moment at start-up; its client's name
// is checked by the platform suite, which holds the mixer open.)

#include "tests/e2e/harness/needservices.h"
#include "tests/support/process.h"
#include "tests/e2e/harness/tuner.h"
#include "tests/e2e/harness/xsession.h"
#include "tests/support/serverobjects.h"

#include <gtest/gtest.h>

#include <memory>


using namespace std::chrono_literals;

namespace korvelo::e2e {
namespace {

const std::string ProgramPath = KORVELO_PROGRAM;

struct NameRow {
    const char* name;
    const char* kind;      // what `pactl list` lists
    const char* userProps; // the user's own PULSE_PROP_OVERRIDE, or null
    const char* expectedName;
};

void PrintTo(const NameRow& row, std::ostream* os) { *os << row.name; }

class SoundSettingsName : public ::testing::TestWithParam<NameRow> {
protected:
    void SetUp() override
    {
        KORVELO_E2E_NEEDS_SERVICES(true);
        m_x = std::make_unique<XSession>();
    }
    // The next test finds the sink unmuted, however this one ended.
    void TearDown() override
    {
        if (m_x)
            setSinkMuted(envOr("KORVELO_TEST_MUTED_SINK"), false);
    }

    std::unique_ptr<XSession> m_x;
    TempDir m_dir;
};

TEST_P(SoundSettingsName, ShowsTheProgramWithItsIcon)
{
    const NameRow& row = GetParam();
    EnvChanges env = tunerEnvironment();
    if (row.userProps)
        env["PULSE_PROP_OVERRIDE"] = row.userProps;

    TunerSession tuner(*m_x, ProgramPath, {}, env, m_dir.file("korvelo.log"));
    // The capture stream exists only while the tuner listens.
    ASSERT_TRUE(tuner.dismissAbout());
    tuner.clickControl(layout::Tune);
    const auto object = test::waitForServerObject(row.kind, tuner.process().pid(), 10s);
    ASSERT_TRUE(object) << "the server lists no " << row.kind << " of the tuner";
    EXPECT_EQ(test::property(*object, "application.name"), row.expectedName);
    EXPECT_EQ(test::property(*object, "application.icon_name"), "io.github.korvelo.korvelo");

    tuner.closeMainWindow();
    const auto status = tuner.waitForExit(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited && status->code == 0) << status->describe();
}

INSTANTIATE_TEST_SUITE_P(
    Objects, SoundSettingsName,
    ::testing::Values(NameRow{"CaptureStream", "source-outputs", nullptr, "Korvelo"},
                      NameRow{"CaptureStreamsClient", "clients", nullptr, "Korvelo"},
                      NameRow{"TheUsersOwnNameWins", "source-outputs", "application.name=\"My tuner\"",
                              "My tuner"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace korvelo::e2e
