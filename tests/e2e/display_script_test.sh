#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/display.sh: start gives a display that answers at 1024x768x24 and
# an env file naming it; a second start into the same folder, a missing
# Xvfb and bad usage fail; stop ends the server and removes the env file.
#   display_script_test.sh PATH_TO_DISPLAY_SH
set -uo pipefail
script="${1:?display.sh}"
state="$(mktemp -d "${TMPDIR:-/tmp}/korvelo-display-test.XXXXXX")"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
cleanup() { bash "$script" stop "$state" >/dev/null 2>&1; rm -rf "$state"; }
trap cleanup EXIT

# Without Xvfb this fails, unless the run asked to skip the display by name;
# a skip exits 77, which the test's registration reports as skipped.
if ! command -v Xvfb >/dev/null; then
    if [ "${KORVELO_REQUIRE_REAL:-}" != 1 ] && [[ ",${KORVELO_ALLOW_SKIP:-}," == *,display,* ]]; then
        echo "skipped: Xvfb is not installed (KORVELO_ALLOW_SKIP names display)"; exit 77
    fi
    echo "FAIL: missing real part 'display': Xvfb is not installed (Debian package xvfb);" \
         "to skip this test instead, set KORVELO_ALLOW_SKIP=display" >&2
    exit 1
fi

bash "$script" start "$state" >/dev/null || fail "start exited with $?"
[ -f "$state/display.env" ] || fail "no display.env after start"
grep -qx 'KORVELO_REAL_DISPLAY=1' "$state/display.env" || fail "display.env lacks KORVELO_REAL_DISPLAY=1"
display="$(sed -n 's/^DISPLAY=//p' "$state/display.env")"
[[ "$display" =~ ^:[0-9]+$ ]] || fail "display.env names no local display: '$display'"
info="$(DISPLAY="$display" xdpyinfo 2>&1)" || fail "xdpyinfo cannot reach $display"
grep -q 'dimensions: *1024x768 pixels' <<<"$info" || fail "screen is not 1024x768"
grep -q 'depth of root window: *24 planes' <<<"$info" || fail "root depth is not 24"
pid="$(cat "$state/display.pid" 2>/dev/null)"

if bash "$script" start "$state" >/dev/null 2>&1; then fail "a second start into the same folder succeeded"; fi
DISPLAY="$display" xdpyinfo >/dev/null 2>&1 || fail "the second start broke the running display"

bash "$script" stop "$state" || fail "stop exited with $?"
[ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && fail "Xvfb (pid $pid) still runs after stop"
[ -f "$state/display.env" ] && fail "display.env left after stop"
bash "$script" stop "$state" || fail "stop of a stopped display is not quiet success"

# An Xvfb that dies at once: a failure, and no env file claiming a display.
mkdir -p "$state/fakebin"
printf '#!/bin/sh\necho "cannot open display" >&2\nexit 1\n' > "$state/fakebin/Xvfb"
chmod +x "$state/fakebin/Xvfb"
if PATH="$state/fakebin:$PATH" timeout 30 bash "$script" start "$state" >/dev/null 2>&1; then
    fail "start succeeded although Xvfb died"
fi
[ -f "$state/display.env" ] && fail "display.env written although Xvfb died"

bash "$script" >/dev/null 2>&1; [ $? -eq 2 ] || fail "no arguments does not exit 2"
bash "$script" restart "$state" >/dev/null 2>&1; [ $? -eq 2 ] || fail "unknown action does not exit 2"

[ "$failures" -eq 0 ] && echo "display.sh: all checks passed"
exit $((failures > 0))
