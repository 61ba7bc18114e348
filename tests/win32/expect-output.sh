#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command and checks its exit status and that its output (standard
# output and error together) holds a text:
#   expect-output.sh STATUS TEXT COMMAND [ARGS...]
set -uo pipefail
want_status="$1" want_text="$2"; shift 2
out="$("$@" 2>&1)"
status=$?
printf '%s\n' "$out"
if [ "$status" -ne "$want_status" ]; then
    echo "expect-output: exit status $status, expected $want_status" >&2
    exit 1
fi
if ! grep -qF -- "$want_text" <<<"$out"; then
    echo "expect-output: the output does not say \"$want_text\"" >&2
    exit 1
fi
