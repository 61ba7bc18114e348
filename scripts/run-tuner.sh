#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the tuner from a build folder: scripts/run-tuner.sh BUILD_DIR [options]
set -euo pipefail
build="${1:?build folder}"; shift || true
exec "$build/bin/korvelo" "$@"
