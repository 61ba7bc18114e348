# Manual pages made from the programs' own --help and --version at build
# time, so the page cannot say other than the program does. A file beside
# the program gives the NAME line with its one-line summary and adds what --help
# leaves out (a longer description, files, examples) in help2man's include
# format.
#   korvelo_add_man_page(TARGET INCLUDE_FILE)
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

function(korvelo_add_man_page target include_file)
    if(NOT KORVELO_MAN_PAGES)
        return()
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
                "${KORVELO_HELP2MAN}" --no-info --section=1 "--include=${include_file}" "--output=${page}" "$<TARGET_FILE_NAME:${target}>"
        COMMAND "${KORVELO_GZIP}" -9nf "${page}"
        DEPENDS ${target} "${include_file}"
        COMMENT "Writing the manual page of ${target}"
        VERBATIM)
    add_custom_target(${target}-man ALL DEPENDS "${page}.gz")
    install(FILES "${page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
    set_property(GLOBAL APPEND PROPERTY KORVELO_MAN_PAGE_TARGETS ${target})
endfunction()
