#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows zip: exactly korvelo.exe, kvo11.hlp, README.txt and the
# licence as LICENSE.txt; the program, unpacked into an empty folder,
# answers --version; it imports no library but Windows' own.
#   zip_test.sh ZIP VERSION EMULATOR...
set -euo pipefail
zip="$1" version="$2"; shift 2
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
cmake -E tar xf "$zip"
listing="$(ls -A | LC_ALL=C sort | tr '\n' ' ')"
[ "$listing" = "LICENSE.txt README.txt korvelo.exe kvo11.hlp " ] || { echo "zip holds: $listing" >&2; exit 1; }
source="$(dirname "$0")/../.."
cmp -s kvo11.hlp "$source/ui/help/kvo11.hlp" || { echo "kvo11.hlp differs from the shipped help" >&2; exit 1; }
cmp -s LICENSE.txt "$source/LICENSE" || { echo "LICENSE.txt differs from the licence" >&2; exit 1; }
grep -q "GNU GENERAL PUBLIC LICENSE" LICENSE.txt && grep -q "Version 3, 29 June 2007" LICENSE.txt \
    || { echo "LICENSE.txt is not the GPL version 3" >&2; exit 1; }
# The readme says what it is, how to install, start and remove it, its
# options, and under which licence.
for needle in "Korvelo $version for Windows" "start korvelo.exe" "korvelo-$version-windows.msi" \
        "msiexec /i" "msiexec /x" '%LOCALAPPDATA%\Programs\Korvelo' "Start menu" \
        "--device N" "--list-devices" "--precise" "--stage" "Korvelo Stage" "--help" "--version" \
        "either version 3 of the License" "LICENSE.txt"; do
    grep -qF -- "$needle" README.txt || { echo "README.txt lacks '$needle'" >&2; exit 1; }
done
imports="$(x86_64-w64-mingw32-objdump -p korvelo.exe | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')"
for dll in $imports; do
    case "$dll" in
        kernel32.dll|user32.dll|gdi32.dll|comctl32.dll|winmm.dll|shell32.dll|msvcrt.dll|ole32.dll|oleaut32.dll|oleacc.dll) ;;
        # The stage view: its painting and the registry (the light or dark setting).
        gdiplus.dll|advapi32.dll) ;;
        *) echo "korvelo.exe imports $dll, which Windows does not ship" >&2; exit 1 ;;
    esac
done
# The version on standard output; Wine's own errors, on standard error, are
# shown when it is wrong.
out="$("$@" ./korvelo.exe --version 2>"$work/stderr" | tr -d '\r')" \
    || { echo "korvelo.exe --version failed: $out" >&2; cat "$work/stderr" >&2; exit 1; }
[ "$(head -n1 <<<"$out")" = "Korvelo For Windows $version" ] \
    || { echo "--version said: $out" >&2; cat "$work/stderr" >&2; exit 1; }
grep -qx "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>." <<<"$out" \
    || { echo "--version names no licence: $out" >&2; exit 1; }
echo "zip ok: $listing; imports: $imports"
