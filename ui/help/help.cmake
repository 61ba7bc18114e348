# SPDX-License-Identifier: GPL-3.0-or-later
# The help file: copied beside the executables of the build tree and
# installed into the data folder, where the help system looks for it.
include_guard(GLOBAL)

function(korvelo_add_help_file target)
    set(source "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/kvo11.hlp")
    set(copy "${CMAKE_BINARY_DIR}/bin/kvo11.hlp")
    add_custom_command(
        OUTPUT "${copy}"
        COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${source}" "${copy}"
        DEPENDS "${source}"
        COMMENT "Copying the help file beside the executables"
        VERBATIM)
    add_custom_target(${target}_helpfile ALL DEPENDS "${copy}")
    add_dependencies(${target} ${target}_helpfile)
    install(FILES "${source}" DESTINATION "${CMAKE_INSTALL_DATADIR}/korvelo")
    target_compile_definitions(${target} PRIVATE "KORVELO_DATADIR=\"${KORVELO_DATADIR}\"")
endfunction()
