#!/usr/bin/env bash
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
deb="$build/korvelo_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "package stage: cpack made no $(basename "$deb")" >&2; ls "$build"/*.deb >&2 || true; exit 1; }

root="$(mktemp -d "${TMPDIR:-/tmp}/korvelo-package.XXXXXX")"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Dependencies come from the binaries, not from a hand-made list.
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libqt6widgets6 libasound2 libsndfile1 libc6; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# What apt would do with it here: every dependency resolves.
if command -v apt-get >/dev/null; then
    plan="$(apt-get -s install "$deb" 2>&1)" || fail "apt cannot install the package: $plan"
    grep -q '^Inst korvelo ' <<<"$plan" || fail "apt would not install the package: $plan"
fi

for path in usr/bin/korvelo usr/bin/korvelo-analyze usr/bin/korvelo-pluck \
        usr/share/korvelo/kvo11.hlp usr/share/korvelo/recordings/strings-normal.wav \
        usr/share/applications/korvelo.desktop usr/share/metainfo/org.korvelo.korvelo.metainfo.xml \
        usr/share/icons/hicolor/scalable/apps/korvelo.svg \
        usr/share/man/man1/korvelo.1.gz usr/share/man/man1/korvelo-analyze.1.gz \
        usr/share/man/man1/korvelo-pluck.1.gz usr/share/doc/korvelo/copyright \
        usr/share/doc/korvelo/changelog.gz; do
    [ -f "$root/$path" ] || fail "the package lacks /$path"
done
for size in 16 22 24 32 48 64 128 256; do
    [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/korvelo.png" ] || fail "the package lacks the ${size}x${size} icon"
done

out="$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/korvelo" --version 2>&1)" || fail "installed korvelo --version: $out"
[ "$out" = "korvelo $version" ] || fail "installed korvelo --version says '$out'"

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

# Errors fail; warnings and notes are shown for the record.
report="$(lintian --allow-root --tag-display-limit 0 "$deb" 2>&1 || true)"
[ -z "$report" ] || echo "$report"
grep -q '^E: ' <<<"$report" && fail "lintian reports errors"

[ "$failures" -eq 0 ] || exit 1
echo "package stage: $(basename "$deb") checked"
