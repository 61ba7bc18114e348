#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A private sound server for the real-audio tests and for trying the tuner
# without touching the machine's own sound set-up: a PulseAudio daemon, or a
# PipeWire set (pipewire, wireplumber on a private D-Bus session bus,
# pipewire-pulse) in its own runtime folder.
#   scripts/sound-server.sh start STATE_DIR   start it, write STATE_DIR/sound-server.env
#   scripts/sound-server.sh stop STATE_DIR    stop it
# KORVELO_SOUND_SERVER=pulseaudio|pipewire picks the server; by default
# PulseAudio where it is installed, else PipeWire.
# Two null sinks: the default sink (the one the tuner mutes) and a second one
# that tests play into; the second one's monitor is the default source,
# because a muted sink's monitor is silent. ALSA's `default` PCM and control
# device are routed to the daemon by a configuration file shipped beside the
# wave-input layer, appended through ALSA_CONFIG_PATH.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
. "$here/lib/service.sh"
cmd="${1:?usage: sound-server.sh start|stop STATE_DIR}"
state="${2:?usage: sound-server.sh start|stop STATE_DIR}"
mkdir -p "$state"
state="$(cd "$state" && pwd)"

run="$state/pulse-runtime"
# The process clients talk to (the one a test may stop to stall them).
pidfile="$state/sound-server.pid"
# PipeWire's other processes, stopped after it.
wireplumber_pidfile="$state/wireplumber.pid"
pipewire_pidfile="$state/pipewire.pid"
envfile="$state/sound-server.env"
muted_sink="korvelo_output"
play_sink="korvelo_test_play"

stop_server() {
    stop_pidfile "$pidfile"
    stop_pidfile "$wireplumber_pidfile"
    stop_pidfile "$pipewire_pidfile"
    rm -f "$envfile"
}

find_alsa_conf() {
    local f
    for f in /usr/share/alsa/alsa.conf /usr/local/share/alsa/alsa.conf /etc/alsa/alsa.conf; do
        [ -f "$f" ] && { echo "$f"; return 0; }
    done
    return 1
}

case "$cmd" in
stop)
    stop_server
    exit 0
    ;;
start)
    ;;
*)
    echo "usage: sound-server.sh start|stop STATE_DIR" >&2
    exit 2
    ;;
esac

server="${KORVELO_SOUND_SERVER:-}"
if [ -z "$server" ]; then
    if command -v pulseaudio >/dev/null; then server=pulseaudio; else server=pipewire; fi
fi
case "$server" in
pulseaudio)
    command -v pulseaudio >/dev/null || { echo "sound-server: pulseaudio is not installed" >&2; exit 1; }
    ;;
pipewire)
    for tool in pipewire pipewire-pulse wireplumber dbus-run-session; do
        command -v "$tool" >/dev/null || { echo "sound-server: $tool is not installed (PipeWire set: pipewire pipewire-pulse wireplumber dbus)" >&2; exit 1; }
    done
    ;;
*)
    echo "sound-server: KORVELO_SOUND_SERVER must be pulseaudio or pipewire, not '$server'" >&2
    exit 2
    ;;
esac
command -v pactl >/dev/null || { echo "sound-server: pactl is not installed" >&2; exit 1; }
alsa_top="$(find_alsa_conf)" || { echo "sound-server: ALSA's alsa.conf not found" >&2; exit 1; }

stop_server
rm -rf "$run"
mkdir -p "$run" "$state/pulse-state" "$state/home"
chmod 700 "$run"
log="$state/sound-server.log"
: >"$log"

cat > "$state/client.conf" <<CONF
autospawn = no
CONF

export HOME="$state/home"
export XDG_RUNTIME_DIR="$run"
export XDG_CONFIG_HOME="$state/home/.config"
export XDG_STATE_HOME="$state/home/.local/state"
export PULSE_STATE_PATH="$state/pulse-state"
export PULSE_CLIENTCONFIG="$state/client.conf"
unset DBUS_SESSION_BUS_ADDRESS PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR || true
# The servers themselves must not route ALSA through the test configuration.
unset ALSA_CONFIG_PATH || true

