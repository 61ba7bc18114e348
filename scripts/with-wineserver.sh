#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command while one Wine server holds the prefix of WINE_ROOT:
#   scripts/with-wineserver.sh WINE_ROOT COMMAND [ARGS...]
# Left to itself, Wine starts a server with the first program and ends it
# a moment after the last; a program starting in that moment meets a server
# on its way out and fails at once ("recvmsg: Connection reset by peer").
# So the prefix is booted (scripts/wine-run.sh), one persistent server is
# started before the command and ended after it, on every way out.
# A nested call for the same root runs the command under the outer server.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="${1:?wine root}"; shift
[ $# -gt 0 ] || { echo "with-wineserver: no command given" >&2; exit 2; }

bash "$here/wine-run.sh" "$root"
root="$(cd "$root" && pwd)"
export WINEPREFIX="$root/prefix"

case ":${KORVELO_WINESERVER_HELD:-}:" in
*":$root:"*) exec "$@" ;;
esac

# One holder at a time: another run on this prefix (a benchmark beside the
# suites) waits for it rather than sharing a server whose end it cannot see.
exec 8>"$root/server.lock"
flock -w 1800 8 || { echo "with-wineserver: another run has held the Wine server of $WINEPREFIX for 30 minutes" >&2; exit 1; }

# No holder but us: a server still running is one on its way out (the boot's)
# or one a killed run left behind.
if ! timeout 30 wineserver -w 8>&-; then
    wineserver -k 8>&- 2>/dev/null || true
    timeout 30 wineserver -w 8>&- || { echo "with-wineserver: a Wine server of $WINEPREFIX does not end" >&2; exit 1; }
fi

release() {
    local status=$?
    trap - EXIT INT TERM HUP
    # Its programs go with it; wait until it is gone, so the next run
    # of this prefix starts on a clean slate.
    wineserver -k 8>&- 2>/dev/null || true
    timeout 30 wineserver -w 8>&- 2>/dev/null || true
    exit "$status"
}
trap release EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# The server daemonises once its socket is ready for clients; the lock
# stays with this script, not with the server.
wineserver -p 8>&- || { echo "with-wineserver: the Wine server of $WINEPREFIX did not start" >&2; exit 1; }
# The prefix's own processes (services.exe with the device, Plug and Play
# and RPC hosts, started by the first program; explorer.exe for the
# desktop, started by the first to ask for a window) then live as long as
# the server and keep whatever output the program that started them had:
# a test's, which its runner would wait on until its time-out. So one
# program starts them all first, its output and theirs in a file of the
# root: it asks for the desktop.
background="$root/background.log"
if ! timeout 120 bash "$here/wine-run.sh" "$root" rundll32.exe user32.dll,GetDesktopWindow \
        </dev/null >"$background" 2>&1 8>&-; then
    echo "with-wineserver: no program runs under the Wine server of $WINEPREFIX; its output ($background):" >&2
    cat "$background" >&2
    exit 1
fi

export KORVELO_WINESERVER_HELD="${KORVELO_WINESERVER_HELD:+$KORVELO_WINESERVER_HELD:}$root"
status=0
# Not exec: the trap must end the server when the command ends.
"$@" 8>&- || status=$?
exit "$status"
