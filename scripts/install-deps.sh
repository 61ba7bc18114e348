#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the build and the program need that are
# missing; with --tests also those the test suites need (a PulseAudio
# daemon, the PipeWire set and Xvfb among them). An installed sound server
# is never replaced: where PipeWire's pulse server is installed and
# PulseAudio is not, PulseAudio stays out and the tests run on PipeWire.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

lists=("$here/debian-packages.txt")
case "${1:-}" in
    "") ;;
    --tests) lists+=("$here/debian-packages-tests.txt" "$here/debian-packages-pipewire.txt") ;;
    *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac
mapfile -t wanted < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "${lists[@]}")

is_installed() {
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true)" = "installed" ]
}
# In Debian 12 apt removes pipewire-alsa for pulseaudio (and the other way
# round), which would break a PipeWire desktop's ALSA routing.
if is_installed pipewire-pulse && ! is_installed pulseaudio; then
    kept=()
    for pkg in "${wanted[@]}"; do
        [ "$pkg" = pulseaudio ] || kept+=("$pkg")
    done
    wanted=("${kept[@]}")
fi

missing=()
for pkg in "${wanted[@]}"; do
    status="$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)"
    [ "$status" = "installed" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
