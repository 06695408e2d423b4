#!/usr/bin/env bash
# shellcheck disable=SC2154  # before comes from base_build.sh, the *_best and *_form times from eval
# Where the engine starts each pedigree's likelihood walk, measured on the
# published chromosome-19 pedigrees in one run:
#
# 1. The pedigrees in three forms: post-MAKEPED with the published founder
#    probands, post-MAKEPED with a child of each pedigree as proband, and
#    pre-MAKEPED (the loop copies joined again; orlex converts it and breaks
#    the loops). orlex --singlepoint on all pedigrees and markers, and
#    --multipoint --wsize 3 --steps 2 on the first PEDIGREES - 1 pedigrees
#    and the first with a loop, and the first three markers, with this build
#    and with the base commit's ("today"), the forms
#    and builds interleaved. Every form of this build must take at most 1.1x
#    the processor time of its fastest form, and print the numbers of the
#    base build within 1e-6 relative.
# 2. (WINDOW_ONLY=1) The whole set's first multipoint window: the engine
#    inputs of both builds' runs on the published file, which must differ in
#    the proband column alone, and the same input with the published file's
#    own proband column ("given", the start before any was chosen);
#    linkmaporlex timed on each pedigree whose start differs between any
#    two, alone, BENCH_JOBS runs at once (default the cores); a pedigree's
#    sides start together so that they meet the same load, and a side whose
#    input is another's is timed once. The sums over the pedigrees of this build's times
#    must be no more than the given starts' and the base build's (within 5%
#    for the noise of a shared machine), with the same likelihoods; the
#    pedigrees that lose most are listed.
#
# 3. The engine's instructions (callgrind) in each build's and form's first
#    two-point run on the subset: every form of this build within 1.1x of
#    its fewest.
#
# Times are processor seconds (the run and its engine programs), the
# fastest of REPEATS; the machine's load is printed beside them.
#
# Usage: bench/walk_start_bench.sh [BUILD_DIR [REPEATS [PEDIGREES [DATA_DIR [BASE_COMMIT]]]]]
# (defaults: build/main, 2 repeats, 16 pedigrees,
# /work/shared/realdata/published/kelvin_chr19, main). Parts 1 and 3 by
# default (about 10 minutes a repeat on a quiet machine of 8 cores); with
# WINDOW_ONLY=1 in the environment, part 2 alone: a repeat lasts as long as
# the looped pedigree 180's run, over half an hour, while the other 64
# pedigrees whose start moved take about 20 processor minutes together.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/bench_prelude.sh disable=SC1091
. "$root/bench/bench_prelude.sh"
build=${1:-$root/build/main}
repeats=${2:-2}
pedigrees=${3:-16}
data=${4:-/work/shared/realdata/published/kelvin_chr19}
base=${5:-main}

build=$(cd "$build" && pwd)
data=$(cd "$data" && pwd)
require_built walk_start_bench.sh "$build" orlex makepedvant bench_time_command
engine=$(engine_folder "$build")
work=$(scratch_folder walk-start-bench)
trap 'rm -rf "$work"' EXIT INT TERM
# shellcheck source=bench/base_build.sh disable=SC1091
. "$root/bench/base_build.sh"
start_base_build "$base" "$engine" orlex makepedvant
PATH="$build/bin:$engine:$PATH"
export PATH
cd "$work"
echo "Load before: $(cat /proc/loadavg)"

# --- the forms ----------------------------------------------------------------
# make_forms NAME IDS: the pedigrees named in IDS in the three forms:
# founder-NAME.post, child-NAME.post and pre-NAME.pre.
make_forms() {
    # The published lines without their trailing "Ped: Per:" labels.
    awk 'NR == FNR { keep[$1]; next } ($1 in keep)' "$2" "$data/kelvin_pedpost.dat" |
        sed 's/ *Ped:.*//' > "founder-$1.post"
    # A child as proband: the first person with parents; loop marks kept.
    awk '$9 < 2 { $9 = ($3 != 0 && !(($1) in done)) ? 1 : 0; if ($9 == 1) done[$1] } { print }' \
        "founder-$1.post" > "child-$1.post"
    # Pre-MAKEPED: a loop's founder copy (mark 2 and up, no parents) is
    # dropped and its children's parent id becomes that of the copy with
    # parents.
    awk 'NR == FNR { if ($9 >= 2 && $3 != 0) original[$1 " " $9] = $2;
                     if ($9 >= 2 && $3 == 0) copy[$1 " " $2] = $1 " " $9; next }
         ($1 " " $2) in copy { next }
         { for (c = 3; c <= 4; c++) if (($1 " " $c) in copy) $c = original[copy[$1 " " $c]]
           line = $1 " " $2 " " $3 " " $4 " " $8
           for (c = 10; c <= NF; c++) line = line " " $c
           print line }' "founder-$1.post" "founder-$1.post" > "pre-$1.pre"
}
awk '{ print $1 }' "$data/kelvin_pedpost.dat" | uniq > all.ids
# The first pedigrees and the first with a loop.
{
    head -n "$((pedigrees - 1))" all.ids
    awk '$9 >= 2 { print $1; exit }' "$data/kelvin_pedpost.dat"
} | awk '!seen[$1]++' > some.ids
make_forms all all.ids
make_forms some some.ids

