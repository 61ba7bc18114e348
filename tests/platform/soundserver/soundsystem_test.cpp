// SPDX-License-Identifier: GPL-3.0-or-later
// How the program names itself to the sound servers: the values of the two
// variables their client libraries read.

#include "platform/soundserver/soundsystem.h"

#include <gtest/gtest.h>

namespace korvelo {
namespace {

// Checks the exact text that soundClientSettings builds from a name, an icon and what the user's
// two variables already hold. One result is a flat list of key="value" pairs, the other holds the
// same pairs inside braces. The rows compare whole strings, spaces included, so a change in how
// the parts are joined shows up here.
struct SettingsRow {
    const char* name;
    const char* theirPulse;
    const char* theirPipewire;
    const char* pulse;
    const char* pipewire;
};

void PrintTo(const SettingsRow& row, std::ostream* os) { *os << row.name; }

class SoundClientSettingsRows : public ::testing::TestWithParam<SettingsRow> {};

TEST_P(SoundClientSettingsRows, OursFirstTheUsersAfter)
{
    const SettingsRow& row = GetParam();
    const SoundClientSettings s = soundClientSettings("Korvelo", "korvelo", row.theirPulse, row.theirPipewire);
    EXPECT_EQ(s.pulseProperties, row.pulse);
    EXPECT_EQ(s.pipewireProperties, row.pipewire);
}

// A null value must give the same text as an empty one. In UsersValuesFollow the user's outer
// braces go but the spaces inside them stay, so with the joining spaces there are two on either
// side of node.latency = 128/48000. Text without braces is taken as it is, even when it repeats
// application.name.
INSTANTIATE_TEST_SUITE_P(
    Variables, SoundClientSettingsRows,
    ::testing::Values(
        SettingsRow{"Unset", nullptr, nullptr,
                    R"(application.name="Korvelo" application.icon_name="korvelo")",
                    R"({ application.name = "Korvelo" application.icon_name = "korvelo" })"},
        SettingsRow{"Empty", "", "", R"(application.name="Korvelo" application.icon_name="korvelo")",
                    R"({ application.name = "Korvelo" application.icon_name = "korvelo" })"},
        SettingsRow{"UsersValuesFollow", "media.role=music", "{ node.latency = 128/48000 }",
                    R"(application.name="Korvelo" application.icon_name="korvelo" media.role=music)",
                    R"({ application.name = "Korvelo" application.icon_name = "korvelo"  node.latency = 128/48000  })"},
        SettingsRow{"UsersObjectWithoutBraces", nullptr, "application.name = Mine",
                    R"(application.name="Korvelo" application.icon_name="korvelo")",
                    R"({ application.name = "Korvelo" application.icon_name = "korvelo" application.name = Mine })"}),
    [](const auto& row) { return std::string(row.param.name); });

// Either character would upset the quoted value around it. They are dropped, not escaped, and in
// both strings.
TEST(SoundClientSettings, QuotesAndBackslashesInANameAreLeftOut)
{
    const SoundClientSettings s = soundClientSettings("Kor\"vel\\o", "icon\"", nullptr, nullptr);
    EXPECT_EQ(s.pulseProperties, R"(application.name="Korvelo" application.icon_name="icon")");
    EXPECT_EQ(s.pipewireProperties, R"({ application.name = "Korvelo" application.icon_name = "icon" })");
}

} // namespace
} // namespace korvelo
