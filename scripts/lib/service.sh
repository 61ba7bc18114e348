# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the scripts that run a private daemon for the tests (sourced).

# stop_pidfile PIDFILE: ends the process named in PIDFILE politely, waits up
# to five seconds, then kills it; removes PIDFILE. The hard kill is sent only
# while the process is still there, so a number the system has handed to
# another process since is left alone.
stop_pidfile() {
    local pidfile="$1" pid
    [ -f "$pidfile" ] || return 0
    pid="$(cat "$pidfile")"
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$pid" 2>/dev/null; then
            kill -9 "$pid" 2>/dev/null || true
        fi
    fi
    rm -f "$pidfile"
}
