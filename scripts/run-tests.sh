#!/usr/bin/env bash
# Runs every test suite of a build folder with a real sound server and a
# real X display:  scripts/run-tests.sh BUILD_DIR [ctest arguments...]
# Then, when no ctest arguments narrow the run, each further stage in
# scripts/test-stages/ (other build configurations, other sound servers),
# in name order; each stage is `stage.sh SOURCE_DIR BUILD_DIR` and fails
# the run by its exit status.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$(cd "${1:?build folder}" && pwd)"; shift || true

bash "$here/with-services.sh" \
    ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 600 -j "$(nproc)" "$@"

[ $# -eq 0 ] || exit 0
shopt -s nullglob
for stage in "$here"/test-stages/*.sh; do
    echo "== test stage $(basename "$stage" .sh)"
    bash "$stage" "$root" "$build"
done
