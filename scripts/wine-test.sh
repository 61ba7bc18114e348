#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How ctest (and test discovery) runs a Windows program: through
# scripts/wine-run.sh, and wine's own exit status said on standard error
# when it is not 0, so a program that never started still leaves a line
# in the test's log:
#   scripts/wine-test.sh WINE_ROOT [PROGRAM.exe ARGS...]
# Not exec: the status is wine's, read after it ends. ctest ends the whole
# process group at a time-out, wine with it.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
status=0
bash "$here/wine-run.sh" "$@" || status=$?
if [ "$status" -ne 0 ] && [ $# -gt 1 ]; then
    if [ "$status" -gt 128 ] && name="$(kill -l "$((status - 128))" 2>/dev/null)"; then
        echo "wine-test: wine ended by signal $((status - 128)) (SIG$name): $(basename "$2")" >&2
    else
        echo "wine-test: wine ended with status $status: $(basename "$2")" >&2
    fi
fi
exit "$status"
