#!/usr/bin/env bash
# Runs every test suite of a build folder with a real sound server and a
# real X display started for the duration of the run.
#   scripts/run-tests.sh BUILD_DIR [ctest arguments...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?build folder}" && pwd)"; shift || true

state="$(mktemp -d "${TMPDIR:-/tmp}/korvelo-test.XXXXXX")"
cleanup() {
    [ -x "$here/display.sh" ] && bash "$here/display.sh" stop "$state" || true
    [ -x "$here/sound-server.sh" ] && bash "$here/sound-server.sh" stop "$state" || true
    rm -rf "$state"
}
trap cleanup EXIT

# Each service script writes the environment its clients need into
# STATE/NAME.env. In CI a service that does not start fails the run; on a
# developer's machine the tests that need it skip with a reason.
start_service() {
    local name="$1" script="$here/$1.sh"
    [ -x "$script" ] || return 0
    if bash "$script" start "$state"; then
        set -a; . "$state/$name.env"; set +a
    elif [ "${CI:-}" = "true" ]; then
        echo "error: $name did not start" >&2
        exit 1
    else
        echo "warning: $name did not start; tests that need it will skip" >&2
    fi
}
start_service sound-server
start_service display

[ "${CI:-}" = "true" ] && export KORVELO_REQUIRE_REAL=1
ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 600 -j "$(nproc)" "$@"
