# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)
# Installs the build into a fresh prefix and checks what a desktop needs:
# the program, its help file, the menu entry and the icon.
#   cmake -DBUILD_DIR= -DPREFIX= -DPROGRAM= -DDATADIR= -DBINDIR= -DEXPECT_DESKTOP=
#         -DEXPECT_ICON= -DVALIDATE= -DAPP_ID= -DVERSION= -P install_layout.cmake

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}\n${err}")
endif()

set(failures "")
macro(expect_file path what)
    if(NOT EXISTS "${PREFIX}/${path}" OR IS_DIRECTORY "${PREFIX}/${path}")
        string(APPEND failures "missing ${what}: ${path}\n")
    endif()
endmacro()

if(PROGRAM)
    expect_file("${BINDIR}/${PROGRAM}" "the program")
    expect_file("${DATADIR}/korvelo/kvo11.hlp" "the help file")
    if(EXISTS "${PREFIX}/${BINDIR}/${PROGRAM}")
        # --version needs no display; keep Qt from looking for one anyway.
        execute_process(COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen
                "${PREFIX}/${BINDIR}/${PROGRAM}" --version
            RESULT_VARIABLE vrc OUTPUT_VARIABLE vout ERROR_VARIABLE verr TIMEOUT 30)
        string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" major_minor "${VERSION}")
        string(REPLACE "." "\\." major_minor_re "${major_minor}")
        if(NOT vrc EQUAL 0)
            string(APPEND failures "'${PROGRAM} --version' ended with ${vrc}: ${vout}${verr}\n")
        elseif(NOT vout MATCHES "${major_minor_re}")
            string(APPEND failures "'${PROGRAM} --version' does not print version ${major_minor}: '${vout}'\n")
        endif()
    endif()
endif()

if(EXPECT_DESKTOP)
    set(entry "${PREFIX}/${DATADIR}/applications/${APP_ID}.desktop")
    expect_file("${DATADIR}/applications/${APP_ID}.desktop" "the desktop entry")
    if(EXISTS "${entry}")
        if(VALIDATE)
            execute_process(COMMAND "${VALIDATE}" "${entry}"
                RESULT_VARIABLE drc OUTPUT_VARIABLE dout ERROR_VARIABLE derr)
            if(NOT drc EQUAL 0 OR NOT "${dout}${derr}" STREQUAL "")
                string(APPEND failures "desktop-file-validate rejects the entry:\n${dout}${derr}\n")
            endif()
        else()
            string(APPEND failures "desktop-file-validate is not installed (Debian package desktop-file-utils)\n")
        endif()
        # The menu runs what Exec names and shows what Icon names.
        file(STRINGS "${entry}" lines)
        foreach(key_value "Exec=korvelo" "Icon=${APP_ID}" "Terminal=false" "Type=Application")
            if(NOT key_value IN_LIST lines)
                string(APPEND failures "the desktop entry lacks the line ${key_value}\n")
            endif()
        endforeach()
    endif()
endif()

if(EXPECT_ICON)
    set(icon "${DATADIR}/icons/hicolor/128x128/apps/${APP_ID}.png")
    expect_file("${icon}" "the icon")
    if(EXISTS "${PREFIX}/${icon}")
        # A PNG of 128 x 128: the signature, then IHDR's width and height.
        file(READ "${PREFIX}/${icon}" head LIMIT 24 HEX)
        if(NOT head MATCHES "^89504e470d0a1a0a0000000d49484452")
            string(APPEND failures "the icon is not a PNG file\n")
        elseif(NOT head MATCHES "0000008000000080$")
            string(APPEND failures "the icon is not 128 x 128 pixels (header ${head})\n")
        endif()
    endif()
endif()

if(failures)
    message(FATAL_ERROR "installed layout under ${PREFIX}:\n${failures}")
endif()
message(STATUS "installed layout under ${PREFIX} is complete")
