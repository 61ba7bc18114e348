#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer in a fresh Wine prefix of its own: installed
# quietly, korvelo.exe and the files of the zip are in
# %LOCALAPPDATA%\Programs\Korvelo, the Start menu's entries start it, the
# uninstall entry names it, its version and publisher, and the program
# runs; installed over an older version's installer, one copy is left;
# removed, nothing of it is left in the folder, the Start menu or the
# registry.
#   msi_test.sh MSI VERSION PUBLISHER STAGE_DIR WINE_ROOT WXS WIXL...
# WIXL... is the build's wixl command before the version (it builds the
# older installer from WXS, in WXS's folder). Wine's messages and the
# installer's logs are kept in WINE_ROOT; a failure prints where.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
scripts="$here/../../scripts"

if [ "${KORVELO_MSI_TEST_HELD:-}" != 1 ]; then
    [ $# -ge 7 ] || { echo "usage: $0 MSI VERSION PUBLISHER STAGE_DIR WINE_ROOT WXS WIXL..." >&2; exit 2; }
    msi="$1" version="$2" root="$5" wxs="$6"
    given=("$1" "$2" "$3" "$4" "$5")
    shift 6
    [ -f "$msi" ] || { echo "msi_test: no installer at $msi (the build makes it with wixl, Debian package wixl)" >&2; exit 1; }
    command -v msiinfo >/dev/null || { echo "msi_test: msiinfo is not installed (Debian package msitools)" >&2; exit 1; }
    # An older version than the one built, with a product code of its own.
    old=0.0.1
    [ "$(printf '%s\n' "$old" "$version" | sort -V | head -n1)" = "$old" ] && [ "$old" != "$version" ] \
        || { echo "msi_test: version $version is not newer than $old" >&2; exit 1; }
    rm -rf "$root"
    mkdir -p "$root"
    (cd "$(dirname "$wxs")" && "$@" --define "Version=$old" \
        --define "ProductCode=0b7f3c52-6d1e-4a8e-9c35-2f61d0a4e7b9" --output "$root/old.msi" "$wxs") \
        >"$root/wixl.log" 2>&1 || { cat "$root/wixl.log" >&2; echo "msi_test: the older installer does not build" >&2; exit 1; }
    # A Wine server held for the whole run (scripts/with-wineserver.sh),
    # which boots the fresh prefix first.
    KORVELO_MSI_TEST_HELD=1 KORVELO_MSI_OLD="$root/old.msi" KORVELO_MSI_OLD_VERSION="$old" \
        exec bash "$scripts/with-wineserver.sh" "$root" bash "${BASH_SOURCE[0]}" "${given[@]}"
fi

msi="$1" version="$2" publisher="$3" stage="$4" root="$(cd "$5" && pwd)"
old="$KORVELO_MSI_OLD" old_version="$KORVELO_MSI_OLD_VERSION"
winelog="$root/wine.log"
: >"$winelog"
# The programs the shortcuts start need no sound: they are kept off the
# test's sound server, which other suites read from.
export PULSE_SERVER="unix:$root/no-sound-server"
started=()  # Linux ids of the programs the shortcuts started, not yet ended
finish() {
    local status=$? pid
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
    if [ "$status" -ne 0 ]; then
        echo "msi_test: Wine's messages are in $winelog, the installer's logs in $root/*.log" >&2
        tail -n 20 "$winelog" >&2 || true
    fi
}
trap finish EXIT
fail() { echo "msi_test: $*" >&2; exit 1; }

# Wine with its errors (scripts/wine-run.sh keeps them on) into the log; no
# call waits more than two minutes.
wine_() { timeout 120 bash "$scripts/wine-run.sh" "$root" "$@" 2>>"$winelog"; }
say() { wine_ "$@" | tr -d '\r'; }
unix_path() { say winepath.exe -u "$1"; }
windows_path() { say winepath.exe -w "$1"; }

localappdata="$(say cmd.exe /c echo %LOCALAPPDATA%)"
appdata="$(say cmd.exe /c echo %APPDATA%)"
[[ "$localappdata" == [A-Z]:\\* && "$appdata" == [A-Z]:\\* ]] \
    || fail "no profile folders in the prefix (LOCALAPPDATA '$localappdata', APPDATA '$appdata')"
install_win="$localappdata\\Programs\\Korvelo"
install_dir="$(unix_path "$install_win")"
menu_win="$appdata\\Microsoft\\Windows\\Start Menu\\Programs"
menu="$(unix_path "$menu_win")"
[ -n "$install_dir" ] && [ -n "$menu" ] || fail "winepath gives no folder for $install_win or $menu_win"
[ ! -e "$install_dir" ] || fail "the fresh prefix already has $install_dir"
# The per-user programs folder is left as it was found: one the
# installation made goes with it.
programs_dir="$(dirname "$install_dir")"
programs_before="$([ -e "$programs_dir" ] && echo there || echo absent)"

count=0
msiexec() {
    local action="$1" package="$2"
    count=$((count + 1))
    local log="$root/msiexec-$count.log"
    wine_ msiexec.exe "$action" "$(windows_path "$package")" /qn /l*v "$(windows_path "$log")" \
        || fail "msiexec $action $(basename "$package") failed with status $? (its log: $log)"
}

# The uninstall entries that name Korvelo, one key a line; Wine keeps a
# per-user installation's under HKLM, Windows under either hive.
uninstall_keys() {
    local hive
    for hive in HKLM HKCU; do
        say reg.exe query "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s || true
    done | awk '/^HKEY_/ { key = $0 } /^ +DisplayName +REG_SZ +Korvelo *$/ { print key }'
}
entry_value() {
    say reg.exe query "$1" /v "$2" | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

# The Start menu's entries the installer's Shortcut table names: the link's
# file name, then korvelo.exe's arguments, tab-separated.
shortcuts="$(msiinfo export "$msi" Shortcut | tr -d '\r' | tail -n +4 |
    awk -F'\t' '{ name = $3; sub(/^[^|]*\|/, "", name); print name "\t" $6 }')"
[ -n "$shortcuts" ] || fail "the installer makes no Start menu entry"
grep -qxP 'Korvelo\.lnk\t' <<<"$shortcuts" || fail "no Start menu entry 'Korvelo' for the classic window: $shortcuts"
grep -qxP 'Korvelo Stage\.lnk\t--stage' <<<"$shortcuts" || fail "no Start menu entry 'Korvelo Stage' for the stage view: $shortcuts"
expected_links="$(cut -f1 <<<"$shortcuts" | LC_ALL=C sort | tr '\n' ' ')"

# A program whose Windows command line is this one, in our prefix: its
# Linux process id.
program_with_command_line() {
    local want="$1" dir pid
    for dir in /proc/[0-9]*; do
        pid="${dir#/proc/}"
        tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "WINEPREFIX=$WINEPREFIX" || continue
        [ "$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | sed 's/ *$//')" = "$want" ] && { echo "$pid"; return 0; }
    done
    return 1
}

check_installed() {
    local want_version="$1" what="$2"
    [ -d "$install_dir" ] || fail "$what: nothing in $install_win"
    local listing
    listing="$(ls -A "$install_dir" | LC_ALL=C sort | tr '\n' ' ')"
    [ "$listing" = "LICENSE.txt README.txt korvelo.exe kvo11.hlp " ] || fail "$what: $install_win holds $listing"
    local file
    for file in korvelo.exe kvo11.hlp README.txt LICENSE.txt; do
        cmp -s "$install_dir/$file" "$stage/$file" || fail "$what: the installed $file is not the zip's"
    done
    local links
    links="$(ls -A "$menu" | grep -i '^korvelo' | LC_ALL=C sort | tr '\n' ' ')" || true
    [ "$links" = "$expected_links" ] || fail "$what: the Start menu holds '$links', not '$expected_links'"

    local keys
    keys="$(uninstall_keys)"
    [ "$(grep -c . <<<"$keys")" = 1 ] || fail "$what: the uninstall entries of Korvelo are: ${keys:-none}"
    [ "$(entry_value "$keys" DisplayVersion)" = "$want_version" ] \
        || fail "$what: the uninstall entry's version is '$(entry_value "$keys" DisplayVersion)', not $want_version"
    [ "$(entry_value "$keys" Publisher)" = "$publisher" ] \
        || fail "$what: the uninstall entry's publisher is '$(entry_value "$keys" Publisher)', not '$publisher'"
    entry_value "$keys" UninstallString | grep -qi '^msiexec.exe /x{' \
        || fail "$what: the uninstall entry does not remove it with msiexec"

    local out
    out="$(say "$install_win\\korvelo.exe" --version 2>&1)" || fail "$what: the installed korvelo.exe --version failed: $out"
    [ "$(head -n1 <<<"$out")" = "Korvelo For Windows $version" ] \
        || fail "$what: the installed korvelo.exe --version said: $out"
}

check_shortcuts_start_the_program() {
    local name arguments want pid waited deadline
    while IFS=$'\t' read -r name arguments; do
        { strings -el "$menu/$name"; strings "$menu/$name"; } | grep -qiF "$install_win\\korvelo.exe" \
            || fail "$name does not point at $install_win\\korvelo.exe"
        want="$install_win\\korvelo.exe${arguments:+ $arguments}"
        # The program takes the entry's arguments: with --version after them
        # it says its version rather than refusing them (in a message box
        # that would keep it running as if it had started).
        local out
        # shellcheck disable=SC2086  # the arguments are words
        out="$(say "$install_win\\korvelo.exe" $arguments --version 2>&1)" \
            || fail "$name: korvelo.exe refuses its arguments '$arguments': $out"
        [ "$(head -n1 <<<"$out")" = "Korvelo For Windows $version" ] || fail "$name: korvelo.exe $arguments --version said: $out"
        wine_ start.exe "$menu_win\\$name" </dev/null >/dev/null || fail "start $name failed"
        # A loaded machine may take a while to start a Wine program.
        pid=""
        deadline=$((SECONDS + 60))
        until pid="$(program_with_command_line "$want")"; do
            [ "$SECONDS" -lt "$deadline" ] || fail "$name started no '$want' within 60 s"
            sleep 0.5
        done
        started+=("$pid")
        kill "$pid"
        for waited in $(seq 1 60); do
            [ -e "/proc/$pid" ] || break
            sleep 0.5
        done
        [ ! -e "/proc/$pid" ] || fail "'$want' did not end within 30 s of being told to"
        started=()
    done <<<"$shortcuts"
}

check_removed() {
    local what="$1"
    [ ! -e "$install_dir" ] || fail "$what: left $(ls -A "$install_dir" | tr '\n' ' ') in $install_win"
    local links
    links="$(ls -A "$menu" | grep -i '^korvelo' | tr '\n' ' ')" || true
    [ -z "$links" ] || fail "$what: left $links in the Start menu"
    [ "$([ -e "$programs_dir" ] && echo there || echo absent)" = "$programs_before" ] \
        || fail "$what: $localappdata\\Programs was $programs_before before and is not now"
    [ -z "$(uninstall_keys)" ] || fail "$what: left the uninstall entry $(uninstall_keys)"
    ! say reg.exe query 'HKCU\Software\Korvelo' >/dev/null 2>&1 || fail "$what: left HKCU\\Software\\Korvelo"
}

# Installed into the fresh prefix, run, removed.
msiexec /i "$msi"
check_installed "$version" "installed"
check_shortcuts_start_the_program
msiexec /x "$msi"
check_removed "removed"

# Over an older version: replaced in place, one copy left, then removed.
msiexec /i "$old"
[ "$(entry_value "$(uninstall_keys)" DisplayVersion)" = "$old_version" ] || fail "the older installer did not install"
msiexec /i "$msi"
check_installed "$version" "installed over $old_version"
msiexec /x "$msi"
check_removed "removed after the upgrade"
echo "msi ok: $(basename "$msi") installs into $install_win with the Start menu entries $expected_links, replaces $old_version in place and leaves nothing when removed"
