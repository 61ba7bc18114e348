#!/usr/bin/env bash
# Starts the tuner from a build folder: scripts/run-tuner.sh BUILD_DIR [options]
set -euo pipefail
build="${1:?build folder}"; shift || true
exec "$build/bin/korvelo" "$@"
