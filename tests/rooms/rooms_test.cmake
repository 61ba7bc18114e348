# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DKORVELO_CHECK=cmake/rooms.cmake -DKORVELO_WORK=<scratch> -P rooms_test.cmake
#
# Each case is a tree of a few files on top of one in order, and what the
# check must say of it: nothing (it passes), or the message naming the
# fault. A case's files are "path=line|line|..." with "|" between lines.
cmake_minimum_required(VERSION 3.25)

# A tree in order: each room including what it may.
set(base
    "core/CMakeLists.txt=# a build file may lie at the top"
    "core/analysis/transform.h=#pragma once|#include <vector>"
    "core/analysis/pitch.h=#pragma once|#include \"core/analysis/transform.h\""
    "core/classic/tunings.h=#pragma once|#include \"core/analysis/pitch.h\"|#include <cstdint>"
    "core/stage/model.h=#pragma once|#include \"core/classic/tunings.h\"|#include \"core/analysis/pitch.h\""
    "platform/mm/api.h=#pragma once"
    "platform/mm/api.cpp=#include \"platform/mm/api.h\""
    "platform/alsa/errors.h=#pragma once|#include \"platform/mm/api.h\"|#include <alsa/asoundlib.h>"
    "platform/soundserver/system.cpp=#include \"platform/alsa/errors.h\""
    "platform/fake/fakewave.h=#include \"platform/mm/api.h\""
    "devices/wavein.h=#include \"platform/mm/api.h\"|#include \"core/classic/tunings.h\""
    "ui/main/window.cpp=#include \"window.h\"|#include \"devices/wavein.h\"|#include <QWidget>"
    "app/main.cpp=#include \"ui/main/window.h\"")

# name | extra files (";" between) | what the check says ("" = passes)
set(cases
    "in order||"
    "analysis reaching up into classic|core/analysis/up.h=#pragma once|// the classic tuner's tunings|#include \"core/classic/tunings.h\"|core/analysis/up.h:3: #include \"core/classic/tunings.h\": core/analysis may include only core/analysis"
    "classic reaching up into stage|core/classic/up.cpp=#include \"core/stage/model.h\"|core/classic/up.cpp:1: #include \"core/stage/model.h\": core/classic may include only core/analysis, core/classic"
    "the core including a library beside the standard|core/stage/text.h=#pragma once|#include <QString>|core/stage/text.h:2: #include <QString>: core/stage is the standard library only"
    "a fake reaching across into ALSA|platform/fake/fakemixer.cpp=#include \"platform/alsa/errors.h\"|platform/fake/fakemixer.cpp:1: #include \"platform/alsa/errors.h\": platform/fake may include only platform/mm, platform/fake"
    "the API reaching up into the sound server|platform/mm/engine.cpp=#include <thread>||#include \"platform/soundserver/system.h\"|platform/mm/engine.cpp:3: #include \"platform/soundserver/system.h\": platform/mm may include only platform/win32, platform/mm"
    "the devices reaching up into the window|devices/mixer.cpp=#include \"ui/main/window.h\"|devices/mixer.cpp:1: #include \"ui/main/window.h\": devices may include only core, platform, devices"
    "the window reaching up into the program|ui/main/other.cpp=#include \"app/options.h\"|ui/main/other.cpp:1: #include \"app/options.h\": ui may include only core, devices, platform, ui"
    "a core include not named from the root|core/classic/needle.cpp=#include \"needle.h\"|core/classic/needle.cpp:1: #include \"needle.h\": includes are named from the root"
    "a source directly in core|core/numbers.cpp=int numbers()|core/numbers.cpp: a file directly in core/"
    "a source directly in platform|platform/layer.h=#pragma once|platform/layer.h: a file directly in platform/"
    "a folder of core that is no room|core/extra/thing.h=#pragma once|core/extra/: a folder that is no room"
    "two headers with one name|devices/api.h=#pragma once|platform/mm/api.h: the same file name as devices/api.h")

set(failed "")
set(number 0)
foreach(row IN LISTS cases)
    string(REPLACE "|" ";" parts "${row}")
    list(GET parts 0 name)
    list(GET parts 1 extraPath)
    list(LENGTH parts count)
    math(EXPR last "${count} - 1")
    list(GET parts ${last} expected)
    math(EXPR number "${number} + 1")
    set(tree "${KORVELO_WORK}/${number}")
    file(REMOVE_RECURSE "${tree}")
    # The extra file: its first line follows "=" in the second field, the
    # rest of its lines up to the expected message.
    set(files ${base})
    if(NOT extraPath STREQUAL "")
        string(REGEX REPLACE "=.*" "" path "${extraPath}")
        string(REGEX REPLACE "^[^=]*=" "" first "${extraPath}")
        set(text "${first}")
        math(EXPR beforeLast "${last} - 1")
        if(beforeLast GREATER_EQUAL 2)
            foreach(i RANGE 2 ${beforeLast})
                list(GET parts ${i} line)
                string(APPEND text "|${line}")
            endforeach()
        endif()
        list(APPEND files "${path}=${text}")
    endif()
    foreach(entry IN LISTS files)
        string(REGEX REPLACE "=.*" "" path "${entry}")
        string(REGEX REPLACE "^[^=]*=" "" text "${entry}")
        string(REPLACE "|" "\n" text "${text}")
        file(WRITE "${tree}/${path}" "${text}\n")
    endforeach()
    execute_process(COMMAND ${CMAKE_COMMAND} -DKORVELO_ROOT=${tree} -P ${KORVELO_CHECK}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
    string(APPEND out "${err}")
    # CMake wraps long messages: compare with the lines joined.
    string(REGEX REPLACE "\n *" " " joined "${out}")
    if(expected STREQUAL "")
        if(NOT status EQUAL 0)
            string(APPEND failed "${name}: refused a tree in order:\n${out}\n")
        endif()
    elseif(status EQUAL 0)
        string(APPEND failed "${name}: passed; expected \"${expected}\"\n")
    else()
        string(FIND "${joined}" "${expected}" at)
        if(at EQUAL -1)
            string(APPEND failed "${name}: expected \"${expected}\" in:\n${out}\n")
        endif()
    endif()
endforeach()

if(failed)
    message(FATAL_ERROR "${failed}")
endif()
message(STATUS "${number} trees checked")
