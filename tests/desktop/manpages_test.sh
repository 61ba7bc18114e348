#!/usr/bin/env bash
# The manual pages the build makes from the programs' --help: each one
# renders without a warning, has a NAME line that apropos can read, carries
# the version, and documents every option --help lists.
#   manpages_test.sh MAN_DIR VERSION PROGRAM...
set -euo pipefail
man_dir="${1:?}"; version="${2:?}"; shift 2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for program in "$@"; do
    name="$(basename "$program")"
    page="$man_dir/$name.1.gz"
    [ -f "$page" ] || { fail "$name: no page $page"; continue; }

    warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)"
    [ -z "$warnings" ] || fail "$name: the page renders with warnings: $warnings"
    text="$(MANWIDTH=200 man -l "$page" 2>/dev/null)"

    whatis="$(lexgrog "$page" 2>/dev/null || true)"
    case "$whatis" in
        *"\"$name - "?*) ;;
        *) fail "$name: no NAME line apropos can read: $whatis" ;;
    esac
    grep -q "$name $version" <<<"$text" || fail "$name: the page does not carry version $version"

    # Every long option --help prints, the page has.
    help="$("$program" --help)"
    options="$(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u)"
    [ -n "$options" ] || fail "$name: --help lists no options"
    for option in $options; do
        grep -qF -- "$option" <<<"$text" || fail "$name: the page lacks $option"
    done
done
[ "$failures" -eq 0 ] || exit 1
echo "manual pages of $# programs checked"
