#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's accuracy table, made again from the main build's tools:
# scripts/test-stages/15-accuracy.sh SOURCE_DIR BUILD_DIR
# A reading that moved by so much as the last printed digit fails the stage
# with the difference, so the table in the README is always this commit's.
set -euo pipefail
source_dir="$(cd "${1:?source folder}" && pwd)"
build="$(cd "${2:?build folder}" && pwd)"
jobs="${KORVELO_JOBS:-$(nproc)}"

# The tables' lines alone: the README has words between them.
made="$(bash "$source_dir/scripts/accuracy.sh" "$build" "$jobs" | grep '^|')"
shown="$(awk '/^## Accuracy/ { inside = 1; next } /^## / { inside = 0 } inside && /^\|/' "$source_dir/README.md")"
if [ -z "$shown" ]; then
    echo "accuracy: the README has no table under its Accuracy heading" >&2
    exit 1
fi
if [ "$made" != "$shown" ]; then
    echo "accuracy: the table make accuracy prints differs from the README's (< made, > README):" >&2
    diff <(printf '%s\n' "$made") <(printf '%s\n' "$shown") >&2 || true
    exit 1
fi
echo "accuracy: the README's table is this build's"
