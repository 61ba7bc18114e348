#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Windows program under Wine in a private prefix:
#   scripts/wine-run.sh WINE_ROOT [PROGRAM.exe ARGS...]
# WINE_ROOT holds the prefix and a home of its own. The first call boots the
# prefix (once, under a lock, with the null display driver so windows need
# no X server); without a program it only does that.
set -euo pipefail
root="${1:?wine root}"; shift
mkdir -p "$root/home"
root="$(cd "$root" && pwd)"
export WINEPREFIX="$root/prefix" HOME="$root/home" WINEARCH=win64
export WINEDEBUG="${KORVELO_WINEDEBUG:--all}"
# No desktop menu entries, and no offer to install .NET or a browser engine.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"

command -v wine >/dev/null || { echo "wine-run: wine is not installed (Debian packages wine, wine64)" >&2; exit 127; }

if [ ! -e "$root/ready" ]; then
    exec 9>"$root/boot.lock"
    flock -w 600 9 || { echo "wine-run: timed out waiting for another boot of $WINEPREFIX" >&2; exit 1; }
    if [ ! -e "$root/ready" ]; then
        rm -rf "$WINEPREFIX"
        log="$root/boot.log"
        if ! { timeout 300 wineboot -i &&
               timeout 120 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f &&
               timeout 120 wineserver -w; } >"$log" 2>&1; then
            echo "wine-run: booting the Wine prefix failed; see $log" >&2
            exit 1
        fi
        touch "$root/ready"
    fi
    exec 9>&-
fi

[ $# -eq 0 ] && exit 0
exec wine "$@"
