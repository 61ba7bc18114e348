# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)
# Installs the build under /usr into a scratch root and checks what the
# desktop reads there: the menu entry, every icon size, the metainfo (and
# that it, the entry and the icons bear one id), the licence, the manual
# pages.
#   cmake -DBUILD_DIR= -DDESTDIR= -DMAN_PAGES= -DAPPSTREAMCLI= -DDESKTOP_VALIDATE=
#         -DAPP_ID= -DHOMEPAGE= -DVERSION= -DRELEASE_DATE= -P installed_tree.cmake
# Ends with status 77 (skipped) when a validator is not installed.

foreach(tool APPSTREAMCLI DESKTOP_VALIDATE)
    if(NOT ${tool})
        message("skipped: ${tool} not found (Debian packages appstream, desktop-file-utils)")
        cmake_language(EXIT 77)
    endif()
endforeach()

file(REMOVE_RECURSE "${DESTDIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${DESTDIR}"
        "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix /usr
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}\n${err}")
endif()
set(share "${DESTDIR}/usr/share")
set(failures "")

# A PNG's width and height: the big-endian words at bytes 16 and 20.
function(png_size file out)
    file(READ "${file}" header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 0 16 signature)
    if(NOT signature STREQUAL "89504e470d0a1a0a")
        set(${out} "not a PNG" PARENT_SCOPE)
        return()
    endif()
    string(SUBSTRING "${header}" 32 8 w)
    string(SUBSTRING "${header}" 40 8 h)
    math(EXPR w "0x${w}")
    math(EXPR h "0x${h}")
    set(${out} "${w}x${h}" PARENT_SCOPE)
endfunction()

foreach(size 16 22 24 32 48 64 128 256)
    set(icon "${share}/icons/hicolor/${size}x${size}/apps/${APP_ID}.png")
    if(NOT EXISTS "${icon}")
        string(APPEND failures "missing icon: ${size}x${size}\n")
        continue()
    endif()
    png_size("${icon}" got)
    if(NOT got STREQUAL "${size}x${size}")
        string(APPEND failures "icon ${size}x${size} is ${got}\n")
    endif()
endforeach()
set(svg "${share}/icons/hicolor/scalable/apps/${APP_ID}.svg")
if(NOT EXISTS "${svg}")
    string(APPEND failures "missing scalable icon\n")
else()
    file(READ "${svg}" svg_text)
    if(NOT svg_text MATCHES "<svg[^>]*viewBox=\"0 0 ([0-9]+) ([0-9]+)\""
       OR NOT CMAKE_MATCH_1 EQUAL CMAKE_MATCH_2 OR CMAKE_MATCH_1 EQUAL 0)
        string(APPEND failures "the scalable icon is no square SVG\n")
    endif()
endif()

# The desktop knows the program by its entry's file name: the entry, the
# metainfo and the icons carry the same id, and nothing else is installed
# under the old short names.
file(GLOB entries RELATIVE "${share}/applications" "${share}/applications/*")
if(NOT entries STREQUAL "${APP_ID}.desktop")
    string(APPEND failures "the menu entries are '${entries}', not ${APP_ID}.desktop alone\n")
endif()
file(GLOB_RECURSE icons RELATIVE "${share}/icons" "${share}/icons/*")
foreach(icon IN LISTS icons)
    get_filename_component(icon_name "${icon}" NAME_WLE)
    if(NOT icon_name STREQUAL APP_ID)
        string(APPEND failures "an icon is not named by the id: ${icon}\n")
    endif()
endforeach()
set(entry "${share}/applications/${APP_ID}.desktop")
if(NOT EXISTS "${entry}")
    string(APPEND failures "missing menu entry ${APP_ID}.desktop\n")
