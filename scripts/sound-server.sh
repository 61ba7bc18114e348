#!/usr/bin/env bash
# A private PulseAudio daemon for the real-audio tests and for trying the
# tuner without touching the machine's own sound set-up.
#   scripts/sound-server.sh start STATE_DIR   start it, write STATE_DIR/sound-server.env
#   scripts/sound-server.sh stop STATE_DIR    stop it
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
pidfile="$state/sound-server.pid"
envfile="$state/sound-server.env"
muted_sink="korvelo_output"
play_sink="korvelo_test_play"

stop_server() {
    stop_pidfile "$pidfile"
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

command -v pulseaudio >/dev/null || { echo "sound-server: pulseaudio is not installed" >&2; exit 1; }
command -v pactl >/dev/null || { echo "sound-server: pactl is not installed" >&2; exit 1; }
alsa_top="$(find_alsa_conf)" || { echo "sound-server: ALSA's alsa.conf not found" >&2; exit 1; }

stop_server
mkdir -p "$run" "$state/pulse-state" "$state/home"
chmod 700 "$run"
socket="$run/native"

cat > "$state/client.conf" <<CONF
autospawn = no
CONF
cat > "$state/default.pa" <<CONF
load-module module-native-protocol-unix socket=$socket auth-anonymous=1
load-module module-null-sink sink_name=$muted_sink sink_properties=device.description=Korvelo-output
load-module module-null-sink sink_name=$play_sink sink_properties=device.description=Korvelo-test-play
set-default-sink $muted_sink
set-default-source $play_sink.monitor
CONF

export HOME="$state/home"
export XDG_RUNTIME_DIR="$run"
export PULSE_RUNTIME_PATH="$run"
export PULSE_STATE_PATH="$state/pulse-state"
export PULSE_CLIENTCONFIG="$state/client.conf"
export PULSE_SERVER="unix:$socket"
unset DBUS_SESSION_BUS_ADDRESS || true

# As root (CI) the daemon warns but runs in per-user mode, which is what we
# want: nothing system-wide is touched.
pulseaudio --daemonize=no --use-pid-file=no --system=no \
    --exit-idle-time=-1 --disallow-module-loading=no \
    -n --file="$state/default.pa" \
    --log-target=file:"$state/sound-server.log" --log-level=notice \
    </dev/null >/dev/null 2>&1 &
echo $! > "$pidfile"

up=0
for _ in $(seq 50); do
    if pactl info >/dev/null 2>&1; then up=1; break; fi
    kill -0 "$(cat "$pidfile")" 2>/dev/null || break
    sleep 0.1
done
if [ "$up" != 1 ]; then
    echo "sound-server: the daemon did not come up (log: $state/sound-server.log)" >&2
    tail -n 20 "$state/sound-server.log" >&2 2>/dev/null || true
    stop_server
    exit 1
fi

cat > "$envfile" <<ENV
PULSE_SERVER=unix:$socket
PULSE_RUNTIME_PATH=$run
PULSE_CLIENTCONFIG=$state/client.conf
ALSA_CONFIG_PATH=$alsa_top:$root/platform/alsa/korvelo-pulse.conf
KORVELO_REAL_AUDIO=1
KORVELO_TEST_PLAY_SINK=$play_sink
KORVELO_TEST_MUTED_SINK=$muted_sink
KORVELO_SOUND_SERVER_STATE=$state
ENV
exit 0
