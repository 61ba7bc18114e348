#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every test suite of a build folder with a real sound server and a
# real X display:  scripts/run-tests.sh BUILD_DIR [ctest arguments...]
# Then, when no ctest arguments narrow the run, each further stage in
# scripts/test-stages/ (other build configurations, other sound servers),
# in name order; each stage is `stage.sh SOURCE_DIR BUILD_DIR` and fails
# the run by its exit status.
#
# A failing stage does not stop the ones after it: a whole run takes long
# enough that it should report every failure at once, and each stage
# stands on its own (one that needs another's build says so when it is
# missing). An interrupted stage (Ctrl-C) ends the run. The run ends with a
# table of each stage's wall time, tests run and result; every stage's
# output is also kept in BUILD_DIR/test-logs/.
#
# The stages' own builds (sanitizers, fuzzing, Windows) start beside the
# main suite, at the lowest CPU priority: the suites spend much of their
# time in real-audio tests that run one at a time and wait on the clock,
# and a build there takes what the tests leave. Each stage waits for its
# tree (scripts/lib/build.sh) and then finds it built.
# KORVELO_EARLY_BUILDS=0 leaves each build to its stage.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$(cd "${1:?build folder}" && pwd)"; shift || true
jobs="${KORVELO_JOBS:-$(nproc)}"
logs="$build/test-logs"
mkdir -p "$logs"

names=() seconds=() counts=() results=()
started="$(date +%s)"

# Tests a stage ran, from its output: ctest's summary lines, then the
# summaries of the GoogleTest programs a stage runs itself after them
# (a failing test's output inside a ctest run is not counted twice).
count_tests() {
    awk '
        /tests passed, [0-9]+ tests? failed out of [0-9]+/ { ctest += $NF; gtest = 0; next }
        /^\[==========\] [0-9]+ tests? from .* ran\./ { gtest += $2 }
        END { n = ctest + gtest; print (n > 0 ? n : "-") }' "$1"
}

# run_stage NAME COMMAND...: runs it, its output shown and kept, and
# records its row; returns its status.
run_stage() {
    local name="$1" log="$logs/$1.log" begin status=0
    shift
    begin="$(date +%s)"
    "$@" 2>&1 | tee "$log" || status=$?
    names+=("$name")
    seconds+=($(($(date +%s) - begin)))
    counts+=("$(count_tests "$log")")
    if [ "$status" -eq 0 ]; then results+=("passed"); else results+=("FAILED ($status)"); fi
    return "$status"
}

minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

report() {
    local i total=$(($(date +%s) - started)) failed=0
    echo
    echo "== where the time went"
    printf '%-22s %8s %7s  %s\n' "stage" "wall" "tests" "result"
    for i in "${!names[@]}"; do
        printf '%-22s %8s %7s  %s\n' "${names[$i]}" "$(minutes "${seconds[$i]}")" "${counts[$i]}" "${results[$i]}"
        [ "${results[$i]}" = passed ] || failed=$((failed + 1))
    done
    printf '%-22s %8s\n' "whole run" "$(minutes "$total")"
    if [ "$failed" -gt 0 ]; then
        echo "$failed of ${#names[@]} stages failed; their output is in $logs/"
    fi
}

# Stages that can be asked only to build say so by reading the switch.
early=""
early_builds() {
    local stage
    for stage in "$here"/test-stages/*.sh; do
        grep -q 'build_only' "$stage" || continue
        echo "== early build: $(basename "$stage" .sh)"
        KORVELO_STAGE_BUILD_ONLY=1 bash "$stage" "$root" "$build" || echo "(its stage will build it again and say why)"
    done
}
end_early_builds() {
    # Its own session: the whole build goes, not only its shell.
    if [ -n "$early" ] && [ -n "$(jobs -pr)" ]; then
        kill -TERM -- "-$early" 2>/dev/null || true
    fi
}
trap end_early_builds EXIT
if [ $# -eq 0 ] && [ "${KORVELO_EARLY_BUILDS:-1}" = 1 ] && [ -d "$here/test-stages" ]; then
    export -f early_builds
    here="$here" root="$root" build="$build" \
        setsid nice -n 19 bash -c early_builds >"$logs/early-builds.log" 2>&1 &
    early=$!
    echo "== early builds of the stages beside the main suite (output in $logs/early-builds.log)"
fi

overall=0
stage_failed() {
    local status="$1"
    overall=1
    # 130 and 143: interrupted or terminated, not a failure to report on.
    if [ "$status" -eq 130 ] || [ "$status" -eq 143 ]; then
        report
        exit "$status"
    fi
}

run_stage "main suite" bash "$here/with-services.sh" \
    ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 600 -j "$jobs" "$@" \
    || stage_failed $?

if [ $# -eq 0 ]; then
    shopt -s nullglob
    for stage in "$here"/test-stages/*.sh; do
        name="$(basename "$stage" .sh)"
        echo "== test stage $name"
        run_stage "$name" bash "$stage" "$root" "$build" || stage_failed $?
    done
fi

report
exit "$overall"
