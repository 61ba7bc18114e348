# SPDX-License-Identifier: GPL-3.0-or-later
# `make package`: the Debian package of what `cmake --install` lays down,
# made by CPack from this build folder, installed under /usr. The program
# finds its data relative to itself, so the build's prefix does not matter.
# Dependencies are worked out from the binaries (dpkg-shlibdeps).
if(CMAKE_CROSSCOMPILING OR WIN32)
    return()
endif()

# Whoever builds the package maintains it (cmake/maintainer.cmake).
include("${CMAKE_CURRENT_LIST_DIR}/maintainer.cmake")

# Debian's changelog and copyright files, which every package carries. The
# changelog's one entry is this release, dated as cmake/release.cmake says.
set(korvelo_doc "${CMAKE_BINARY_DIR}/package-doc")
set(korvelo_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} "${KORVELO_RELEASE_EPOCH}")
string(TIMESTAMP KORVELO_RELEASE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${korvelo_saved_epoch}")
configure_file("${PROJECT_SOURCE_DIR}/data/debian/changelog.in" "${korvelo_doc}/changelog" @ONLY)
find_program(KORVELO_GZIP gzip)
if(KORVELO_GZIP)
    execute_process(COMMAND "${KORVELO_GZIP}" -9nf "${korvelo_doc}/changelog" RESULT_VARIABLE korvelo_gzip_rc)
    if(korvelo_gzip_rc EQUAL 0)
        install(FILES "${korvelo_doc}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
    endif()
endif()
install(FILES "${PROJECT_SOURCE_DIR}/data/debian/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "korvelo")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${KORVELO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "guitar tuner with a needle on a dial")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
if(KORVELO_HOMEPAGE_URL)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KORVELO_HOMEPAGE_URL}")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The default input reaches a desktop's sound server through ALSA's pulse
# plug-in; the ALSA library itself comes in through shlibdeps.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libasound2-plugins")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pavucontrol")
# The long description; CPack folds it into the control file's form.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Korvelo is a guitar tuner for the desktop. Pick one of eleven tunings,
select the string, press Start and pluck the string into the microphone or
line input: the tuner records half a second, finds the string's pitch and
swings a needle over the dial, left of upright when the string is flat and
right when it is sharp.

The package also holds korvelo-analyze, which runs the tuner's analysis
over recordings or the live input, and korvelo-pluck, which writes
plucked-string recordings of exactly known pitch.")
include(CPack)
