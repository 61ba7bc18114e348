#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every benchmark binary of a build folder, with the sound server and
# display the real-device benchmarks measure against. Each benchmark runs
# even when one before it failed; the run fails when any could not measure.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?build folder}" && pwd)"
run=(bash -c '
    failed=()
    ran=0
    for b in "$1"/bin/bench_*; do
        [ -x "$b" ] || continue
        ran=$((ran + 1))
        echo "== $(basename "$b")"
        case "$b" in
        # A Windows build: under Wine in its own prefix, with a tone to listen to.
        *.exe) bash "$2/with-tone.sh" 110 bash "$2/wine-run.sh" "$1/wine" "$b" || failed+=("$(basename "$b")") ;;
        *) "$b" || failed+=("$(basename "$b")") ;;
        esac
    done
    if [ "$ran" -eq 0 ]; then
        echo "run-bench: no benchmark is built in $1/bin" >&2
        exit 1
    fi
    if [ "${#failed[@]}" -gt 0 ]; then
        echo "run-bench: could not measure: ${failed[*]}" >&2
        exit 1
    fi
    echo "run-bench: all $ran benchmarks measured"' run-bench "$build" "$here")
# A Windows build's benchmarks share one Wine server (scripts/with-wineserver.sh).
if compgen -G "$build/bin/bench_*.exe" >/dev/null; then
    run=(bash "$here/with-wineserver.sh" "$build/wine" "${run[@]}")
fi
exec bash "$here/with-services.sh" "${run[@]}"
