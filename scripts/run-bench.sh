#!/usr/bin/env bash
# Runs every benchmark binary of a build folder, with the sound server and
# display the real-device benchmarks measure against.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?build folder}" && pwd)"
exec bash "$here/with-services.sh" bash -c '
    set -e
    for b in "$1"/bin/bench_*; do
        [ -x "$b" ] || continue
        echo "== $(basename "$b")"
        "$b"
    done' run-bench "$build"
