#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Windows program under Wine in a private prefix:
#   scripts/wine-run.sh WINE_ROOT [PROGRAM.exe ARGS...]
# WINE_ROOT holds the prefix and a home of its own. The first call boots the
# prefix (once, under a lock, with the null display driver so windows need
# no X server); without a program it only does that.
#
# Wine's own errors stay on (WINEDEBUG=-all,err+all unless KORVELO_WINEDEBUG
# says otherwise): a program that cannot even start says why.
#
# Every Wine process runs without address-space randomisation. Debian's Wine
# has no preloader to reserve the addresses Windows fixes before anything
# else is mapped: its loader sits at 0x7d000000, its heap above it at a
# random offset that the kernel spreads over 1 GB, and once in about 8,000
# starts the heap covers 0x7ffe0000, where Windows keeps the shared user
# data. Wine then ends at once with status 1, saying only (as an error of
# its own) "wine: failed to map the shared user data: c0000018". Without
# randomisation the heap starts right above the loader, far below. The
# setting is inherited by the programs Wine starts (the prefix's services
# and desktop).
set -euo pipefail
root="${1:?wine root}"; shift
mkdir -p "$root/home"
root="$(cd "$root" && pwd)"
export WINEPREFIX="$root/prefix" HOME="$root/home" WINEARCH=win64
export WINEDEBUG="${KORVELO_WINEDEBUG:--all,err+all}"
# No desktop menu entries, and no offer to install .NET or a browser engine.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"

command -v wine >/dev/null || { echo "wine-run: wine is not installed (Debian packages wine, wine64)" >&2; exit 127; }
unrandomised=(setarch "$(uname -m)" --addr-no-randomize)

if [ ! -e "$root/ready" ]; then
    exec 9>"$root/boot.lock"
    flock -w 600 9 || { echo "wine-run: timed out waiting for another boot of $WINEPREFIX" >&2; exit 1; }
    if [ ! -e "$root/ready" ]; then
        rm -rf "$WINEPREFIX"
        log="$root/boot.log"
        if ! { "${unrandomised[@]}" timeout 300 wineboot -i &&
               "${unrandomised[@]}" timeout 120 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f &&
               timeout 120 wineserver -w; } >"$log" 2>&1; then
            echo "wine-run: booting the Wine prefix failed; see $log" >&2
            exit 1
        fi
        touch "$root/ready"
    fi
    exec 9>&-
fi

[ $# -eq 0 ] && exit 0
exec "${unrandomised[@]}" wine "$@"
