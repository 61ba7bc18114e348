# SPDX-License-Identifier: GPL-3.0-or-later
# The rooms of the source tree and what each may include: a room reaches
# only down. Run by the build (target korvelo_rooms) as
#   cmake -DKORVELO_ROOT=<source tree> -P cmake/rooms.cmake
# and fails naming the file, the line and the include that breaks the order.
# Also refused: a source file directly in core/ or platform/ (every one
# belongs to a room), a folder there that is no room of the table, and two
# headers of core/, devices/ and platform/ with one file name.
#
# docs/ARCHITECTURE.md shows the same table.
cmake_minimum_required(VERSION 3.25)

if(NOT KORVELO_ROOT)
    message(FATAL_ERROR "rooms.cmake: pass -DKORVELO_ROOT=<source tree>")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/roomtable.cmake")

# The tops every include named from the root starts with; an include of
# one of these is checked, any other (a system header) is not.
set(korvelo_tops core devices platform ui win32 app tools tests bench)
# The core is the standard library only: its system includes are the
# standard's headers (<cmath>, <vector>: no folder, no extension).
set(korvelo_standard_only core/analysis core/classic core/stage)

set(failures "")
macro(refuse text)
    string(APPEND failures "  ${text}\n")
endmacro()

# The room a path (relative to the root) lies in, or "" for none.
function(room_of path out)
    set(best "")
    foreach(row IN LISTS korvelo_rooms)
        string(REPLACE "|" ";" parts "${row}")
        list(GET parts 0 room)
        string(LENGTH "${room}" length)
        string(LENGTH "${best}" bestLength)
        if((path STREQUAL room OR path MATCHES "^${room}/") AND length GREATER bestLength)
            set(best "${room}")
        endif()
    endforeach()
    set(${out} "${best}" PARENT_SCOPE)
endfunction()

function(allowed_of room out)
    set(result "")
    foreach(row IN LISTS korvelo_rooms)
        string(REPLACE "|" ";" parts "${row}")
        list(GET parts 0 name)
        if(name STREQUAL room)
            list(LENGTH parts n)
            if(n GREATER 1)
                list(GET parts 1 allowed)
                string(REPLACE " " ";" result "${allowed}")
            endif()
        endif()
    endforeach()
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Whether an include (relative to the root) lies in one of the rooms listed.
function(within target rooms out)
    set(result FALSE)
    foreach(room IN LISTS rooms)
        if(target MATCHES "^${room}/")
            set(result TRUE)
        endif()
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

set(sources "")
foreach(top core devices platform ui win32 app tools)
    file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${KORVELO_ROOT}"
        "${KORVELO_ROOT}/${top}/*.h" "${KORVELO_ROOT}/${top}/*.cpp" "${KORVELO_ROOT}/${top}/*.c")
    list(APPEND sources ${found})
endforeach()
list(SORT sources)

# Every file of core/ and platform/ in a room of the table.
foreach(top core platform)
    file(GLOB entries LIST_DIRECTORIES true RELATIVE "${KORVELO_ROOT}" "${KORVELO_ROOT}/${top}/*")
    foreach(entry IN LISTS entries)
        if(IS_DIRECTORY "${KORVELO_ROOT}/${entry}")
            room_of("${entry}" room)
            if(NOT room STREQUAL entry)
                refuse("${entry}/: a folder that is no room (add it to cmake/rooms.cmake's table)")
            endif()
        elseif(NOT entry MATCHES "/CMakeLists\\.txt$")
            refuse("${entry}: a file directly in ${top}/; it belongs in one of its rooms")
        endif()
    endforeach()
endforeach()

# No two headers of core/, devices/ and platform/ with one name: an include
# should not need its folder to say which is meant.
set(seen_names "")
foreach(path IN LISTS sources)
    if(path MATCHES "^(core|devices|platform)/.*\\.h$")
        get_filename_component(name "${path}" NAME)
        string(MAKE_C_IDENTIFIER "${name}" key)
        if(DEFINED first_${key})
            refuse("${path}: the same file name as ${first_${key}}")
        else()
            set(first_${key} "${path}")
        endif()
    endif()
endforeach()

foreach(path IN LISTS sources)
    room_of("${path}" room)
    if(room STREQUAL "")
        continue()
    endif()
    allowed_of("${room}" allowed)
    list(APPEND allowed "${room}")
    file(READ "${KORVELO_ROOT}/${path}" text)
    string(REGEX MATCHALL "(^|\n)[ \t]*#[ \t]*include[ \t]*[\"<][^\">\n]+[\">]" includes "${text}")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^\n" "" line "${line}")
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]$" "\\1" target "${line}")
        string(FIND "${text}" "${line}" at)
        string(SUBSTRING "${text}" 0 ${at} before)
        string(REGEX REPLACE "[^\n]" "" newlines "${before}")
        string(LENGTH "${newlines}" number)
        math(EXPR number "${number} + 1")
        string(STRIP "${line}" shown)
        if(line MATCHES "<")
            list(FIND korvelo_standard_only "${room}" standard)
            if(standard GREATER -1 AND NOT target MATCHES "^[a-z_]+$")
                refuse("${path}:${number}: ${shown}: ${room} is the standard library only")
            endif()
            continue()
        endif()
        if(NOT target MATCHES "/")
            # Beside the file itself: the Qt window's and the tools' own
            # folders name their neighbours so. The core, the devices and
            # the platform name every include from the root.
            if(path MATCHES "^(core|devices|platform)/")
                refuse("${path}:${number}: ${shown}: includes are named from the root (\"core/classic/fftunit.h\")")
            endif()
            continue()
        endif()
        string(REGEX MATCH "^[^/]+" top "${target}")
        list(FIND korvelo_tops "${top}" known)
        if(known EQUAL -1)
            refuse("${path}:${number}: ${shown}: includes are named from the root (\"core/classic/fftunit.h\")")
            continue()
        endif()
        within("${target}" "${allowed}" ok)
        if(NOT ok)
            string(REPLACE ";" ", " shownAllowed "${allowed}")
            refuse("${path}:${number}: ${shown}: ${room} may include only ${shownAllowed}")
        endif()
    endforeach()
endforeach()

if(failures)
    message(FATAL_ERROR "The rooms' order is broken (cmake/rooms.cmake):\n${failures}")
endif()
