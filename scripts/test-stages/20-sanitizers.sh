#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The suites under the sanitizers, each build in its own folder beside the
# main one:  scripts/test-stages/20-sanitizers.sh SOURCE_DIR BUILD_DIR
# - asan: the whole suite built with AddressSanitizer and
#   UndefinedBehaviorSanitizer, run as the main suite is (sound server and
#   display included); any report fails it.
# - tsan: the suites whose threads are ours (core, platform on the fake and
#   recording back ends, devices) with ThreadSanitizer.
set -euo pipefail
source_dir="$(cd "${1:?source folder}" && pwd)"
build="$(cd "${2:?build folder}" && pwd)"
base="$(dirname "$build")"
jobs="${KORVELO_JOBS:-$(nproc)}"
suppressions="$source_dir/tests/sanitizers"
source "$source_dir/scripts/lib/build.sh"

echo "== asan and tsan builds"
preset_build "$source_dir" "$base/asan" asan
preset_build "$source_dir" "$base/tsan" tsan core_tests platform_tests devices_tests
build_only && exit 0

echo "== asan: AddressSanitizer and UndefinedBehaviorSanitizer, whole suite"
# halt_on_error: the first report fails the test it is in. Leaks are
# looked for at every exit; those libraries keep on purpose are listed,
# with why, in the suppression file. A test that fails fails the stage:
# it is not run again, a flaky one is a fault to find.
ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0" \
    bash "$source_dir/scripts/with-services.sh" \
    ctest --test-dir "$base/asan" --output-on-failure --no-tests=error --timeout 600 -j "$jobs"

echo "== tsan: ThreadSanitizer, core, platform and devices"
# Without address-space randomisation: kernels that randomise more bits
# than ThreadSanitizer's fixed shadow layout expects refuse to start it.
norandom=(setarch "$(uname -m)" -R)
"${norandom[@]}" true 2>/dev/null || norandom=()
for suite in core_tests platform_tests devices_tests; do
    echo "-- $suite"
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:exitcode=66" \
        "${norandom[@]}" "$base/tsan/bin/$suite" --gtest_brief=1
done
