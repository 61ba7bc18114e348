# SPDX-License-Identifier: GPL-3.0-or-later
# korvelo-analyze.exe held to the Linux tool: the same output byte for byte
# on the same recordings, the same refusals, and a live tone on the
# system's wave input read within a cent.
if(NOT KORVELO_CROSSBUILD_COMPARE)
    return()
endif()

set(linux_bin "${KORVELO_LINUX_BUILD_DIR}/bin")
set(recordings "${CMAKE_CURRENT_BINARY_DIR}/recordings")
set(analyze ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:korvelo-analyze>)

# Plucks written by the Linux build's generator: mono and stereo at 4096 Hz,
# and one at a rate the Windows reader refuses.
add_test(NAME crossbuild.WriteRecordings
    COMMAND bash -c "set -e; mkdir -p '${recordings}'
        '${linux_bin}/korvelo-pluck' --rate 4096 --freq 82.41,110.3,146.5,197.2,246.94,329 --silence-before 0.3 '${recordings}/strings.wav'
        '${linux_bin}/korvelo-pluck' --rate 4096 --channels 2 --freq 73.2,98 --amplitude 0.9 '${recordings}/stereo.wav'
        '${linux_bin}/korvelo-pluck' --rate 8000 --freq 110 '${recordings}/rate8000.wav'")
set_tests_properties(crossbuild.WriteRecordings PROPERTIES FIXTURES_SETUP crossbuild_recordings)

set(cases
    "ShippedRecording|--tsv|${PROJECT_SOURCE_DIR}/data/recordings/strings-normal.wav"
    "ShippedRecordingReadable|--string|2|${PROJECT_SOURCE_DIR}/data/recordings/strings-normal.wav"
    "GeneratedPlucks|--tsv|--string|auto|${recordings}/strings.wav"
    "Stereo|--tsv|--tuning|Dropped D|${recordings}/stereo.wav"
    "Precise|--tsv|--precise|${recordings}/strings.wav"
    "SeveralFiles|--tsv|${recordings}/strings.wav|${recordings}/stereo.wav")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" args "${case}")
    list(POP_FRONT args name)
    add_test(NAME crossbuild.Analyze${name}
        COMMAND bash ${KORVELO_CROSSBUILD} same ${linux_bin}/korvelo-analyze -- ${analyze} -- ${args})
    set_tests_properties(crossbuild.Analyze${name} PROPERTIES
        FIXTURES_REQUIRED crossbuild_recordings TIMEOUT 120)
endforeach()

# What the Windows reader cannot read: one clear line and status 2.
set(refusals
    "AnotherRate|recorded at 8000 Hz: this build reads 4096 Hz recordings only|${recordings}/rate8000.wav"
    "MissingFile|none.wav: no such file|${recordings}/none.wav"
    "TextFile|not a readable audio file \\(not RIFF WAVE\\)|${CMAKE_CURRENT_LIST_FILE}"
    "Folder|is a directory, not a recording|${recordings}")
foreach(case IN LISTS refusals)
    string(REPLACE "|" ";" args "${case}")
    list(POP_FRONT args name pattern)
    add_test(NAME crossbuild.AnalyzeRefuses${name}
        COMMAND bash ${KORVELO_CROSSBUILD} refuses 2 "${pattern}" -- ${analyze} ${args})
    set_tests_properties(crossbuild.AnalyzeRefuses${name} PROPERTIES
        FIXTURES_REQUIRED crossbuild_recordings TIMEOUT 120)
endforeach()

# --live on the system's API under Wine, which captures through the private
# sound server: a 110 Hz tone on string 2 of Normal.
add_test(NAME crossbuild.AnalyzeLiveReadsATone
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/with-tone.sh 110
            bash ${KORVELO_CROSSBUILD} live-tone 110 -- ${analyze} --live --seconds 4 --tsv --string 2)
set_tests_properties(crossbuild.AnalyzeLiveReadsATone PROPERTIES
    RESOURCE_LOCK sound_server LABELS real_audio TIMEOUT 120
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
