// SPDX-License-Identifier: GPL-3.0-or-later
// The name the real sound server shows for this program's clients.

#include "platform/mm/mixerapi.h"
#include "platform/soundserver/soundsystem.h"
#include "tests/support/realparts.h"
#include "tests/support/serverobjects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace korvelo {
namespace {

// The control device's plug-in opens a client of its own; announced first,
// the server shows it under our name and icon while the mixer is open.
TEST(SoundClientOnTheServer, AnOpenMixerIsListedUnderTheAnnouncedName)
{
    KORVELO_NEEDS_REAL_AUDIO();
    ::unsetenv("PULSE_PROP_OVERRIDE");
    ::unsetenv("PIPEWIRE_PROPS");
    announceSoundClient("Korvelo test", "korvelo");
    ASSERT_EQ(mixerSelectBackend("alsa", std::string()), MMSYSERR_NOERROR);
    HMIXER mixer{};
    ASSERT_EQ(mixerOpen(&mixer, 0, 0, 0, 0), MMSYSERR_NOERROR);
    const auto client = test::waitForServerObject("clients", ::getpid(), std::chrono::seconds(10));
    mixerClose(mixer);
    ASSERT_TRUE(client) << "the server lists no client of this process";
    EXPECT_EQ(test::property(*client, "application.name"), "Korvelo test");
    EXPECT_EQ(test::property(*client, "application.icon_name"), "korvelo");
}

} // namespace
} // namespace korvelo
