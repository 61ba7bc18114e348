#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The manual pages the build makes from the programs' --help: each one
# renders without a warning, has a NAME line that apropos can read, carries
# the version, and documents every option --help lists. The pages of the
# tuner and the analyser list every tuning in the menu's order with its
# number, notes and reference pitches.
#   manpages_test.sh MAN_DIR VERSION PROGRAM...
set -euo pipefail
man_dir="${1:?}"; version="${2:?}"; shift 2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The Tuning menu top to bottom: caption (tuning number), then the notes of
# strings 1..6 and their reference pitches to four decimals.
expected_tunings="\
Normal (1)
E A D G H E: 82.3600, 110.0000, 146.8300, 196.0000, 246.9400 and 329.6200 Hz
All up by one half note (4)
F A# D# G# C F: 87.2604, 116.5450, 155.5664, 207.6620, 261.6329 and 349.2324 Hz
All down by one half note (2)
Eb Ab Db Gb A# Eb: 77.7348, 103.8226, 138.5842, 184.9929, 233.0722 and 311.1090 Hz
All down by two half notes (3)
D G C F A D: 73.3693, 97.9920, 130.8015, 174.6040, 219.9832 and 293.6376 Hz
Dropped D (5)
D A D G B E: 73.3693, 110.0000, 146.8300, 196.0000, 246.9400 and 329.6200 Hz
D major (6)
D A D F# A D: 73.3693, 110.0000, 146.8300, 184.9929, 219.9832 and 293.6376 Hz
D minor (7)
D A D F A D: 73.3693, 110.0000, 146.8300, 174.6040, 219.9832 and 293.6376 Hz
D modal (8)
D A D G A D: 73.3693, 110.0000, 146.8300, 196.0000, 219.9832 and 293.6376 Hz
C major (9)
C G C G C E: 65.3601, 97.9920, 130.8015, 196.0000, 261.6329 and 329.6200 Hz
G major (10)
D G D G B D: 73.3693, 97.9920, 146.8300, 196.0000, 246.9400 and 293.6376 Hz
A major (11)
E A C# E A E: 82.3600, 110.0000, 138.5842, 164.7985, 219.9832 and 329.6200 Hz"

for program in "$@"; do
    name="$(basename "$program")"
    page="$man_dir/$name.1.gz"
    [ -f "$page" ] || { fail "$name: no page $page"; continue; }

    warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)"
    [ -z "$warnings" ] || fail "$name: the page renders with warnings: $warnings"
    text="$(MANWIDTH=200 man -l "$page" 2>/dev/null)"

    whatis="$(lexgrog "$page" 2>/dev/null || true)"
    case "$whatis" in
        *"\"$name - "?*) ;;
        *) fail "$name: no NAME line apropos can read: $whatis" ;;
    esac
    grep -q "$name $version" <<<"$text" || fail "$name: the page does not carry version $version"
    grep -q "License GPL-3.0-or-later: GNU GPL version 3 or later" <<<"$text" || fail "$name: the page names no licence"

    # Every long option --help prints, the page has.
    help="$("$program" --help)"
    options="$(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u)"
    [ -n "$options" ] || fail "$name: --help lists no options"
    for option in $options; do
        grep -qF -- "$option" <<<"$text" || fail "$name: the page lacks $option"
    done

    case "$name" in
        korvelo|korvelo-analyze)
            # The TUNINGS section's entries, from the first caption to the
            # next section heading, without the indentation.
            listed="$(awk '/^TUNINGS$/ { on = 1; next } on && /^[A-Z]/ { on = 0 }
                           on' <<<"$text" | sed -e 's/^ *//' -e '/^$/d' | sed -n '/^Normal (1)$/,$p')"
            [ "$listed" = "$expected_tunings" ] \
                || fail "$name: the page's TUNINGS section lists, from Normal on:"$'\n'"$listed"$'\n'"instead of:"$'\n'"$expected_tunings"
            ;;
    esac
done
[ "$failures" -eq 0 ] || exit 1
echo "manual pages of $# programs checked"
