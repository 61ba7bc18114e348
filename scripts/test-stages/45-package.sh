#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package of the main build: made as `make package` makes it,
# unpacked into a scratch root, its programs run from there on its own
# recording, and lintian's errors fail the stage (its warnings are shown).
#   scripts/test-stages/45-package.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
build="$(cd "${2:?build folder}" && pwd)"

for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
    command -v "$tool" >/dev/null || { echo "package stage: $tool is not installed (Debian packages cmake, dpkg-dev, lintian)" >&2; exit 1; }
done

rm -f "$build"/korvelo_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
id="$(sed -n 's/^KORVELO_APP_ID:INTERNAL=//p' "$build/CMakeCache.txt")"
[ -n "$id" ] || { echo "package stage: $build/CMakeCache.txt has no KORVELO_APP_ID" >&2; exit 1; }
deb="$build/korvelo_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "package stage: cpack made no $(basename "$deb")" >&2; ls "$build"/*.deb >&2 || true; exit 1; }

root="$(mktemp -d "${TMPDIR:-/tmp}/korvelo-package.XXXXXX")"
trap 'rm -rf "$root" "$root.status"' EXIT
dpkg-deb -x "$deb" "$root"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Dependencies come from the binaries, not from a hand-made list.
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libqt6widgets6 libasound2 libsndfile1 libc6; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# What apt would do with it here: every dependency resolves. apt plans
# against this machine's packages with korvelo taken out of them, so that
# an installed korvelo (of this version or another) changes nothing.
if command -v apt-get >/dev/null; then
    eval "$(apt-config shell dpkg_status Dir::State::status/f)"
    status="$root.status"
    awk 'BEGIN { RS = ""; ORS = "\n\n" } !/^Package: korvelo\n/' "${dpkg_status:-/var/lib/dpkg/status}" >"$status"
    plan="$(apt-get -s -o Dir::State::status="$status" install "$deb" 2>&1)" || fail "apt cannot install the package: $plan"
    rm -f "$status"
    grep -q '^Inst korvelo ' <<<"$plan" || fail "apt would not install the package: $plan"
fi

for path in usr/bin/korvelo usr/bin/korvelo-analyze usr/bin/korvelo-pluck \
        usr/share/korvelo/kvo11.hlp usr/share/korvelo/recordings/strings-normal.wav \
        "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
        "usr/share/icons/hicolor/scalable/apps/$id.svg" \
        usr/share/man/man1/korvelo.1.gz usr/share/man/man1/korvelo-analyze.1.gz \
        usr/share/man/man1/korvelo-pluck.1.gz usr/share/doc/korvelo/copyright \
        usr/share/doc/korvelo/changelog.gz; do
    [ -f "$root/$path" ] || fail "the package lacks /$path"
done
for size in 16 22 24 32 48 64 128 256; do
    [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png" ] || fail "the package lacks the ${size}x${size} icon"
done

out="$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/korvelo" --version 2>&1)" || fail "installed korvelo --version: $out"
[ "$(head -n1 <<<"$out")" = "korvelo $version" ] || fail "installed korvelo --version says '$out'"

# The low E of the installed recording, read by the installed analyser.
rows="$("$root/usr/bin/korvelo-analyze" --tsv --string 1 "$root/usr/share/korvelo/recordings/strings-normal.wav" 2>&1)" \
    || fail "installed korvelo-analyze on the installed recording: $rows"
first="$(sed -n 2p <<<"$rows")"
cents="$(cut -f5 <<<"$first")"
awk -v c="$cents" 'BEGIN { exit !(c != "" && c >= -3 && c <= 3) }' \
    || fail "the installed analyser's first reading is not the low E in tune: '$first'"

# The installed manual page reads as `man korvelo` would show it.
if command -v man >/dev/null; then
    page="$(MANWIDTH=80 man -l "$root/usr/share/man/man1/korvelo.1.gz" 2>&1)" || fail "man cannot show the installed page: $page"
    grep -q "korvelo - " <<<"$page" || fail "the installed manual page has no NAME line"
fi

# The licence, as Debian reads it.
grep -qx 'License: GPL-3.0+' "$root/usr/share/doc/korvelo/copyright" \
    || fail "the package's copyright file does not grant GPL-3.0+"

# No made-up address: a homepage or maintainer address is there only when
# whoever built the package gave one.
homepage="$(dpkg-deb -f "$deb" Homepage)"
given="$(sed -n 's/^KORVELO_HOMEPAGE_URL:STRING=//p' "$build/CMakeCache.txt")"
[ "$homepage" = "$given" ] || fail "the package's homepage is '$homepage', not the one given ('$given')"
maintainer="$(dpkg-deb -f "$deb" Maintainer)"
given="$(sed -n 's/^KORVELO_PACKAGE_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")"
[ "$maintainer" = "$given" ] || fail "the package's maintainer is '$maintainer', not the one given ('$given')"

# Errors and hardening tags (info tags among them) fail; the rest is shown
# for the record. With no maintainer address given (DEBEMAIL), the
# Maintainer field names the project alone, which lintian calls a malformed
# contact (and the changelog's trailer a syntax error, a warning): that one
# error is expected then, as no address is known.
report="$(lintian --allow-root --display-info --tag-display-limit 0 "$deb" 2>&1 || true)"
[ -z "$report" ] || echo "$report"
errors="$(grep '^E: ' <<<"$report" || true)"
case "$maintainer" in
    *"<"*"@"*">") ;;
    *) errors="$(grep -v '^E: korvelo: malformed-contact Maintainer ' <<<"$errors" || true)" ;;
esac
[ -z "$errors" ] || fail "lintian reports errors: $errors"
grep -q ' hardening-' <<<"$report" && fail "lintian finds unhardened binaries"

# What the package is built from needs no test library: the package preset
# configures with GoogleTest, Google Benchmark and the X test libraries
# unfindable.
source="$(cd "${1:?source folder}" && pwd)"
scratch="$root.configure"
trap 'rm -rf "$root" "$root.status" "$scratch"' EXIT
if ! out="$(cmake -S "$source" -B "$scratch" --preset package -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON 2>&1)"; then
    fail "the package preset does not configure without the test libraries: $out"
elif grep -q '_tests\b\|bench_' <(cmake --build "$scratch" --target help 2>&1); then
    fail "the package preset builds tests or benchmarks"
fi
rm -rf "$scratch"

[ "$failures" -eq 0 ] || exit 1
echo "package stage: $(basename "$deb") checked"
