#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The stage view's reading as an outside assistive technology client gets
# it: an accessibility bus of the run's own on a private session bus, the
# program with Qt's bridge on, and a client reading its objects until the
# meter says the tone's note.
#   stage_accessible_test.sh PROGRAM READER   (under with-services.sh and
#   with-tone.sh 110; run inside dbus-run-session)
set -uo pipefail
program="$1" reader="$2"
# A missing display or sound server fails, unless the run named it to be
# skipped (77: reported as skipped).
for part in display sound-server; do
    case "$part" in
        display) [ "${KORVELO_REAL_DISPLAY:-}" = 1 ] && [ -n "${DISPLAY:-}" ] && continue ;;
        sound-server) [ "${KORVELO_REAL_AUDIO:-}" = 1 ] && continue ;;
    esac
    if [ "${KORVELO_REQUIRE_REAL:-}" != 1 ] && [[ ",${KORVELO_ALLOW_SKIP:-}," == *",$part,"* ]]; then
        echo "skipped: no $part (KORVELO_ALLOW_SKIP names $part)"
        exit 77
    fi
    echo "FAIL: missing real part '$part' (run under scripts/with-services.sh); to skip instead, set KORVELO_ALLOW_SKIP=$part" >&2
    exit 1
done
launcher_bin=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher_bin" ] || { echo "error: $launcher_bin is missing (Debian package at-spi2-core)" >&2; exit 1; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null \
    || { echo "error: python3-pyatspi is not installed (Debian package python3-pyatspi)" >&2; exit 1; }
[ -n "${KORVELO_TEST_TONE_HZ:-}" ] || { echo "error: no tone plays (run under scripts/with-tone.sh 110)" >&2; exit 1; }

work="$(mktemp -d)"
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

"$launcher_bin" --launch-immediately >"$work/launcher.log" 2>&1 &
pids+=($!)
# The bus is there once the session bus answers for it, within 10 s.
deadline=$((SECONDS + 10))
until dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "error: the accessibility bus did not start within 10 s:" >&2; cat "$work/launcher.log" >&2; exit 1; }
    sleep 0.05
done

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work" \
    "$program" --stage --mode chromatic >"$work/korvelo.log" 2>&1 &
pids+=($!)
if ! read_name="$(/usr/bin/python3 "$reader" "A2: " 40)"; then
    echo "error: the client did not read the tone's note; the program said:" >&2
    cat "$work/korvelo.log" >&2
    exit 1
fi
echo "read: $read_name"
# The tone is a pure 110 Hz: A2 and in tune, as the words a listener hears.
[ "$read_name" = "A2: in tune" ] || { echo "error: read '$read_name', not 'A2: in tune'" >&2; exit 1; }
