#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command while a sine of whole hertz plays into the sound server's
# test sink (KORVELO_TEST_PLAY_SINK, whose monitor is the default source):
#   scripts/with-tone.sh HERTZ COMMAND [ARGS...]
# For clients that cannot start a player themselves (the Windows tests under
# Wine). The sink must run in short chunks (at a player's default latency
# the null sink's monitor delivers in bursts of about two seconds), but the
# player must not: a client that refills every few milliseconds leaves gaps
# in the tone whenever the machine is busy. So the player keeps four seconds
# queued in the server and asks for more only when two are left; with these
# two figures the server sets the sink's latency to half of what the queue
# holds beyond two requests, (4000 - 2 * 1995) / 2 = 5 ms.
set -euo pipefail
hertz="${1:?usage: with-tone.sh HERTZ COMMAND...}"; shift
[ $# -gt 0 ] || { echo "usage: with-tone.sh HERTZ COMMAND..." >&2; exit 2; }
case "$hertz" in ''|*[!0-9]*) echo "with-tone: HERTZ must be a whole number, not '$hertz'" >&2; exit 2 ;; esac
sink="${KORVELO_TEST_PLAY_SINK:-}"
if [ -z "$sink" ]; then
    # No sound server: the command runs without a tone, and the tests in it
    # that need one skip (or fail, where KORVELO_REQUIRE_REAL=1 says so).
    echo "with-tone: no test sink (run under scripts/with-services.sh); no tone" >&2
    exec "$@"
fi
command -v pacat >/dev/null || { echo "with-tone: pacat is not installed (pulseaudio-utils)" >&2; exit 1; }

rate=8000
# One exact second of the sine, written over and over: perl is always there.
perl -e '
    my ($f, $r) = @ARGV;
    my $second = pack("s<*", map { int(16000 * sin(2 * 3.14159265358979 * $f * $_ / $r)) } 0 .. $r - 1);
    $| = 1;
    print $second while 1;
' "$hertz" "$rate" 2>/dev/null |
    pacat --playback --raw --format=s16le --channels=1 --rate="$rate" \
          --latency-msec=4000 --process-time-msec=1995 --device="$sink" &
player=$!
stop() { kill "$player" 2>/dev/null || true; wait "$player" 2>/dev/null || true; }
trap stop EXIT
# The tone plays once the server lists the player's stream (the test
# helpers' tone player waits the same way), within 10 s.
listed="" deadline=$((SECONDS + 10))
while [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$player" 2>/dev/null || { echo "with-tone: the player ended before its stream was listed" >&2; exit 1; }
    inputs="$(pactl list sink-inputs 2>/dev/null || true)"
    if grep -qF "application.process.id = \"$player\"" <<<"$inputs"; then
        listed=1
        break
    fi
    sleep 0.05
done
[ -n "$listed" ] || { echo "with-tone: the sound server did not list the player's stream within 10 s" >&2; exit 1; }
export KORVELO_TEST_TONE_HZ="$hertz"
"$@"
