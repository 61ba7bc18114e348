#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs bench_e2e (start-up, listening cost, pluck to needle) with its own
# sound server and display; fails when it could not measure.
#   bench/e2e/pluck_to_needle.sh BUILD_DIR [bench_e2e arguments...]
# e.g. --benchmark_filter=Listening --program=OLD_BUILD/bin/korvelo to set
# the listening cost of an older build beside this one's, or
# --long_listen_seconds=600 for the resident memory after ten minutes.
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
