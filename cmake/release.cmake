# SPDX-License-Identifier: GPL-3.0-or-later
# The release this tree is: its version is the project's, its date is set
# here with it. The metainfo, the package's changelog and the manual pages
# carry both, so a rebuild of the same release makes the same files.
set(KORVELO_RELEASE_DATE "2026-12-22")

# Seconds since 1970 at midnight UTC of KORVELO_RELEASE_DATE (days from the
# civil date, proleptic Gregorian calendar).
string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" korvelo_date "${KORVELO_RELEASE_DATE}")
if(NOT korvelo_date)
    message(FATAL_ERROR "KORVELO_RELEASE_DATE must be YYYY-MM-DD, not '${KORVELO_RELEASE_DATE}'")
endif()
set(korvelo_year "${CMAKE_MATCH_1}")
set(korvelo_day "${CMAKE_MATCH_3}")
string(REGEX REPLACE "^0" "" korvelo_month "${CMAKE_MATCH_2}")
string(REGEX REPLACE "^0" "" korvelo_day "${korvelo_day}")
if(korvelo_month LESS_EQUAL 2)
    math(EXPR korvelo_year "${korvelo_year} - 1")
endif()
math(EXPR korvelo_era "${korvelo_year} / 400")
math(EXPR korvelo_yoe "${korvelo_year} - ${korvelo_era} * 400")
math(EXPR korvelo_doy "(153 * ((${korvelo_month} + 9) % 12) + 2) / 5 + ${korvelo_day} - 1")
math(EXPR korvelo_doe "${korvelo_yoe} * 365 + ${korvelo_yoe} / 4 - ${korvelo_yoe} / 100 + ${korvelo_doy}")
math(EXPR KORVELO_RELEASE_EPOCH "(${korvelo_era} * 146097 + ${korvelo_doe} - 719468) * 86400")
