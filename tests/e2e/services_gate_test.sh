#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The test command's gate on its real parts: scripts/with-services.sh fails,
# naming the part, when the sound server or the display cannot be started;
# it goes on only when KORVELO_ALLOW_SKIP names the part, and then says so
# at the end; a test binary that needs a missing part fails the same way.
#   services_gate_test.sh script WITH_SERVICES_SH
#   services_gate_test.sh binaries AUDIO_TEST_BINARY DISPLAY_TEST_BINARY
set -uo pipefail
mode="${1:?script|binaries}"
work="$(mktemp -d "${TMPDIR:-/tmp}/korvelo-gate-test.XXXXXX")"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
trap 'rm -rf "$work"' EXIT

if [ "$mode" = script ]; then
script="${2:?with-services.sh}"

# A sound server and an X server that cannot start: stubs that exit at once.
for prog in pulseaudio pipewire Xvfb; do
    mkdir -p "$work/no-$prog"
    printf '#!/bin/sh\necho "%s: cannot start (test stub)" >&2\nexit 1\n' "$prog" > "$work/no-$prog/$prog"
    chmod +x "$work/no-$prog/$prog"
done

# run NAME PATH_PREFIX [VAR=VALUE...] -- COMMAND...: stdout+stderr in $work/NAME.out, status in $rc.
run() {
    local name="$1" prefix="$2"; shift 2
    local vars=()
    while [ "$1" != "--" ]; do vars+=("$1"); shift; done
    shift
    env -u CI -u KORVELO_REQUIRE_REAL -u KORVELO_ALLOW_SKIP -u KORVELO_REAL_AUDIO -u KORVELO_REAL_DISPLAY \
        -u KORVELO_SOUND_SERVER PATH="$prefix$PATH" "${vars[@]}" timeout 120 bash "$script" "$@" >"$work/$name.out" 2>&1
    rc=$?
}
has() { grep -q -- "$2" "$work/$1.out"; }
show() { sed 's/^/    | /' "$work/$1.out" >&2; }

# Both parts there: the command runs with their environment; its status is the run's.
run both "" -- bash -c 'echo "audio=${KORVELO_REAL_AUDIO:-} display=${KORVELO_REAL_DISPLAY:-}"; exit 3'
[ "$rc" -eq 3 ] || { fail "with both services the command's status 3 came back as $rc"; show both; }
has both "audio=1 display=1" || { fail "the command did not get both services' environment"; show both; }

# No sound server: the run fails before the command, naming what was missing.
run nosound "$work/no-pulseaudio:" -- bash -c 'echo COMMAND RAN'
[ "$rc" -ne 0 ] || fail "with no sound server the run exited 0"
has nosound "COMMAND RAN" && fail "with no sound server the command still ran"
has nosound "sound server" || { fail "the failure does not name the sound server"; show nosound; }
has nosound "KORVELO_ALLOW_SKIP=sound-server" || { fail "the failure does not tell how to skip"; show nosound; }

# The same for PipeWire, the server of the PipeWire stage.
run nopipewire "$work/no-pipewire:" KORVELO_SOUND_SERVER=pipewire -- bash -c 'echo COMMAND RAN'
[ "$rc" -ne 0 ] || fail "with PipeWire unable to start the run exited 0"
has nopipewire "COMMAND RAN" && fail "with PipeWire unable to start the command still ran"
has nopipewire "sound server" || { fail "the failure does not name the sound server"; show nopipewire; }

# No display: likewise.
run nodisplay "$work/no-Xvfb:" -- bash -c 'echo COMMAND RAN'
[ "$rc" -ne 0 ] || fail "with no display the run exited 0"
has nodisplay "COMMAND RAN" && fail "with no display the command still ran"
has nodisplay "X display" || { fail "the failure does not name the display"; show nodisplay; }

# Skipping asked for by name: the command runs without the part, and the
# end of the run says what was skipped.
run allowsound "$work/no-pulseaudio:" KORVELO_ALLOW_SKIP=sound-server -- \
    bash -c 'echo "audio=${KORVELO_REAL_AUDIO:-none} display=${KORVELO_REAL_DISPLAY:-} allow=$KORVELO_ALLOW_SKIP"'
[ "$rc" -eq 0 ] || { fail "with KORVELO_ALLOW_SKIP=sound-server the run exited $rc"; show allowsound; }
has allowsound "audio=none display=1 allow=sound-server" || { fail "the command's environment is wrong"; show allowsound; }
tail -n 1 "$work/allowsound.out" | grep -q "NOTE: .*sound server.*skipped" \
    || { fail "the run's last line does not say the sound server was skipped"; show allowsound; }

# Naming one part does not excuse the other.
run wrongpart "$work/no-Xvfb:" KORVELO_ALLOW_SKIP=sound-server -- true
[ "$rc" -ne 0 ] || fail "KORVELO_ALLOW_SKIP=sound-server let a missing display pass"

# Unknown names, and skipping where every part is required (CI), are refused.
run unknown "" KORVELO_ALLOW_SKIP=sound-servr -- true
[ "$rc" -eq 2 ] && has unknown "sound-servr" || { fail "an unknown part name was not refused (status $rc)"; show unknown; }
run ci "$work/no-pulseaudio:" CI=true KORVELO_ALLOW_SKIP=sound-server -- true
[ "$rc" -ne 0 ] || fail "CI=true let the sound server be skipped"

fi

# The tests' own gate: a binary that needs the part fails without it, and
# skips only when the part is named.
gate() {
    local bin="$1" filter="$2" part="$3"
    local out="$work/gate-$part"
    env -u KORVELO_REQUIRE_REAL -u KORVELO_ALLOW_SKIP -u KORVELO_REAL_AUDIO -u KORVELO_REAL_DISPLAY \
        "$bin" --gtest_filter="$filter" >"$out.fail" 2>&1
    [ $? -ne 0 ] || fail "$(basename "$bin") without $part passed"
    grep -q "missing real part '$part'" "$out.fail" || { fail "$(basename "$bin") does not name $part"; cat "$out.fail" >&2; }
    env -u KORVELO_REQUIRE_REAL -u KORVELO_REAL_AUDIO -u KORVELO_REAL_DISPLAY KORVELO_ALLOW_SKIP="x,$part" \
        "$bin" --gtest_filter="$filter" >"$out.skip" 2>&1
    [ $? -eq 0 ] && grep -q "\[  SKIPPED \]" "$out.skip" || { fail "$(basename "$bin") did not skip when asked"; cat "$out.skip" >&2; }
    env -u KORVELO_REAL_AUDIO -u KORVELO_REAL_DISPLAY KORVELO_ALLOW_SKIP="$part" KORVELO_REQUIRE_REAL=1 \
        "$bin" --gtest_filter="$filter" >"$out.req" 2>&1
    [ $? -ne 0 ] || fail "$(basename "$bin") skipped although KORVELO_REQUIRE_REAL=1"
}
if [ "$mode" = binaries ]; then
    gate "${2:?audio test binary}" 'RealDevices.ProbePicksSixteenBits' sound-server
    gate "${3:?display test binary}" 'StartUp.*' display
fi

[ "$failures" -eq 0 ] && echo "gate ($mode): all checks passed"
exit $((failures > 0))
