# SPDX-License-Identifier: GPL-3.0-or-later
# The generated pictures and the help file of the user interface.
#
# ui/CMakeLists.txt includes this file after it has defined korvelo_ui; it
# then runs korvelo-picgen at build time and embeds the pictures as Qt
# resources under :/pictures. Another target (a test binary built without
# korvelo_ui) can call korvelo_add_ui_parts(TARGET) itself.
include_guard(GLOBAL)

set(KORVELO_ICON_FILE "${CMAKE_BINARY_DIR}/pictures/korvelo.png" CACHE INTERNAL
    "The 128 x 128 application icon the build generates")

include("${CMAKE_CURRENT_LIST_DIR}/../help/help.cmake")

function(korvelo_add_ui_parts target)
    find_package(Qt6 REQUIRED COMPONENTS Gui)

    # korvelo-picgen comes from tools/, which the root adds with the window.
    set(dir "${CMAKE_BINARY_DIR}/pictures")
    set(dial "${dir}/dial.bmp")
    set(headstock "${dir}/headstock.bmp")
    set(icon "${dir}/korvelo.png")
    add_custom_command(
        OUTPUT "${dial}" "${headstock}" "${icon}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
        COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen
                "$<TARGET_FILE:korvelo-picgen>" --dial "${dial}" --headstock "${headstock}" --icon "${icon}"
        DEPENDS korvelo-picgen
        COMMENT "Drawing the dial, the headstock and the icon"
        VERBATIM)
    set_source_files_properties("${dial}" "${headstock}" "${icon}" PROPERTIES GENERATED TRUE)
    qt_add_resources(${target} korvelo_pictures
        PREFIX "/pictures"
        BASE "${dir}"
        FILES "${dial}" "${headstock}" "${icon}")

    korvelo_add_help_file(${target})
endfunction()

korvelo_add_ui_parts(korvelo_ui)
