# SPDX-License-Identifier: GPL-3.0-or-later
# Hardened binaries: position-independent executables, full RELRO with
# immediate binding, and the C library's fortified calls. Fortification
# needs an optimising build and stands in the way of the sanitizers' own
# checks, so Debug builds and sanitizer builds go without it.
include_guard(GLOBAL)
if(WIN32)
    return()
endif()

include(CheckPIESupported)
check_pie_supported(OUTPUT_VARIABLE korvelo_pie_error LANGUAGES C CXX)
if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
    message(FATAL_ERROR "the linker cannot make position-independent executables: ${korvelo_pie_error}")
endif()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_link_options(LINKER:-z,relro LINKER:-z,now)
if(NOT KORVELO_SANITIZE)
    # A compiler that fortifies on its own (at another level) is overruled
    # rather than warned about.
    add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>"
                        "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
endif()