mkdir -p capture/bin
# A stand-in for the engine program that keeps its inputs in $CAPTURE and
# ends the run.
capturing_stand_in() {
    # shellcheck disable=SC2016  # $CAPTURE is the stand-in's to expand
    printf '#!/bin/sh\ncp datafile.dat pedfile.dat "$CAPTURE/"\nexit 1\n' > "capture/bin/$1"
    chmod +x "capture/bin/$1"
}

# --- 1. the forms side by side ------------------------------------------------
# run BUILD FORM ANALYSIS: one orlex run in its own folder; its processor time
# is appended to times/BUILD.FORM.ANALYSIS.
mkdir -p times
run() {
    bin=$build/bin
    [ "$1" = today ] && bin=$before/bin
    case $3 in
    twopoint) set=all analysis="--singlepoint" ;;
    *) set=some analysis="--multipoint --wsize 3 --steps 2 --onlymarkers $data/only3.txt" ;;
    esac
    case $2 in
    pre) input="--ped ../pre-$set.pre" ;;
    *) input="--post --ped ../$2-$set.post" ;;
    esac
    folder="run-$1-$2-$3"
    rm -rf "$folder" "$folder.t"
    mkdir "$folder"
    # shellcheck disable=SC2086
    (cd "$folder" && PATH="$bin:$engine:$PATH" bench_time_command "$work/$folder.t" "$bin/orlex" \
        $analysis $input --map "$data/chr19.map" --model "$data/dom.model" > orlex.log 2>&1) || {
        echo "orlex failed ($1 $2 $3):" >&2
        tail -n 5 "$folder/orlex.log" >&2
        exit 1
    }
    awk '{ print $2 }' "$folder.t" >> "times/$1.$2.$3"
}
forms="pre founder child"
r=0
[ "${WINDOW_ONLY:-0}" = 1 ] && r=$repeats
while [ "$r" -lt "$repeats" ]; do
    for analysis in twopoint multipoint; do
        for form in $forms; do
            # Both builds at once, so that both meet the same load.
            run now "$form" "$analysis" &
            run today "$form" "$analysis" &
            wait
        done
    done
    r=$((r + 1))
done

# The numbers of two result files, word by word, within 1e-6 relative; the
# lines naming the run's date, input file and time left out.
same_numbers() {
    for file in "$1" "$2"; do
        grep -v -e Date -e 'file' -e 'time' "$file" | tr -s ' \t' '\n' | grep -v '^$' > "$file.words"
    done
    paste -d ' ' "$1.words" "$2.words" | awk '
        NF != 2 { bad = 1; exit }
        $1 == $2 { next }
        $1 + 0 == $1 && $2 + 0 == $2 {
            d = $1 - $2; if (d < 0) d = -d
            m = ($1 < 0 ? -$1 : $1); n = ($2 < 0 ? -$2 : $2); if (n > m) m = n
            if (d <= 1e-6 * m) next
        }
        { bad = 1; exit }
        END { exit bad }'
}
fastest() { sort -g "$1" | head -n 1; }

