#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Holds a cross-built program to the native build's twin:
#   crossbuild.sh same NATIVE_PROGRAM -- CROSS_COMMAND... -- ARGS...
#       both get ARGS; their standard output and exit status must be the same.
#   crossbuild.sh table NATIVE_TABLE -- CROSS_COMMAND...
#       the analyses table (core_analyses_table): every analysis line the
#       same, and every twiddle angle's singles the same; the Extended values
#       of the libraries' cosine and sine may differ in their last bits, and
#       how many do is reported.
#   crossbuild.sh refuses STATUS PATTERN -- CROSS_COMMAND...
#       the command ends with STATUS, prints nothing on standard output and
#       one message matching PATTERN (grep -E) on standard error.
#   crossbuild.sh live-tone HERTZ -- CROSS_COMMAND...
#       the command's --tsv output of a live run has readings, each within
#       one cent of HERTZ.
set -euo pipefail
mode="${1:?mode}"; shift
out="$(mktemp -d "${TMPDIR:-/tmp}/korvelo-crossbuild.XXXXXX")"
trap 'rm -rf "$out"' EXIT

split_cross() {
    cross=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do cross+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    rest=("$@")
}

case "$mode" in
same)
    native="${1:?native program}"; shift; [ "${1:-}" = "--" ] && shift
    split_cross "$@"
    set +e
    "$native" "${rest[@]}" >"$out/native" 2>"$out/native.err"; native_status=$?
    "${cross[@]}" "${rest[@]}" >"$out/cross" 2>"$out/cross.err"; cross_status=$?
    set -e
    echo "native status $native_status, cross status $cross_status; stderr:"; cat "$out/cross.err"
    [ "$native_status" = "$cross_status" ] || { echo "FAIL: exit statuses differ"; exit 1; }
    if ! cmp "$out/native" "$out/cross"; then
        diff "$out/native" "$out/cross" | head -20 || true
        echo "FAIL: outputs differ"; exit 1
    fi
    echo "same output ($(wc -c <"$out/native") bytes)"
    ;;
table)
    native="${1:?native table program}"; shift; [ "${1:-}" = "--" ] && shift
    split_cross "$@"
    "$native" >"$out/native"
    "${cross[@]}" >"$out/cross"
    grep '^analysis ' "$out/native" >"$out/native.analyses" || true
    grep '^analysis ' "$out/cross" >"$out/cross.analyses" || true
    [ -s "$out/native.analyses" ] || { echo "FAIL: the native table has no analyses"; exit 1; }
    if ! cmp "$out/native.analyses" "$out/cross.analyses"; then
        diff "$out/native.analyses" "$out/cross.analyses" | head -20 || true
        echo "FAIL: the analyses differ"; exit 1
    fi
    paste -d' ' <(grep '^angle ' "$out/native") <(grep '^angle ' "$out/cross") | awk '
        NF != 12 || $2 != $8 { bad = 1 }
        $5 != $11 || $6 != $12 { singles++ }
        $3 != $9 { cosines++ }
        $4 != $10 { sines++ }
        END {
            printf "%d angles; Extended values that differ: %d cosines, %d sines; singles that differ: %d\n",
                   NR, cosines, sines, singles
            exit (bad || singles || NR != 4096)
        }' || { echo "FAIL: the twiddle angles differ where the transform uses them"; exit 1; }
    echo "$(wc -l <"$out/native.analyses") analyses the same bit for bit"
    ;;
refuses)
    status="${1:?status}"; pattern="${2:?pattern}"; shift 2; [ "${1:-}" = "--" ] && shift
    split_cross "$@"
    set +e
    "${cross[@]}" >"$out/cross" 2>"$out/cross.err"; got=$?
    set -e
    echo "status $got; stderr:"; cat "$out/cross.err"
    [ "$got" = "$status" ] || { echo "FAIL: status $got, not $status"; exit 1; }
    [ ! -s "$out/cross" ] || { echo "FAIL: it printed on standard output:"; cat "$out/cross"; exit 1; }
    # The program's own lines: not Wine's error channels ("err:..." or
    # "0024:err:...") nor the test runner's line on wine's status.
    grep -Ev '^([0-9a-f]{4}:)?(err|warn|fixme|trace):|^wine-test: ' "$out/cross.err" >"$out/cross.own" || true
    [ "$(grep -c . "$out/cross.own")" = 1 ] || { echo "FAIL: not one line of message"; exit 1; }
    grep -Eq -- "$pattern" "$out/cross.own" || { echo "FAIL: the message does not match $pattern"; exit 1; }
    ;;
live-tone)
    hertz="${1:?hertz}"; shift; [ "${1:-}" = "--" ] && shift
    split_cross "$@"
    # Without the sound server it skips only where KORVELO_ALLOW_SKIP names
    # it, as the test programs do.
    if [ "${KORVELO_REAL_AUDIO:-}" != 1 ]; then
        case ",${KORVELO_ALLOW_SKIP:-}," in
        *,sound-server,*) echo "[  SKIPPED ] no sound server (KORVELO_ALLOW_SKIP names it)"; exit 0 ;;
        esac
        echo "FAIL: missing real part 'sound-server': KORVELO_REAL_AUDIO is not 1 (run through scripts/with-services.sh)"
        exit 1
    fi
    "${cross[@]}" >"$out/cross"
    cat "$out/cross"
    awk -v ref="$hertz" -F'\t' '
        NR == 1 { if ($3 != "freq_hz") bad = 1; next }
        {
            rows++
            cents = 1200 * log($3 / ref) / log(2)
            if (cents < -1 || cents > 1) { printf "off by %.3f cents: %s\n", cents, $0; bad = 1 }
        }
        END { if (!rows) print "no readings"; exit (bad || !rows) }' "$out/cross" \
        || { echo "FAIL: the live tone was not read within one cent of $hertz Hz"; exit 1; }
    ;;
*)
    echo "crossbuild.sh: unknown mode '$mode'" >&2; exit 2 ;;
esac
