#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The accuracy table: a fixed set of recordings made with korvelo-pluck, read
# by korvelo-analyze with the tuner's own reading and with --precise, and the
# absolute error in cents against the known pitch summed up per kind of
# recording and per string.   scripts/accuracy.sh BUILD [JOBS]
#
# The set: the six strings of three tunings (Normal, All up by one half
# note, C major), each detuned by -50, -20, -5, 0, +5, +20 and +50 cents, in
# six kinds. Each recording holds the seven detunings of one string as seven
# plucks of 2.2 s with 1 s of silence between them; at 4096 samples a second,
# so the files are the very samples the cycle reads. Every pluck gives four
# recorded blocks; only blocks wholly inside a pluck count. The noise is
# seeded, so the same commit gives the same table. With KORVELO_ACCURACY_ERRORS
# set to a file name, every block's error is kept there as well (reading,
# kind, string, cents or "none", tuning, detuning, first sample).
#
# Then sampled instruments: the guitars and basses of two General MIDI sound
# fonts rendered with fluidsynth at 48 kHz (tests/accuracy/material.cpp
# makes the MIDI files, each note's truth and its recordings in eight
# conditions), read with the default, the precise and the continuous
# reading, summed up per condition in a second table.
#
# Then strums: eight strums of Normal's open strings on the nylon and the
# steel guitar of each sound font, each string's truth from its own solo
# render, read with --strum in five conditions, in a third table.
#
# With --peers as the third word, independent tuners read the sampled notes
# too, where they are installed, in a third table (a comparison, never part
# of the test): aubio's aubiopitch (yinfft, yin) and LinGOT's analysis
# library (tests/accuracy/lingot.cpp, built when liblingot-dev is there).
set -euo pipefail
build="$(cd "${1:?build folder}" && pwd)"
jobs="${2:-4}"
peers="${3:-}"
case "$peers" in
    "" | --peers) ;;
    *) echo "accuracy: the third word may only be --peers, not '$peers'" >&2; exit 2 ;;
esac
pluck="$build/bin/korvelo-pluck"
analyze="$build/bin/korvelo-analyze"
material="$build/bin/accuracy_material"
for tool in "$pluck" "$analyze" "$material"; do
    [ -x "$tool" ] || { echo "accuracy: $tool is not built" >&2; exit 2; }
