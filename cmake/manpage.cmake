# SPDX-License-Identifier: GPL-3.0-or-later
# Manual pages made from the programs' own --help and --version at build
# time, so the page cannot say other than the program does. A file beside
# the program gives the NAME line with its one-line summary and adds what --help
# leaves out (a longer description, files, examples) in help2man's include
# format. With TUNINGS the page also lists the tunings, in a section the
# build writes from the tuning catalogue (tools/mantunings).
#   korvelo_add_man_page(TARGET INCLUDE_FILE [TUNINGS])
include_guard(GLOBAL)

find_program(KORVELO_HELP2MAN help2man)
find_program(KORVELO_GZIP gzip)
if(CMAKE_CROSSCOMPILING)
    set(KORVELO_MAN_PAGES OFF)
elseif(KORVELO_HELP2MAN AND KORVELO_GZIP)
    set(KORVELO_MAN_PAGES ON)
else()
    message(WARNING "help2man or gzip not found (Debian packages help2man, gzip): no manual pages")
    set(KORVELO_MAN_PAGES OFF)
endif()
set(KORVELO_MAN_TUNINGS "${CMAKE_BINARY_DIR}/man/tunings.h2m")

function(korvelo_add_man_page target include_file)
    if(NOT KORVELO_MAN_PAGES)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 2 arg "TUNINGS" "" "")
    set(includes "--include=${include_file}")
    set(include_files "${include_file}")
    if(arg_TUNINGS)
        list(APPEND includes "--include=${KORVELO_MAN_TUNINGS}")
        list(APPEND include_files "${KORVELO_MAN_TUNINGS}")
    endif()
    set(dir "${CMAKE_BINARY_DIR}/man")
    set(page "${dir}/${target}.1")
    # help2man runs the program by name from PATH, so the usage lines say
    # "korvelo", not the build folder's path. The date on the page is the
    # release's (cmake/release.cmake).
    add_custom_command(
        OUTPUT "${page}.gz"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
        COMMAND "${CMAKE_COMMAND}" -E env
                "PATH=$<TARGET_FILE_DIR:${target}>:$ENV{PATH}"
                "SOURCE_DATE_EPOCH=${KORVELO_RELEASE_EPOCH}"
                QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
                "${KORVELO_HELP2MAN}" --no-info --section=1 ${includes} "--output=${page}" "$<TARGET_FILE_NAME:${target}>"
        COMMAND "${KORVELO_GZIP}" -9nf "${page}"
        DEPENDS ${target} ${include_files}
        COMMENT "Writing the manual page of ${target}"
        VERBATIM)
    add_custom_target(${target}-man ALL DEPENDS "${page}.gz")
    if(arg_TUNINGS)
        # The list is written in another folder: its target comes first.
        add_dependencies(${target}-man korvelo_man_tunings)
    endif()
    install(FILES "${page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
    set_property(GLOBAL APPEND PROPERTY KORVELO_MAN_PAGE_TARGETS ${target})
endfunction()
