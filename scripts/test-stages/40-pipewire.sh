#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real-audio suites (platform, devices, live analyser, end to end) of
# the main build once more, on a private PipeWire set instead of PulseAudio:
#   scripts/test-stages/40-pipewire.sh SOURCE_DIR BUILD_DIR
# Where PulseAudio is not installed the main suite already ran on PipeWire.
set -euo pipefail
source_dir="$(cd "${1:?source folder}" && pwd)"
build="$(cd "${2:?build folder}" && pwd)"

if ! command -v pulseaudio >/dev/null; then
    echo "pipewire stage: the main suite ran on PipeWire already"
    exit 0
fi
KORVELO_SOUND_SERVER=pipewire exec bash "$source_dir/scripts/with-services.sh" \
    ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 600 \
    -L real_audio -j "$(nproc)"
