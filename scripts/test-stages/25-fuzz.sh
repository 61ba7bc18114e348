#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The libFuzzer targets (recording readers, command-line parsers), built
# with clang beside the main build and run for a bounded number of inputs
# from the seeds in tests/fuzz/corpus:
#   scripts/test-stages/25-fuzz.sh SOURCE_DIR BUILD_DIR
# KORVELO_FUZZ_RUNS scales the number of inputs (default 1 = the figures
# below); KORVELO_FUZZ_SEED picks other inputs than the fixed default.
set -euo pipefail
source_dir="$(cd "${1:?source folder}" && pwd)"
build="$(cd "${2:?build folder}" && pwd)"
fuzz="$(dirname "$build")/fuzz"
scale="${KORVELO_FUZZ_RUNS:-1}"
seed="${KORVELO_FUZZ_SEED:-1}"

source "$source_dir/scripts/lib/build.sh"

preset_build "$source_dir" "$fuzz" fuzz fuzz_recording fuzz_options
build_only && exit 0

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$fuzz/crashes"
status=0
# target, inputs, seeds, longest input
for row in "fuzz_recording 15000 recording 16384" "fuzz_options 100000 options 512"; do
    read -r target runs seeds maxlen <<<"$row"
    echo "-- $target: $((runs * scale)) inputs"
    mkdir -p "$work/$target"
    # New inputs go to the scratch folder, never into the repository's
    # seeds. One allocation above 64 MB, an input taking 5 s or any report
    # of the sanitizers is a crash; its input is kept in $fuzz/crashes.
    if ! ASAN_OPTIONS="halt_on_error=1:detect_leaks=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
        "$fuzz/bin/$target" -runs="$((runs * scale))" -seed="$seed" -max_len="$maxlen" \
        -malloc_limit_mb=64 -rss_limit_mb=1024 -timeout=5 -print_final_stats=1 \
        -artifact_prefix="$fuzz/crashes/$target-" \
        "$work/$target" "$source_dir/tests/fuzz/corpus/$seeds" 2>"$work/$target.log"; then
        tail -n 60 "$work/$target.log" >&2
        echo "$target: a crash; its input is in $fuzz/crashes" >&2
        status=1
    else
        grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$work/$target.log" || true
    fi
done
exit "$status"
