#!/usr/bin/env bash
# Runs bench_e2e with its own sound server and display.
#   bench/e2e/pluck_to_needle.sh BUILD_DIR [benchmark arguments...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
scripts="$here/../../scripts"
build="$(cd "${1:?build folder}" && pwd)"; shift || true
bench="$build/bin/bench_e2e"
if [ ! -x "$bench" ]; then
    echo "pluck_to_needle: could not measure: $bench is not built (needs the program and korvelo-pluck)" >&2
    exit 1
fi

state="$(mktemp -d "${TMPDIR:-/tmp}/korvelo-bench.XXXXXX")"
cleanup() {
    bash "$scripts/display.sh" stop "$state" || true
    [ -x "$scripts/sound-server.sh" ] && bash "$scripts/sound-server.sh" stop "$state" || true
    rm -rf "$state"
}
trap cleanup EXIT

for service in sound-server display; do
    if [ ! -x "$scripts/$service.sh" ] || ! bash "$scripts/$service.sh" start "$state"; then
        echo "pluck_to_needle: could not measure: the $service did not start" >&2
        exit 1
    fi
    set -a; . "$state/$service.env"; set +a
done
"$bench" "$@"
