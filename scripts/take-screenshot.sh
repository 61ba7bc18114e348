#!/usr/bin/env bash
# Takes the main window's picture that the AppStream metainfo shows, on the
# private test display, into data/screenshots/main-window.png:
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