done
soundfonts=(
    "musescore|/usr/share/sounds/sf3/MuseScore_General_Full.sf3|musescore-general-soundfont"
    "timgm6mb|/usr/share/sounds/sf2/TimGM6mb.sf2|timgm6mb-soundfont"
)
command -v fluidsynth >/dev/null || { echo "accuracy: fluidsynth is not installed (Debian package fluidsynth)" >&2; exit 2; }
for entry in "${soundfonts[@]}"; do
    IFS='|' read -r _ file package <<<"$entry"
    [ -f "$file" ] || { echo "accuracy: $file is missing (Debian package $package)" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/korvelo-accuracy.XXXXXX")"
trap 'rm -rf "$work"' EXIT

tunings="1 4 9"
detunings="-50 -20 -5 0 5 20 50"
# kind name, then the korvelo-pluck options that make it.
kinds=(
    "pluck|"
    "sine|--harmonics 1"
    # Steady noise 30 dB below the first half second; as the pluck decays
    # the ratio falls to about 15 dB by its last block.
    "noise|--snr 30"
    # The second partial 20 dB above the first, as on many low strings.
    "weak-fundamental|--harmonics 0.1,1,0.5,0.33,0.25,0.2,0.17,0.14,0.11,0.1"
    "inharmonic|--inharmonicity 1e-4"
    # Clipped at a third of the peak.
    "clipped|--clip 0.33"
)
pluckSeconds=2.2
gapSeconds=1.0
leadSeconds=0.2

# The reference frequencies, as the analyser prints them.
reference() {
    local silence="$work/silence.wav"
    [ -f "$silence" ] || "$pluck" --rate 4096 --freq 100 --amplitude 0.001 --seconds 0.6 "$silence"
    "$analyze" --tsv --threshold 0 --tuning "$1" --string "$2" "$silence" | awk -F'\t' 'NR == 2 { print $4 }'
}

# One job a line: tuning string kind-index.
jobsFile="$work/jobs"
: >"$jobsFile"
seed=0
for t in $tunings; do
    for s in 1 2 3 4 5 6; do
        ref="$(reference "$t" "$s")"
        for k in "${!kinds[@]}"; do
            seed=$((seed + 1))
            echo "$t $s $k $ref $seed" >>"$jobsFile"
        done
    done
done

runOne() {
    local t="$1" s="$2" k="$3" ref="$4" seed="$5"
    local kind="${kinds[$k]%%|*}" options="${kinds[$k]#*|}"
    local freqs
    freqs="$(for d in $detunings; do awk -v r="$ref" -v d="$d" 'BEGIN { printf "%.9g\n", r * 2 ^ (d / 1200) }'; done | paste -sd,)"
    local file="$work/t$t-s$s-$kind.wav"
    # shellcheck disable=SC2086
    "$pluck" --rate 4096 --freq "$freqs" --seconds "$pluckSeconds" --gap "$gapSeconds" \
        --silence-before "$leadSeconds" --seed "$seed" $options "$file"
    local reading
    for reading in default precise; do
        local flag=()
        [ "$reading" = precise ] && flag=(--precise)
        "$analyze" --tsv "${flag[@]}" --tuning "$t" --string "$s" "$file" |
            awk -F'\t' -v freqs="$freqs" -v lead="$leadSeconds" -v len="$pluckSeconds" \
                -v gap="$gapSeconds" -v reading="$reading" -v kind="$kind" -v string="$s" \
                -v tuning="$t" -v detunings="$detunings" '
                BEGIN { n = split(freqs, f, ","); split(detunings, d, " ") }
                NR == 1 { next }
                {
                    start = $1 / 4096
                    for (i = 1; i <= n; i++) {
                        begins = lead + (i - 1) * (len + gap)
                        if (start >= begins && start + 0.5 <= begins + len) {
                            if ($3 == "-")
                                print reading, kind, string, "none", tuning, d[i], $1
                            else
                                printf "%s %s %s %.6f %s %s %s\n", reading, kind, string,
                                       1200 * log($3 / f[i]) / log(2), tuning, d[i], $1
                        }
                    }
                }'
    done >"$file.errors"
}
export -f runOne
export pluck analyze work detunings pluckSeconds gapSeconds leadSeconds
kindsText="$(printf '%s\n' "${kinds[@]}")"
export kindsText

# xargs runs the jobs in parallel; each writes its own file, gathered in a
# fixed order afterwards.
xargs -P "$jobs" -L 1 bash -c 'mapfile -t kinds <<<"$kindsText"; runOne "$@"' runOne <"$jobsFile"
cat "$work"/*.errors | LC_ALL=C sort >"$work/all"
[ -z "${KORVELO_ACCURACY_ERRORS:-}" ] || cp "$work/all" "$KORVELO_ACCURACY_ERRORS"

# Median, 95th percentile (nearest rank) and maximum of the absolute errors,
# the share without an estimate, and the count of gross errors (> 50 c).
summary() {
    local reading="$1" field="$2" value="$3"
    awk -v r="$reading" -v f="$field" -v v="$value" '$1 == r && (v == "all" || $f == v)' "$work/all" |
        awk '{ if ($4 == "none") none++; else { e = $4 < 0 ? -$4 : $4; print e } } END { }' |
        LC_ALL=C sort -g >"$work/sorted"
    local total none
    total="$(awk -v r="$reading" -v f="$field" -v v="$value" '$1 == r && (v == "all" || $f == v)' "$work/all" | wc -l)"
    none="$(awk -v r="$reading" -v f="$field" -v v="$value" '$1 == r && (v == "all" || $f == v) && $4 == "none"' "$work/all" | wc -l)"
    awk -v total="$total" -v none="$none" '
        { e[++n] = $1; if ($1 > 50) gross++ }
        END {
            if (n == 0) { printf "| - | - | - | %.1f %% | - ", 100 * none / total; exit }
            median = n % 2 ? e[(n + 1) / 2] : (e[n / 2] + e[n / 2 + 1]) / 2
            rank = int(0.95 * n); if (rank < 0.95 * n) rank++
            printf "| %.4f | %.4f | %.4f | %.1f %% | %d ", median, e[rank], e[n], 100 * none / total, gross
        }' "$work/sorted"
    printf '%s' "$total" >"$work/total"
}

row() {
    local label="$1" field="$2" value="$3"
    local line="| $label "
    line+="$(summary default "$field" "$value")"
    local blocks
    blocks="$(cat "$work/total")"
    line+="$(summary precise "$field" "$value")"
    echo "$line| $blocks |"
}

echo "| Recordings | Default: median c | p95 c | max c | no estimate | > 50 c | Precise: median c | p95 c | max c | no estimate | > 50 c | Blocks |"
echo "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|"
for entry in "${kinds[@]}"; do
    kind="${entry%%|*}"
    row "$kind" 2 "$kind"
done
for s in 1 2 3 4 5 6; do
    row "string $s" 3 "$s"
done
row "all" 2 all

# --- Sampled instruments ------------------------------------------------------
# Each note: General MIDI program, MIDI note, tuning and string it is read
# against. Guitars (nylon, steel, jazz, clean electric) on the six strings of
# Normal; basses (acoustic, finger, pick) on the notes a guitar tuning's
# strings reach: D2 (Dropped D's first string), E2, G2 and A2.
notes=()
for program in 24 25 26 27; do
    s=1
    for note in 40 45 50 55 59 64; do notes+=("$program:$note:1:$s"); s=$((s + 1)); done
done
for program in 32 33 34; do
    notes+=("$program:38:5:1" "$program:40:1:1" "$program:43:1:2" "$program:45:1:2")
done
conditions="clean pink20 pink10 pink5 hum reverb vibrato fourth"
specs=()
for n in "${notes[@]}"; do specs+=("${n%:*:*}"); done

renderFont() {
    local name="$1" file="$2"
    local dir="$work/sf-$name"
    mkdir -p "$dir"
    "$material" midi "$dir/notes.mid" 0 "${specs[@]}"
    "$material" midi "$dir/fourth.mid" 5 "${specs[@]}"
    local m
    for m in notes fourth; do
        fluidsynth -n -i -q -R 0 -C 0 -g 0.5 -r 48000 -O s16 -T wav -F "$dir/$m.wav" "$file" "$dir/$m.mid" \
            >/dev/null 2>&1 || { echo "accuracy: fluidsynth could not render $file" >&2; return 1; }
    done
    "$material" prepare "$dir/notes.wav" "$dir/fourth.wav" "$dir" "${specs[@]}" >"$dir/truths"
}
pids=()
for entry in "${soundfonts[@]}"; do
    IFS='|' read -r name file _ <<<"$entry"
    renderFont "$name" "$file" &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

# One job a line: file, tuning, string, truth, condition, the stage view's instrument.
sampledJobs="$work/sampled-jobs"
: >"$sampledJobs"
for entry in "${soundfonts[@]}"; do
    IFS='|' read -r name _ _ <<<"$entry"
    while read -r index truth; do
        IFS=':' read -r program _ t s <<<"${notes[$index]}"
        inst=guitar
        [ "$program" -ge 32 ] && inst=bass4
        for c in $conditions; do
            echo "$work/sf-$name/n$index-$c.wav $t $s $truth $c $inst" >>"$sampledJobs"
        done
    done <"$work/sf-$name/truths"
done

# Blocks wholly inside the first 3 s of the note (its onset 0.25 s into the
# file), hops from 0.2 s after the onset to 3 s.
readSampled() {
    local file="$1" t="$2" s="$3" truth="$4" c="$5" inst="$6"
    local reading
    for reading in default precise continuous; do
        local flag=()
        [ "$reading" = precise ] && flag=(--precise)
        [ "$reading" = continuous ] && flag=(--continuous)
        "$analyze" --tsv "${flag[@]}" --tuning "$t" --string "$s" "$file" |
            awk -F'\t' -v truth="$truth" -v reading="$reading" -v c="$c" '
                NR == 1 { next }
                {
                    if (reading == "continuous") {
                        since = $1 - 0.25
                        if (since < 0.2 || since > 3.0) next
                    } else {
                        start = $1 / 4096 - 0.25
                        if (start < 0 || start + 0.5 > 3.0) next
                    }
                    if ($3 == "-") print reading, c, "none"
                    else printf "%s %s %.6f\n", reading, c, 1200 * log($3 / truth) / log(2)
                }'
    done >"$file.errors"
    # The stage view as a player leaves it: chromatic, and tuning mode on
    # the instrument the note is played on with the string chosen from the
    # sound; its shown readings (a held or no reading counts as none).
    for reading in stage-chromatic stage-tuning; do
        local flag=(--mode chromatic)
        [ "$reading" = stage-tuning ] && flag=(--mode tuning --instrument "$inst")
        "$analyze" --tsv --stage "${flag[@]}" "$file" |
            awk -F'\t' -v truth="$truth" -v reading="$reading" -v c="$c" '
                NR == 1 { next }
                {
                    since = $1 - 0.25
                    if (since < 0.2 || since > 3.0) next
                    if ($6 != "shown") print reading, c, "none"
                    else printf "%s %s %.6f\n", reading, c, 1200 * log($4 / truth) / log(2)
                }'
    done >>"$file.errors"
}
export -f readSampled
export analyze
xargs -P "$jobs" -L 1 bash -c 'readSampled "$@"' readSampled <"$sampledJobs"
for entry in "${soundfonts[@]}"; do
    IFS='|' read -r name _ _ <<<"$entry"
    cat "$work/sf-$name"/*.errors
done | LC_ALL=C sort >"$work/sampled"
[ -z "${KORVELO_ACCURACY_SAMPLED_ERRORS:-}" ] || cp "$work/sampled" "$KORVELO_ACCURACY_SAMPLED_ERRORS"

# Median, p95 (nearest rank), max, the share over 50 c and the share without
# an estimate of one reading in one condition (or all).
# With a third word "shown", the share over 50 c is of the readings made.
sampledSummary() {
    local reading="$1" condition="$2" of="${3:-}"
    awk -v r="$reading" -v c="$condition" '$1 == r && (c == "all" || $2 == c)' "$work/sampled" |
        awk '{ if ($3 == "none") print "none"; else { e = $3 < 0 ? -$3 : $3; print e } }' |
        LC_ALL=C sort -g >"$work/sampled-sorted"
    awk -v of="$of" '
        $1 == "none" { none++; next }
        { e[++n] = $1; if ($1 > 50) gross++ }
        END {
            total = n + none
            if (n == 0) { printf "| - | - | - | - | %.1f %% ", 100 * none / total; exit }
            median = n % 2 ? e[(n + 1) / 2] : (e[n / 2] + e[n / 2 + 1]) / 2
            rank = int(0.95 * n); if (rank < 0.95 * n) rank++
            printf "| %.2f | %.2f | %.2f | %.2f %% | %.1f %% ", median, e[rank], e[n], 100 * gross / (of == "shown" ? n : total), 100 * none / total
        }' "$work/sampled-sorted"
    awk -v r="$reading" -v c="$condition" '$1 == r && (c == "all" || $2 == c)' "$work/sampled" | wc -l >"$work/sampled-total"
}

sampledRow() {
    local condition="$1"
    local line="| $condition "
    line+="$(sampledSummary default "$condition")"
    local blocks
    blocks="$(cat "$work/sampled-total")"
    line+="$(sampledSummary precise "$condition")"
    line+="$(sampledSummary continuous "$condition")"
    local hops
    hops="$(cat "$work/sampled-total")"
    echo "$line| $blocks | $hops |"
}

echo
echo "| Sampled notes | Default: median c | p95 c | max c | > 50 c | no estimate | Precise: median c | p95 c | max c | > 50 c | no estimate | Continuous: median c | p95 c | max c | > 50 c | no estimate | Blocks | Hops |"
echo "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|"
for c in $conditions; do
    sampledRow "$c"
done
sampledRow all

# The stage view's reading of the same notes: its shown readings, hop by hop.
stageRow() {
    local condition="$1"
    local line="| $condition "
    line+="$(sampledSummary stage-chromatic "$condition" shown)"
    line+="$(sampledSummary stage-tuning "$condition" shown)"
    echo "$line| $(cat "$work/sampled-total") |"
}
echo
echo "| Sampled notes, stage view | Chromatic: median c | p95 c | max c | > 50 c of shown | not shown | Tuning, automatic string: median c | p95 c | max c | > 50 c of shown | not shown | Hops |"
echo "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|"
for c in $conditions; do
    stageRow "$c"
done
stageRow all

# --- Strums -------------------------------------------------------------------
# Eight strums of the six open strings of Normal on the nylon and the steel
# guitar of each sound font (tests/accuracy/material.cpp strum-midi: each
# string detuned within +-30 c by its channel's pitch bend, struck 0-25 ms
# after the one before, down and up, one or two strings left out in every
# second strum), each string's truth from its own solo render, read with
# --strum in five conditions. Errors: every reading of a sounding string
# from the last string's onset to 3 s after the strum's start; a string left
# out: the share of those hops in which it reads; time: from the last
# string's onset until every sounding string has read.
strumConditions="clean pink20 pink10 hum reverb"
strumPrograms="24 25"
renderStrums() {
    local name="$1" file="$2" program="$3" seed="$4"
    local dir="$work/strum-$name-$program"
    mkdir -p "$dir"
    "$material" strum-midi "$dir" "$program" "$seed"
    fluidsynth -n -i -q -R 0 -C 0 -g 0.5 -r 48000 -O s16 -T wav -F "$dir/strum.wav" "$file" "$dir/strum.mid" \
        >/dev/null 2>&1 || { echo "accuracy: fluidsynth could not render $file" >&2; return 1; }
    "$material" strum-prepare "$dir" "$program" "$seed" >"$dir/truths"
}
pids=()
seed=100
for entry in "${soundfonts[@]}"; do
    IFS='|' read -r name file _ <<<"$entry"
    for program in $strumPrograms; do
        seed=$((seed + 1))
        renderStrums "$name" "$file" "$program" "$seed" &
        pids+=($!)
    done
done
for pid in "${pids[@]}"; do wait "$pid"; done

strumJobs="$work/strum-jobs"
: >"$strumJobs"
for entry in "${soundfonts[@]}"; do
    IFS='|' read -r name _ _ <<<"$entry"
    for program in $strumPrograms; do
        for i in 0 1 2 3 4 5 6 7; do
            for c in $strumConditions; do
                echo "$work/strum-$name-$program $i $c" >>"$strumJobs"
            done
        done
    done
done
readStrum() {
    local dir="$1" i="$2" c="$3"
    "$analyze" --strum --tsv --tuning 1 "$dir/s$i-$c.wav" |
        awk -v i="$i" -v c="$c" -v truths="$dir/truths" '
            BEGIN {
                while ((getline line < truths) > 0) {
                    split(line, f, " ")
                    if (f[1] != i) continue
                    sounds[f[2]] = f[3]; truth[f[2]] = f[4]; onset[f[2]] = f[5]
                    if (f[3] == 1 && f[5] > last) last = f[5]
                }
                lead = 0.25; until = lead + 3.0; hops = 0
            }
            NR == 1 { next }
            {
                t = $1; s = $2
                if (t > until) next
                if (!sounds[s]) { if (t > lead) read[s]++; next }
                if (t >= last) printf "E %s %d %.6f\n", c, s, 1200 * log($3 / truth[s]) / log(2)
                if (t >= onset[s] && !(s in first)) first[s] = t
            }
            END {
                hops = int(3.0 / 0.03125)
                all = -1
                for (s = 1; s <= 6; s++) {
                    if (!sounds[s]) { printf "L %s %d %d\n", c, hops, read[s] + 0; continue }
                    if (!(s in first)) { all = -2; break }
                    if (first[s] - last > all) all = first[s] - last
                }
                if (all == -2) print "T", c, "never"
                else printf "T %s %.6f\n", c, all < 0 ? 0 : all
            }'
}
export -f readStrum
xargs -P "$jobs" -L 1 bash -c 'readStrum "$@" >"$1/s$2-$3.found"' readStrum <"$strumJobs"
cat "$work"/strum-*/*.found | LC_ALL=C sort >"$work/strum"
[ -z "${KORVELO_ACCURACY_STRUM_ERRORS:-}" ] || cp "$work/strum" "$KORVELO_ACCURACY_STRUM_ERRORS"

# One row: the errors' median, p95 (nearest rank), max and share over 50 c
# of one condition or string (or all), the share of a left-out string's hops
# with a reading, the time to every string's reading (median, p95; never:
# strums in which a sounding string gave none), and the readings counted.
strumRow() {
    local label="$1" field="$2" value="$3"
    local errors left times
    errors="$(awk -v f="$field" -v v="$value" '$1 == "E" && (v == "all" || $f == v) { e = $4 < 0 ? -$4 : $4; print e }' "$work/strum" | LC_ALL=C sort -g)"
    local line="| $label "
    line+="$(printf '%s\n' "$errors" | awk '
        NF { e[++n] = $1; if ($1 > 50) gross++ }
        END {
            if (n == 0) { printf "| - | - | - | - "; exit }
            median = n % 2 ? e[(n + 1) / 2] : (e[n / 2] + e[n / 2 + 1]) / 2
            rank = int(0.95 * n); if (rank < 0.95 * n) rank++
            printf "| %.2f | %.2f | %.2f | %.2f %% ", median, e[rank], e[n], 100 * gross / n
        }')"
    if [ "$field" = 2 ]; then
        line+="$(awk -v v="$value" '$1 == "L" && (v == "all" || $2 == v) { h += $3; r += $4 }
            END { if (h == 0) printf "| - "; else printf "| %.2f %% ", 100 * r / h }' "$work/strum")"
        line+="$(awk -v v="$value" '$1 == "T" && (v == "all" || $2 == v) { if ($3 == "never") never++; else print $3 }
            END { }' "$work/strum" | LC_ALL=C sort -g | awk -v never="$(awk -v v="$value" '$1 == "T" && (v == "all" || $2 == v) && $3 == "never"' "$work/strum" | wc -l)" '
            { t[++n] = $1 }
            END {
                if (n == 0) { printf "| - | - | %d ", never; exit }
                median = n % 2 ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2
                rank = int(0.95 * n); if (rank < 0.95 * n) rank++
                printf "| %.0f | %.0f | %d ", 1000 * median, 1000 * t[rank], never
            }')"
    else
        line+="| | | | "
    fi
    line+="| $(printf '%s\n' "$errors" | awk 'NF' | wc -l) |"
    echo "$line"
}

echo
echo "| Strums | median c | p95 c | max c | > 50 c | left out read | all read: median ms | p95 ms | never | Readings |"
echo "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|"
for c in $strumConditions; do
    strumRow "$c" 2 "$c"
done
for s in 1 2 3 4 5 6; do
    strumRow "string $s" 3 "$s"
done
strumRow all 2 all

[ "$peers" = --peers ] || exit 0

# --- Peers --------------------------------------------------------------------
peerNames=()
# (mcomb of aubio 0.4.9 crashes on these 1024-sample buffers.)
command -v aubiopitch >/dev/null && peerNames+=(aubio-yinfft aubio-yin)
[ -x "$build/bin/accuracy_lingot" ] && peerNames+=(lingot)
if [ "${#peerNames[@]}" -eq 0 ]; then
    echo "accuracy: no peer is installed (aubio-tools; liblingot-dev, then rebuild)" >&2
    exit 2
fi
readPeers() {
    local file="$1" t="$2" s="$3" truth="$4" c="$5"
    local peer
    for peer in "${peerNames[@]}"; do
        case "$peer" in
            aubio-*) aubiopitch -i "$file" -r 4096 -B 1024 -H 128 -p "${peer#aubio-}" 2>/dev/null ;;
            lingot) "$build/bin/accuracy_lingot" "$file" ;;
        esac | awk -v truth="$truth" -v peer="$peer" -v c="$c" '
            {
                since = $1 - 0.25
                if (since < 0.2 || since > 3.0) next
                if ($2 <= 0) print peer, c, "none"
                else printf "%s %s %.6f\n", peer, c, 1200 * log($2 / truth) / log(2)
            }'
    done >"$file.peers"
}
peerNamesText="${peerNames[*]}"
export -f readPeers
export build peerNamesText
xargs -P "$jobs" -L 1 bash -c 'read -r -a peerNames <<<"$peerNamesText"; readPeers "$@"' readPeers <"$sampledJobs"
for entry in "${soundfonts[@]}"; do
    IFS='|' read -r name _ _ <<<"$entry"
    cat "$work/sf-$name"/*.peers
done | LC_ALL=C sort >"$work/sampled"

echo
echo "| Peer, sampled notes | median c | p95 c | max c | > 50 c | no estimate | Readings |"
echo "|---|--:|--:|--:|--:|--:|--:|"
for peer in "${peerNames[@]}"; do
    for c in $conditions all; do
        line="| $peer, $c $(sampledSummary "$peer" "$c")"
        echo "$line| $(cat "$work/sampled-total") |"
    done
done
