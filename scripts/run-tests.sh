#!/usr/bin/env bash
# Runs every test suite of a build folder with a real sound server and a
# real X display:  scripts/run-tests.sh BUILD_DIR [ctest arguments...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?build folder}" && pwd)"; shift || true
exec bash "$here/with-services.sh" \
    ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 600 -j "$(nproc)" "$@"
