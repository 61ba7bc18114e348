#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Stands for tests that could not be built for want of a part: fails,
# naming it, unless the run asked to skip what needs that part
# (KORVELO_ALLOW_SKIP), which exits 77 and is reported as skipped.
#   not_built_test.sh PART WHAT_IS_MISSING
part="${1:?part}"
what="${2:?what is missing}"
if [ "${KORVELO_REQUIRE_REAL:-}" != 1 ] && [[ ",${KORVELO_ALLOW_SKIP:-}," == *",$part,"* ]]; then
    echo "skipped: $what (KORVELO_ALLOW_SKIP names $part)"
    exit 77
fi
echo "FAIL: missing real part '$part': $what; to skip these tests instead, set KORVELO_ALLOW_SKIP=$part" >&2
exit 1
