# SPDX-License-Identifier: GPL-3.0-or-later
# The rooms and what each may include besides itself, read by the build's
# check (rooms.cmake) and held to docs/ARCHITECTURE.md's table by the test
# rooms.DocumentedTableIsTheChecked.
# room | the rooms it may include besides itself ("core" stands for all
# three of core's rooms, "platform" for all of platform's). Order matters
# only for reading: the longest matching room names a file's room.
set(korvelo_rooms
    "core/analysis|"
    "core/classic|core/analysis"
    "core/stage|core/analysis core/classic"
    # multimedia.h chooses the API the devices are written against: the
    # system's (platform/win32/winmm.h) or ours.
    "platform/mm|platform/win32"
    "platform/fake|platform/mm"
    "platform/alsa|platform/mm"
    "platform/recording|platform/mm"
    "platform/soundserver|platform/mm platform/alsa"
    "platform/mute|platform/mm platform/soundserver"
    "platform/win32|"
    "devices|core platform"
    "ui|core devices platform"
    "win32|core devices platform"
    "app|core devices platform ui"
    "tools|core devices platform")