else()
    execute_process(COMMAND "${DESKTOP_VALIDATE}" "${entry}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
        string(APPEND failures "desktop-file-validate: ${rc}\n${out}${err}\n")
    endif()
    # The actions: the precise reading and the stage view.
    file(READ "${entry}" entry_text)
    foreach(line "Actions=precise;stage;" "[Desktop Action stage]\nName=Start the stage view\nExec=korvelo --stage")
        string(FIND "${entry_text}" "${line}" at)
        if(at EQUAL -1)
            string(APPEND failures "the menu entry lacks ${line}\n")
        endif()
    endforeach()
    file(STRINGS "${entry}" icon_lines REGEX "^Icon=")
    if(NOT icon_lines STREQUAL "Icon=${APP_ID}")
        string(APPEND failures "the menu entry's icon is '${icon_lines}', not Icon=${APP_ID}\n")
    endif()
endif()

set(metainfo "${share}/metainfo/${APP_ID}.metainfo.xml")
if(NOT EXISTS "${metainfo}")
    string(APPEND failures "missing metainfo ${APP_ID}.metainfo.xml\n")
else()
    file(READ "${metainfo}" meta)
    foreach(element
            "<id>${APP_ID}</id>"
            "<launchable type=\"desktop-id\">${APP_ID}.desktop</launchable>"
            "<icon type=\"stock\">${APP_ID}</icon>"
            "<project_license>GPL-3.0-or-later</project_license>"
            "<metadata_license>CC0-1.0</metadata_license>"
            "<release version=\"${VERSION}\" date=\"${RELEASE_DATE}\"")
        string(FIND "${meta}" "${element}" at)
        if(at EQUAL -1)
            string(APPEND failures "the metainfo lacks ${element}\n")
        endif()
    endforeach()
    # Addresses come only from whoever packages it; none is made up.
    if(HOMEPAGE)
        string(FIND "${meta}" "<url type=\"homepage\">${HOMEPAGE}</url>" at)
        if(at EQUAL -1)
            string(APPEND failures "the metainfo lacks the homepage ${HOMEPAGE}\n")
        endif()
        string(FIND "${meta}" "/screenshots/stage-view.png</image>" at)
        if(at EQUAL -1)
            string(APPEND failures "the metainfo lacks the stage view's screenshot\n")
        endif()
        if(meta MATCHES "width=\"0\"")
            string(APPEND failures "the metainfo's screenshot has no size (data/screenshots/main-window.png missing?)\n")
        endif()
    elseif(meta MATCHES "https?://|<url|<screenshot")
        string(APPEND failures "with no homepage given, the metainfo still names an address\n")
    endif()
    # The file alone, then the whole tree: the entry it names, the icon.
    foreach(args "validate;--no-net;--pedantic;${metainfo}" "validate-tree;--no-net;${DESTDIR}")
        execute_process(COMMAND "${APPSTREAMCLI}" ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
        if(NOT rc EQUAL 0 OR NOT out MATCHES "Validation was successful\\.")
            string(APPEND failures "appstreamcli ${args}: ${rc}\n${out}${err}\n")
        endif()
    endforeach()
endif()

# The licence, in the form Debian reads (machine-readable copyright).
set(copyright "${share}/doc/korvelo/copyright")
if(NOT EXISTS "${copyright}")
    string(APPEND failures "missing ${copyright}\n")
else()
    file(READ "${copyright}" text)
    foreach(needle
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
            "\nFiles: *\nCopyright: " "\nLicense: GPL-3.0+\n"
            "either version 3 of the License, or\n (at your option) any later version."
            "/usr/share/common-licenses/GPL-3")
        string(FIND "${text}" "${needle}" at)
        if(at EQUAL -1)
            string(APPEND failures "the copyright file lacks '${needle}'\n")
        endif()
    endforeach()
    if(text MATCHES "[Aa]ll rights reserved")
        string(APPEND failures "the copyright file still reserves all rights\n")
    endif()
endif()

if(MAN_PAGES)
    foreach(page korvelo korvelo-analyze korvelo-pluck)
        if(NOT EXISTS "${share}/man/man1/${page}.1.gz")
            string(APPEND failures "missing manual page: ${page}(1)\n")
        endif()
    endforeach()
endif()

file(REMOVE_RECURSE "${DESTDIR}")
if(failures)
    message(FATAL_ERROR "${failures}")
endif()
