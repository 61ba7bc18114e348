# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the test stages that build a tree of their own (sourced).

# locked_build DIR COMMAND...: runs COMMAND (DIR's configure and build)
# holding DIR.lock, so the early build scripts/run-tests.sh starts beside
# the suites and the stage's own never work in one folder at once; the
# second to come finds the tree built.
locked_build() {
    local dir="$1"
    shift
    mkdir -p "$(dirname "$dir")"
    (
        flock 9
        "$@"
    ) 9>"$dir.lock"
}

# preset_build SOURCE DIR PRESET [TARGET...]: configures DIR from SOURCE
# with the preset and builds it (only those targets, when given), under
# locked_build, with KORVELO_JOBS jobs (default: every core).
preset_build() {
    local source="$1" dir="$2" preset="$3"
    shift 3
    local targets=()
    [ "$#" -eq 0 ] || targets=(--target "$@")
    locked_build "$dir" configure_and_build "$source" "$dir" "$preset" "${targets[@]}"
}

configure_and_build() {
    local source="$1" dir="$2" preset="$3"
    shift 3
    cmake -S "$source" -B "$dir" --preset "$preset" >/dev/null
    cmake --build "$dir" -j "${KORVELO_JOBS:-$(nproc)}" "$@"
}

# True when the stage is asked only to build (KORVELO_STAGE_BUILD_ONLY=1).
build_only() {
    [ "${KORVELO_STAGE_BUILD_ONLY:-}" = 1 ]
}