# up: the server answers pactl within five seconds while its process lives.
wait_answering() {
    for _ in $(seq 50); do
        if pactl info >/dev/null 2>&1; then return 0; fi
        kill -0 "$(cat "$pidfile")" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

failed() {
    echo "sound-server: $1 (log: $log)" >&2
    tail -n 20 "$log" >&2 2>/dev/null || true
    stop_server
    exit 1
}

if [ "$server" = pulseaudio ]; then
    socket="$run/native"
    export PULSE_RUNTIME_PATH="$run"
    export PULSE_SERVER="unix:$socket"
    cat > "$state/default.pa" <<CONF
load-module module-native-protocol-unix socket=$socket auth-anonymous=1
load-module module-null-sink sink_name=$muted_sink sink_properties=device.description=Korvelo-output
load-module module-null-sink sink_name=$play_sink sink_properties=device.description=Korvelo-test-play
set-default-sink $muted_sink
set-default-source $play_sink.monitor
CONF
    # As root (CI) the daemon warns but runs in per-user mode, which is what
    # we want: nothing system-wide is touched.
    pulseaudio --daemonize=no --use-pid-file=no --system=no \
        --exit-idle-time=-1 --disallow-module-loading=no \
        -n --file="$state/default.pa" \
        --log-target=file:"$log" --log-level=notice \
        </dev/null >/dev/null 2>&1 &
    echo $! > "$pidfile"
    wait_answering || failed "the daemon did not come up"
else
    socket="$run/pulse/native"
    export PULSE_RUNTIME_PATH="$run/pulse"
    export PULSE_SERVER="unix:$socket"
    pipewire </dev/null >>"$log" 2>&1 &
    echo $! > "$pipewire_pidfile"
    up=0
    for _ in $(seq 50); do
        [ -S "$run/pipewire-0" ] && { up=1; break; }
        kill -0 "$(cat "$pipewire_pidfile")" 2>/dev/null || break
        sleep 0.1
    done
    [ "$up" = 1 ] || failed "pipewire did not come up"
    # The session manager links streams to the sinks; it needs a session
    # bus of its own, which ends with it. It leaves the machine's sound
    # cards, cameras and Bluetooth to the user's own server.
    mkdir -p "$XDG_CONFIG_HOME/wireplumber/main.lua.d" "$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d"
    cat > "$XDG_CONFIG_HOME/wireplumber/main.lua.d/51-korvelo-tests.lua" <<CONF
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
CONF
    echo "bluez_monitor.enabled = false" > "$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d/51-korvelo-tests.lua"
    dbus-run-session -- sh -c 'echo $$ >"$1"; exec wireplumber' wireplumber "$wireplumber_pidfile" \
        </dev/null >>"$log" 2>&1 &
    pipewire-pulse </dev/null >>"$log" 2>&1 &
    echo $! > "$pidfile"
    wait_answering || failed "pipewire-pulse did not come up"
    pactl load-module module-null-sink sink_name=$muted_sink sink_properties=device.description=Korvelo-output >/dev/null \
        || failed "pipewire-pulse made no $muted_sink"
    pactl load-module module-null-sink sink_name=$play_sink sink_properties=device.description=Korvelo-test-play >/dev/null \
        || failed "pipewire-pulse made no $play_sink"
    # The defaults take effect once the session manager has taken them up,
    # so they are set until the server reports them.
    ready=0
    for _ in $(seq 100); do
        pactl set-default-sink "$muted_sink" >/dev/null 2>&1 || true
        pactl set-default-source "$play_sink.monitor" >/dev/null 2>&1 || true
        if [ "$(pactl get-default-sink 2>/dev/null)" = "$muted_sink" ] &&
           [ "$(pactl get-default-source 2>/dev/null)" = "$play_sink.monitor" ]; then
            ready=1
            break
        fi
        sleep 0.1
    done
    [ "$ready" = 1 ] || failed "the session manager did not take up the default sink and source"
fi

cat > "$envfile" <<ENV
PULSE_SERVER=unix:$socket
PULSE_RUNTIME_PATH=$PULSE_RUNTIME_PATH
PULSE_CLIENTCONFIG=$state/client.conf
ALSA_CONFIG_PATH=$alsa_top:$root/platform/alsa/korvelo-pulse.conf
KORVELO_REAL_AUDIO=1
KORVELO_TEST_PLAY_SINK=$play_sink
KORVELO_TEST_MUTED_SINK=$muted_sink
KORVELO_SOUND_SERVER_STATE=$state
KORVELO_SOUND_SERVER_KIND=$server
ENV
echo "sound-server: $server on $socket (pid $(cat "$pidfile"))"
exit 0
