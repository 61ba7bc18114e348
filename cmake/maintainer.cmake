# SPDX-License-Identifier: GPL-3.0-or-later
# Who packages the program, for the Debian package's maintainer field and
# the Windows installer's publisher: Debian's tools take the name and
# address from DEBFULLNAME and DEBEMAIL, and so does this. Without them the
# field names the project alone, with no address, as none is known.
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
    if("$ENV{DEBEMAIL}" MATCHES "<")
        set(korvelo_default_maintainer "$ENV{DEBEMAIL}")
    elseif(DEFINED ENV{DEBFULLNAME} AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
        set(korvelo_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
    else()
        set(korvelo_default_maintainer "Korvelo developers <$ENV{DEBEMAIL}>")
    endif()
else()
    set(korvelo_default_maintainer "Korvelo developers")
endif()
set(KORVELO_PACKAGE_MAINTAINER "${korvelo_default_maintainer}" CACHE STRING
    "Who packages the program: 'Name <address>' (default: from DEBFULLNAME and DEBEMAIL)")
set(KORVELO_MAINTAINER "${KORVELO_PACKAGE_MAINTAINER}")
# The name alone, without the address.
string(REGEX REPLACE "[ \t]*<[^>]*>[ \t]*$" "" KORVELO_MAINTAINER_NAME "${KORVELO_MAINTAINER}")
string(STRIP "${KORVELO_MAINTAINER_NAME}" KORVELO_MAINTAINER_NAME)
if(KORVELO_MAINTAINER_NAME STREQUAL "")
    set(KORVELO_MAINTAINER_NAME "Korvelo developers")
endif()
