# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer, build/windows/korvelo-VERSION-windows.msi: a
# per-user Windows Installer package of the files the zip holds, made on
# the build machine by wixl (Debian package wixl). Included by
# win32/CMakeLists.txt, which gathers the files (KORVELO_WIN32_STAGE) and
# names the Start menu's entries (KORVELO_WIN32_SHORTCUTS).
include("${CMAKE_CURRENT_LIST_DIR}/maintainer.cmake")

find_program(KORVELO_WIXL wixl)

function(korvelo_xml_escape text out)
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    string(REPLACE "\"" "&quot;" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The publisher the uninstall entry names: whoever packages it, without an
# address, as the Debian package's maintainer.
set(KORVELO_MSI_PUBLISHER_NAME "${KORVELO_MAINTAINER_NAME}" CACHE INTERNAL "The installer's publisher")
korvelo_xml_escape("${KORVELO_MAINTAINER_NAME}" KORVELO_MSI_PUBLISHER)
set(KORVELO_MSI_PUBLISHER "${KORVELO_MSI_PUBLISHER}" CACHE INTERNAL "The installer's publisher, escaped for XML")

set(KORVELO_MSI_ARP_URL "")
if(KORVELO_HOMEPAGE_URL)
    if(NOT KORVELO_HOMEPAGE_URL MATCHES "^https?://[^ <>&\"]+$")
        message(FATAL_ERROR "KORVELO_HOMEPAGE_URL must be an http(s) address, not '${KORVELO_HOMEPAGE_URL}'")
    endif()
    set(KORVELO_MSI_ARP_URL "    <Property Id=\"ARPURLINFOABOUT\" Value=\"${KORVELO_HOMEPAGE_URL}\"/>")
endif()

set(KORVELO_MSI_SHORTCUTS "")
set(number 0)
foreach(entry IN LISTS KORVELO_WIN32_SHORTCUTS)
    string(REPLACE "|" ";" fields "${entry}")
    list(LENGTH fields count)
    if(NOT count EQUAL 3)
        message(FATAL_ERROR "A Start menu entry is 'name|arguments|description', not '${entry}'")
    endif()
    list(GET fields 0 name)
    list(GET fields 1 arguments)
    list(GET fields 2 description)
    foreach(field name arguments description)
        korvelo_xml_escape("${${field}}" ${field})
    endforeach()
    math(EXPR number "${number} + 1")
    set(arguments_attribute "")
    if(NOT arguments STREQUAL "")
        set(arguments_attribute " Arguments=\"${arguments}\"")
    endif()
    string(APPEND KORVELO_MSI_SHORTCUTS
        "          <Shortcut Id=\"Shortcut${number}\" Name=\"${name}.lnk\" Description=\"${description}\"\n"
        "                    Target=\"[INSTALLDIR]korvelo.exe\"${arguments_attribute} WorkingDirectory=\"INSTALLDIR\"/>\n")
endforeach()

# One product code for each version, derived from it, so that a rebuild of
# a release makes the same package and the next release is a new product
# that replaces it (the wxs file's MajorUpgrade).
string(UUID KORVELO_MSI_PRODUCT_CODE NAMESPACE "1e840d89-b159-4059-aa59-78921edce73f"
       NAME "korvelo ${PROJECT_VERSION}" TYPE SHA1)

set(KORVELO_MSI_WXS "${CMAKE_BINARY_DIR}/korvelo.wxs" CACHE INTERNAL "The installer's source")
configure_file("${PROJECT_SOURCE_DIR}/data/windows/korvelo.wxs.in" "${KORVELO_MSI_WXS}" @ONLY)
set(KORVELO_MSI "${CMAKE_BINARY_DIR}/korvelo-${PROJECT_VERSION}-windows.msi" CACHE INTERNAL
    "The installer a Windows user runs")
# wixl with what stays the same between builds of the installer; the
# version, its product code and the output follow. It takes the files by
# names relative to the folder of the wxs file, where it runs. The test
# builds an older version's installer with it.
file(RELATIVE_PATH msi_stage "${CMAKE_BINARY_DIR}" "${KORVELO_WIN32_STAGE}")
file(RELATIVE_PATH msi_icon "${CMAKE_BINARY_DIR}" "${KORVELO_ICON_ICO}")
set(KORVELO_MSI_WIXL "${KORVELO_WIXL}" --arch x64 --define "StageDir=${msi_stage}"
    --define "IconFile=${msi_icon}" CACHE INTERNAL "wixl for the installer, before its version")

if(KORVELO_WIXL)
    add_custom_command(
        OUTPUT "${KORVELO_MSI}"
        COMMAND ${KORVELO_MSI_WIXL} --define "Version=${PROJECT_VERSION}"
                --define "ProductCode=${KORVELO_MSI_PRODUCT_CODE}" --output "${KORVELO_MSI}" "${KORVELO_MSI_WXS}"
        DEPENDS ${stage_files} "${KORVELO_ICON_ICO}" "${KORVELO_MSI_WXS}"
                "${PROJECT_SOURCE_DIR}/data/windows/korvelo.wxs.in"
        WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
        COMMENT "Building the installer ${KORVELO_MSI}"
        VERBATIM)
    add_custom_target(korvelo_msi ALL DEPENDS "${KORVELO_MSI}")
    add_dependencies(korvelo_msi korvelo_package_stage korvelo_win32_pictures)
else()
    # Asked for without wixl, it says what is missing; the whole build goes
    # on without it.
    add_custom_target(korvelo_msi
        COMMAND "${CMAKE_COMMAND}" -E echo "The installer needs wixl (Debian package wixl), which is not installed"
        COMMAND "${CMAKE_COMMAND}" -E false
        VERBATIM)
endif()
