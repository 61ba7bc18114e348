#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A private X display for the window tests: Xvfb on a free display number,
# 1024x768x24, no window manager.
#   scripts/display.sh start STATE_DIR   writes STATE_DIR/display.env
#   scripts/display.sh stop  STATE_DIR
# Clients: set -a; . STATE_DIR/display.env; set +a
set -euo pipefail
. "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lib/service.sh"

usage() { echo "usage: $0 start|stop STATE_DIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
action="$1"
state="$2"
pidfile="$state/display.pid"
envfile="$state/display.env"
logfile="$state/display.log"

stop_display() {
    stop_pidfile "$pidfile"
    rm -f "$envfile"
}

start_display() {
    mkdir -p "$state"
    if ! command -v Xvfb >/dev/null; then
        echo "display: Xvfb is not installed (Debian package xvfb)" >&2
        return 1
    fi
    if [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then
        echo "display: already running for $state" >&2
        return 1
    fi

    # Xvfb picks a free display number itself and writes it to the pipe once
    # it accepts connections. -ac: clients need no cookie, so the tests work
    # the same as root in CI and as a user. TCP is off; only the local socket.
    local fifo="$state/display.fifo"
    rm -f "$fifo"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -ac -nolisten tcp \
        -noreset 3>"$fifo" >"$logfile" 2>&1 &
    local pid=$!
    echo "$pid" >"$pidfile"

    local number=""
    # The read returns at once with nothing if Xvfb exits before writing.
    if ! read -r -t 20 number <"$fifo"; then number=""; fi
    rm -f "$fifo"
    if [ -z "$number" ] || ! kill -0 "$pid" 2>/dev/null; then
        echo "display: Xvfb did not start; its log:" >&2
        cat "$logfile" >&2 || true
        stop_display
        return 1
    fi

    local answered=no
    for _ in $(seq 100); do
        if ! command -v xdpyinfo >/dev/null || DISPLAY=":$number" xdpyinfo >/dev/null 2>&1; then
            answered=yes
            break
        fi
        sleep 0.1
    done
    if [ "$answered" != yes ]; then
        echo "display: :$number does not answer" >&2
        stop_display
        return 1
    fi

    {
        echo "DISPLAY=:$number"
        echo "KORVELO_REAL_DISPLAY=1"
    } >"$envfile"
    echo "display: Xvfb on :$number (pid $pid)"
}

case "$action" in
    start) start_display ;;
    stop) stop_display ;;
    *) usage ;;
esac