failed=0
if [ "${WINDOW_ONLY:-0}" != 1 ]; then
    echo "Data: $data/kelvin_pedpost.dat, two-point on all $(wc -l < all.ids) pedigrees" \
        "($(wc -l < pre-all.pre) persons pre-MAKEPED) and every marker, multipoint on the first" \
        "$(wc -l < some.ids) ($(tr '\n' ' ' < some.ids), $(wc -l < pre-some.pre) persons) and the" \
        "markers of only3.txt; fastest of" \
        "$repeats; processor seconds"
    printf "%-12s %-10s %10s %8s %10s %8s %s\n" analysis form today ratio now ratio numbers
    for analysis in twopoint multipoint; do
        result=orlex_singlepoint.out
        [ "$analysis" = multipoint ] && result=orlex_multipoint.out
        for side in today now; do
            best=
            for form in $forms; do
                t=$(fastest "times/$side.$form.$analysis")
                eval "${side}_$form=\$t"
                best=$(awk -v a="$t" -v b="${best:-$t}" 'BEGIN { print (a < b ? a : b) }')
            done
            eval "${side}_best=\$best"
        done
        for form in $forms; do
            eval "t0=\$today_$form; t1=\$now_$form"
            r0=$(awk -v t="$t0" -v b="$today_best" 'BEGIN { printf "%.2f", t / b }')
            r1=$(awk -v t="$t1" -v b="$now_best" 'BEGIN { printf "%.2f", t / b }')
            if same_numbers "run-today-$form-$analysis/$result" "run-now-$form-$analysis/$result"; then
                numbers=same
            else
                numbers=DIFFERENT
                failed=1
            fi
            printf "%-12s %-10s %10.2f %8s %10.2f %8s %s\n" "$analysis" "$form" "$t0" "$r0" "$t1" \
                "$r1" "$numbers"
            if awk -v r="$r1" 'BEGIN { exit !(r > 1.1) }'; then
                failed=1
            fi
        done
    done
    echo "Load after the forms: $(cat /proc/loadavg)"
fi

