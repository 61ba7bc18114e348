#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command with a private sound server and X display started for it
# and stopped afterwards:  scripts/with-services.sh COMMAND [ARGS...]
# Each service script writes the environment its clients need into
# STATE/NAME.env. A service that does not start fails the run, naming it,
# unless the run asks to go on without it by name:
#   KORVELO_ALLOW_SKIP=sound-server,display   (either or both)
# Then what needs it skips, and the end of the run says so. With CI=true
# (or KORVELO_REQUIRE_REAL=1) nothing may be skipped.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

declare -A describe=(
    [sound-server]="the sound server (a private ${KORVELO_SOUND_SERVER:-PulseAudio or PipeWire} set, scripts/sound-server.sh)"
    [display]="the X display (a private Xvfb, scripts/display.sh)"
)

[ "${CI:-}" = "true" ] && export KORVELO_REQUIRE_REAL=1
allowed=()
IFS=',' read -r -a requested <<<"${KORVELO_ALLOW_SKIP:-}"
for name in "${requested[@]}"; do
    name="${name//[[:space:]]/}"
    [ -n "$name" ] || continue
    if [ -z "${describe[$name]+set}" ]; then
        echo "error: KORVELO_ALLOW_SKIP names '$name'; the parts that may be skipped are: ${!describe[*]}" >&2
        exit 2
    fi
    allowed+=("$name")
done
if [ "${KORVELO_REQUIRE_REAL:-}" = 1 ] && [ ${#allowed[@]} -gt 0 ]; then
    echo "error: KORVELO_ALLOW_SKIP=${KORVELO_ALLOW_SKIP} but this run requires every real part (CI=true or KORVELO_REQUIRE_REAL=1)" >&2
    exit 2
fi
is_allowed() {
    local a
    for a in "${allowed[@]}"; do [ "$a" = "$1" ] && return 0; done
    return 1
}

state="$(mktemp -d "${TMPDIR:-/tmp}/korvelo-services.XXXXXX")"
cleanup() {
    bash "$here/display.sh" stop "$state" || true
    bash "$here/sound-server.sh" stop "$state" || true
    rm -rf "$state"
}
trap cleanup EXIT

skipped=()
start_service() {
    local name="$1"
    if bash "$here/$name.sh" start "$state"; then
        set -a; . "$state/$name.env"; set +a
    elif is_allowed "$name"; then
        echo "warning: ${describe[$name]} did not start; the tests that need it will skip (KORVELO_ALLOW_SKIP names $name)" >&2
        skipped+=("$name")
    else
        echo "error: ${describe[$name]} did not start, and the tests need it." >&2
        echo "error: fix what its messages above say, or set KORVELO_ALLOW_SKIP=$name to skip what needs it." >&2
        exit 1
    fi
}
start_service sound-server
start_service display
# A runtime folder of the run's own: what the programs under test leave
# there (the mute switch keepers' sockets and locks) goes with the run,
# not into the user's.
mkdir -m 700 "$state/runtime"
export XDG_RUNTIME_DIR="$state/runtime"

# The tests read the same list: a missing part fails them unless named.
export KORVELO_ALLOW_SKIP="$(IFS=','; echo "${allowed[*]}")"
status=0
# Not exec: the trap must stop the services when the command ends.
"$@" || status=$?
for name in "${skipped[@]}"; do
    echo "NOTE: this run had no ${describe[$name]}: the tests that need it were skipped, as KORVELO_ALLOW_SKIP asked" >&2
done
exit "$status"
