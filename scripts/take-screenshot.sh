#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the pictures that the AppStream metainfo shows, on the private test
# display: the main window into data/screenshots/main-window.png and the
# stage view into data/screenshots/stage-view.png:
#   scripts/take-screenshot.sh [BUILD_DIR]      (default build/release)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${1:-$root/build/release}"

cmake --build "$build" --target korvelo-screenshot
mkdir -p "$root/data/screenshots"
bash "$here/with-services.sh" "$build/bin/korvelo-screenshot" \
    "$build/bin/korvelo" "$build/bin/korvelo-pluck" "$root/data/screenshots/main-window.png"
echo "wrote data/screenshots/main-window.png"

# The stage view reading a 110 Hz tone, at its default size.
cmake --build "$build" --target stage_real_tests
KORVELO_STAGE_TONE=110 KORVELO_STAGE_SCREENSHOT="$root/data/screenshots/stage-view.png" QT_QPA_PLATFORM=xcb \
    bash "$here/with-services.sh" bash "$here/with-tone.sh" 110 "$build/bin/stage_real_tests" \
    --gtest_filter=StageReal.AToneGivesItsNoteAndCentsInTheText
echo "wrote data/screenshots/stage-view.png"