# --- 2. the whole set's first window ------------------------------------------
# The engine inputs of each build's multipoint run on the published file: the
# stand-in keeps them and ends the run. One job at a time, so that the inputs
# kept are the first trait position's, not those of whichever side-by-side
# job ended last.
if [ "${WINDOW_ONLY:-0}" = 1 ]; then
    capturing_stand_in linkmaporlex
    for side in today now; do
        bin=$build/bin
        [ "$side" = today ] && bin=$before/bin
        mkdir -p "capture/$side" "window-$side"
        (cd "window-$side" && CAPTURE="$work/capture/$side" \
            PATH="$work/capture/bin:$bin:$engine:$PATH" "$bin/orlex" --threads 1 --multipoint \
            --wsize 3 --steps 2 --post --ped "$data/kelvin_pedpost.dat" --map "$data/chr19.map" \
            --model "$data/dom.model" --onlymarkers "$data/only3.txt" > orlex.log 2>&1) || true
        [ -s "capture/$side/pedfile.dat" ] || {
            echo "no engine input captured ($side)" >&2
            exit 1
        }
    done
    cmp -s capture/today/datafile.dat capture/now/datafile.dat || {
        echo "the builds give the engine different datafiles" >&2
        exit 1
    }
    # The start before any was chosen: the published file's proband column.
    mkdir -p capture/given
    cp capture/today/datafile.dat capture/given/
    awk -F '\t' 'BEGIN { OFS = "\t" }
        NR == FNR { split($0, w, " "); given[w[1] " " w[2]] = w[9]; next }
        { $9 = given[$1 " " $2]; print }' "$data/kelvin_pedpost.dat" capture/today/pedfile.dat \
        > capture/given/pedfile.dat
    # The files hold the same lines but for the proband column; the window's time
    # differs only in the pedigrees whose start moved, so those alone are timed
    # (each pedigree's likelihood is computed apart from the others').
    sides="given today now"
    : > moved.ids
    for a in given today; do
        paste "capture/$a/pedfile.dat" capture/now/pedfile.dat | awk -F '\t' '{
            n = NF / 2; for (c = 1; c <= n; c++) if (c != 9 && $c != $(c + n)) bad = 1
            if ($9 != $(9 + n)) print $1 >> "moved.ids" }
            END { exit bad }' || {
            echo "the engine pedigree files differ beyond the proband column ($a, now)" >&2
            exit 1
        }
    done
    sort -u moved.ids -o moved.ids
    moved=$(wc -l < moved.ids)
    [ "$moved" -gt 0 ] || {
        echo "Whole set: no pedigree's start differs between the sides"
        echo "Load after: $(cat /proc/loadavg)"
        exit 0
    }
    # Looped pedigrees first (one of them, pedigree 180, takes longer than
    # all the others together), then the larger before the smaller, so that
    # the last runs are short.
    awk -F '\t' 'NR == FNR { keep[$1]; next }
        ($1 in keep) { n[$1]++; if ($9 >= 2) looped[$1] = 1 }
        END { for (id in n) print (id in looped), n[id], id }' moved.ids capture/now/pedfile.dat |
        sort -k1,1nr -k2,2nr -k3,3n | awk '{ print $3 }' > moved.order
    # Each pedigree's lines of each side; a side whose lines are those of a
    # side before it is timed once, as that side.
    while read -r id; do
        mkdir -p "pedigree-$id"
        timed=""
        for side in $sides; do
            awk -F '\t' -v id="$id" '$1 == id' "capture/$side/pedfile.dat" \
                > "pedigree-$id/$side.ped"
            source=$side
            for earlier in $timed; do
                if cmp -s "pedigree-$id/$earlier.ped" "pedigree-$id/$side.ped"; then
                    source=$earlier
                    break
                fi
            done
            echo "$source" > "pedigree-$id/$side.source"
            [ "$source" = "$side" ] && timed="$timed $side"
        done
        echo "$timed" > "pedigree-$id/timed"
    done < moved.order
    # time_side ID SIDE: linkmaporlex on pedigree ID alone, as SIDE gives it;
    # its processor time appended to pedigree-ID/SIDE.times, its results kept
    # in pedigree-ID/SIDE.out.
    time_side() {
        local folder="pedigree-$1/$2-run"
        rm -rf "$folder"
        mkdir "$folder"
        cp "capture/$2/datafile.dat" "$folder/"
        cp "pedigree-$1/$2.ped" "$folder/pedfile.dat"
        (cd "$folder" && "$engine/unknownorlex" < /dev/null > /dev/null 2>&1 &&
            bench_time_command t "$engine/linkmaporlex" < /dev/null > /dev/null 2>&1) || true
        # A run that ended early leaves no totals: its time is no measurement.
        grep -q TOTALS "$folder/outfile.dat" 2> /dev/null || return 0
        cp "$folder/outfile.dat" "pedigree-$1/$2.out"
        awk '{ print $2 }' "$folder/t" >> "pedigree-$1/$2.times"
        rm -rf "$folder"
    }
    # A pedigree's sides start together, so that they meet the same load,
    # once BENCH_JOBS runs (default the cores) leave room for all of them.
    parallel=${BENCH_JOBS:-$(nproc)}
    for ((r = 0; r < repeats; r++)); do
        while read -r id; do
            read -r -a timed < "pedigree-$id/timed"
            while [ "$(jobs -rp | wc -l)" -gt 0 ] &&
                [ $(($(jobs -rp | wc -l) + ${#timed[@]})) -gt "$parallel" ]; do
                wait -n || true
            done
            for side in "${timed[@]}"; do
                time_side "$id" "$side" &
            done
        done < moved.order
        wait
    done
    while read -r id; do
        for side in $sides; do
            source=$(cat "pedigree-$id/$side.source")
            if [ ! -s "pedigree-$id/$source.times" ] ||
                [ "$(wc -l < "pedigree-$id/$source.times")" -ne "$repeats" ]; then
                echo "the engine run of pedigree $id failed ($source)" >&2
                exit 1
            fi
            fastest "pedigree-$id/$source.times" > "pedigree-$id/$side.t"
            [ "$source" = "$side" ] || cp "pedigree-$id/$source.out" "pedigree-$id/$side.out"
        done
    done < moved.order
    # Per pedigree: the three sides' times, now over the faster of the others,
    # and whether its likelihoods match.
    : > table
    while read -r id; do
        numbers=same
        for side in given today; do
            same_numbers "pedigree-$id/$side.out" "pedigree-$id/now.out" ||
                numbers=DIFFERENT
        done
        [ "$numbers" = same ] || failed=1
        awk -v id="$id" -v n="$numbers" -v g="$(cat "pedigree-$id/given.t")" \
            -v t="$(cat "pedigree-$id/today.t")" -v w="$(cat "pedigree-$id/now.t")" 'BEGIN {
            m = (g < t ? g : t)
            printf "%s %.2f %.2f %.2f %.3f %s\n", id, g, t, w, (m > 0 ? w / m : 1), n }' >> table
    done < moved.order
    for side in given today; do
        same=0
        while read -r id; do
            cmp -s "pedigree-$id/$side.ped" "pedigree-$id/now.ped" && same=$((same + 1))
        done < moved.order
        eval "same_$side=\$same"
    done
    echo "Whole set ($(wc -l < all.ids) pedigrees, first window): the engine files differ only in" \
        "the start of $moved pedigrees, of which this build gives $same_given the given start" \
        "and $same_today the base build's (an input alike is timed once); each alone," \
        "linkmaporlex processor seconds, fastest of $repeats, $parallel jobs at once." \
        "The pedigrees that lose most seconds:"
    printf "%-9s %9s %9s %9s %8s %s\n" pedigree given today now ratio likelihoods
    # Most seconds lost first: the ratios of the pedigrees of a few
    # hundredths of a second are noise.
    awk '{ print $4 - ($2 < $3 ? $2 : $3), $0 }' table | sort -k1,1gr | head -n 12 |
        awk '{ printf "%-9s %9.2f %9.2f %9.2f %8.3f %s\n", $2, $3, $4, $5, $6, $7 }'
    awk -v n="$moved" '{ g += $2; t += $3; w += $4; s += ($6 == "same") }
        END { printf "sums      %9.2f %9.2f %9.2f; now / given %.3f, now / today %.3f;" \
                " likelihoods the same in %d of %d\n", g, t, w, w / g, w / t, s, n }' table
    for column in 2 3; do
        if awk -v c="$column" '{ a += $c; b += $4 } END { exit !(b > 1.05 * a) }' table; then
            failed=1
        fi
    done
    echo "Load after the window: $(cat /proc/loadavg)"
fi

# --- 3. instruction counts ------------------------------------------------------
# The processor times above move by 10% and more on a loaded machine;
# callgrind's count of the engine's instructions does not. Each build's and
# form's first two-point engine run on the subset (the stand-in keeps its
# inputs and ends the run; one marker at a time, so that every build and
# form keeps the first marker's), counted. With valgrind missing, skipped.
if [ "${WINDOW_ONLY:-0}" != 1 ] && command -v valgrind > /dev/null; then
    capturing_stand_in mlinkorlex
    for side in today now; do
        bin=$build/bin
        [ "$side" = today ] && bin=$before/bin
        for form in $forms; do
            input="--post --ped $work/$form-some.post"
            [ "$form" = pre ] && input="--ped $work/pre-some.pre"
            folder="count-$side-$form"
            mkdir -p "$folder/run"
            # shellcheck disable=SC2086
            (cd "$folder/run" && CAPTURE="$work/$folder" PATH="$work/capture/bin:$bin:$engine:$PATH" \
                "$bin/orlex" --threads 1 --singlepoint $input --map "$data/chr19.map" \
                --model "$data/dom.model" > orlex.log 2>&1) || true
            (cd "$folder" && "$engine/unknownorlex" < /dev/null > /dev/null 2>&1 &&
                valgrind --tool=callgrind --callgrind-out-file=callgrind.out \
                    "$engine/mlinkorlex" < /dev/null > /dev/null 2> valgrind.log &&
                sed -n 's/.*Collected : *//p' valgrind.log > count) &
        done
    done
    wait
    for folder in count-*; do
        [ -s "$folder/count" ] || {
            echo "no instruction count in $folder" >&2
            exit 1
        }
        cmp -s "$folder/datafile.dat" count-now-founder/datafile.dat || {
            echo "$folder counted another marker than count-now-founder" >&2
            exit 1
        }
    done
    echo "Engine instructions (callgrind), the first marker's two-point run on the subset:"
    printf "%-10s %16s %8s %16s %8s\n" form today ratio now ratio
    for side in today now; do
        sort -g count-"$side"-*/count | head -n 1 > "best.$side"
    done
    for form in $forms; do
        awk -v f="$form" -v a="$(cat "count-today-$form/count")" -v b="$(cat "count-now-$form/count")" \
            -v ba="$(cat best.today)" -v bb="$(cat best.now)" 'BEGIN {
            printf "%-10s %16d %8.3f %16d %8.3f\n", f, a, a / ba, b, b / bb }'
        if awk -v b="$(cat "count-now-$form/count")" -v bb="$(cat best.now)" \
            'BEGIN { exit !(b > 1.1 * bb) }'; then
            failed=1
        fi
    done
fi
echo "Load after: $(cat /proc/loadavg)"
exit "$failed"
