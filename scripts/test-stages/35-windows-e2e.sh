#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# korvelo.exe end to end: the Windows build of 30-windows.sh under Wine's X11
# driver on the private display, against the private sound server, driven
# from outside by the Linux build's test_e2e_win32.
#   35-windows-e2e.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src="$(cd "${1:?source folder}" && pwd)"
build="$(cd "${2:?build folder}" && pwd)"
wbuild="$(dirname "$build")/windows"
program="$wbuild/bin/korvelo.exe"
tests="$build/bin/test_e2e_win32"
for f in "$program" "$tests"; do
    [ -e "$f" ] || { echo "35-windows-e2e: $f is missing (the Windows stage and the Linux build make it)" >&2; exit 1; }
done

# A prefix of its own: the suites' prefix keeps the null display driver.
root="$wbuild/wine-x11"
bash "$src/scripts/wine-run.sh" "$root"
if [ ! -e "$root/x11" ]; then
    timeout 120 bash "$src/scripts/wine-run.sh" "$root" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f >/dev/null
    env WINEPREFIX="$root/prefix" HOME="$root/home" timeout 120 wineserver -w
    touch "$root/x11"
fi

# One Wine server for every start of the program (scripts/with-wineserver.sh),
# ended before the display and sound server it ran against.
KORVELO_WIN32_PROGRAM="$program" KORVELO_WIN32_ACCESS_CLIENT="$wbuild/bin/accessclient.exe" \
KORVELO_WINE_RUN="$src/scripts/wine-run.sh" KORVELO_WINE_ROOT="$root" \
    exec bash "$src/scripts/with-services.sh" bash "$src/scripts/with-wineserver.sh" "$root" "$tests"
