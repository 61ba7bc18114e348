#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A Windows program started the way the tests start them runs without
# address randomisation, its heap right above Wine's loader (0x7d000000):
# randomised, Debian's Wine fails to start about once in 8,000 starts
# (scripts/wine-run.sh says why).
#   unrandomised_test.sh WINE_RUN WINE_ROOT
set -euo pipefail
wine_run="${1:?wine-run.sh}" root="${2:?wine root}"
work="$(mktemp -d)"
pid=""
finish() {
    exec 3>&- 2>/dev/null || true
    [ -z "$pid" ] || { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
    rm -rf "$work"
}
trap finish EXIT
fail() { echo "unrandomised_test: $*" >&2; cat "$work/out" >&2 || true; exit 1; }

# cmd.exe reads its commands from the pipe and waits on it until it closes.
mkfifo "$work/in"
bash "$wine_run" "$root" cmd.exe <"$work/in" >"$work/out" 2>&1 &
pid=$!
exec 3>"$work/in"
# The script becomes Wine in the same process; it is Wine's once it has
# mapped the Windows ntdll.dll.
deadline=$((SECONDS + 30))
until grep -qi 'ntdll\.dll' "/proc/$pid/maps" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || fail "cmd.exe ended before it ran"
    [ "$SECONDS" -lt "$deadline" ] || fail "cmd.exe did not start within 30 s"
    sleep 0.05
done

# ADDR_NO_RANDOMIZE, 0x0040000 in the personality.
personality="$(cat "/proc/$pid/personality")"
(( (16#$personality & 16#0040000) != 0 )) || fail "Wine runs with address randomisation (personality $personality)"
heap="$(awk '/ \[heap\]$/ { split($1, a, "-"); print a[1]; exit }' "/proc/$pid/maps")"
[ -n "$heap" ] || fail "Wine's process has no heap"
(( 16#$heap < 16#7e000000 )) || fail "Wine's heap starts at 0x$heap, not right above its loader"
exec 3>&-
wait "$pid" || fail "cmd.exe ended with status $?"
pid=""
echo "Wine runs unrandomised (personality $personality), its heap at 0x$heap"
