#!/usr/bin/env bash
# Runs a command with a private sound server and X display started for it
# and stopped afterwards:  scripts/with-services.sh COMMAND [ARGS...]
# Each service script writes the environment its clients need into
# STATE/NAME.env. With CI=true a service that does not start fails the run;
# elsewhere what needs it skips with a reason.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

state="$(mktemp -d "${TMPDIR:-/tmp}/korvelo-services.XXXXXX")"
cleanup() {
    bash "$here/display.sh" stop "$state" || true
    bash "$here/sound-server.sh" stop "$state" || true
    rm -rf "$state"
}
trap cleanup EXIT

start_service() {
    local name="$1"
    if bash "$here/$name.sh" start "$state"; then
        set -a; . "$state/$name.env"; set +a
    elif [ "${CI:-}" = "true" ]; then
        echo "error: $name did not start" >&2
        exit 1
    else
        echo "warning: $name did not start; what needs it will skip" >&2
    fi
}
start_service sound-server
start_service display

[ "${CI:-}" = "true" ] && export KORVELO_REQUIRE_REAL=1
# Not exec: the trap must stop the services when the command ends.
"$@"
