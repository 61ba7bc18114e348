#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build: cross-built with mingw-w64 into a folder beside the
# Linux one, its suites run under Wine with the same private sound server.
#   30-windows.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src="$(cd "${1:?source folder}" && pwd)"
build="$(cd "${2:?build folder}" && pwd)"
wbuild="$(dirname "$build")/windows"
jobs="${KORVELO_JOBS:-$(nproc)}"

source "$src/scripts/lib/build.sh"

cd "$src"
# The Linux build beside it is what the Windows programs are held to.
build_windows() {
    cmake --preset windows -B "$wbuild" -DKORVELO_LINUX_BUILD_DIR="$build"
    cmake --build "$wbuild" -j "$jobs"
}
locked_build "$wbuild" build_windows
build_only && exit 0
# One Wine server for the whole run (scripts/with-wineserver.sh says why),
# ended before the sound server and display it ran against.
bash "$src/scripts/with-services.sh" bash "$src/scripts/with-wineserver.sh" "$wbuild/wine" \
    ctest --test-dir "$wbuild" --output-on-failure --no-tests=error --timeout 600 -j "$jobs"
