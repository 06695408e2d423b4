#!/usr/bin/env bash
# --threads on the published chromosome-19 study (263 pedigrees, 10
# markers): each analysis at --threads 1 and at --threads N, one after the
# other in one run, with the wall-clock ratio, the CPU time of each run (the
# program, its jobs and their engines) and the machine's load beside them:
#   vantrel --dom on every marker (or the markers of BENCH_MARKERS),
#   orlex two-point with HLOD on every marker,
#   orlex multipoint, window 3, over the chromosome.
# Beside the wall-clock ratio it prints a load-free bound, which other work
# on the machine does not move: the serial run's CPU against the CPU the
# run at N would take on N idle cores. That is the program's own CPU at
# --threads 1 outside the engine (all of it counted as serial), plus the
# schedule of the run at N replayed in CPU seconds: each job (its folder)
# starts in the order it started, on the most cores any of its engine runs
# had (-w), once they are free, and lasts the CPU of its engine runs, where
# a run with workers counts only its busiest process in each evaluation
# (ILINKVANT_WORKER_STATS, MLINK_WORKER_STATS, UNKNOWN_WORKER_STATS;
# bench/logged_engine.sh logs the runs). The CPU of the stand-ins that log
# the engine runs (about 20 ms a run, 0.4 s of a two-point run of ten
# markers) is no part of the program's: it is left out of the serial run's
# CPU and of its own CPU.
# The result files of the two counts are compared (dates apart); a
# difference fails the bench (exit status 1).
#
# A full serial run of vantrel takes hours (markers of 18 and 19 alleles);
# PEDIGREES keeps the study's first so many pedigrees (same markers, same
# map, same model), a subset of the same shape that the report names.
#
# Usage: bench/threads_bench.sh [BUILD_DIR [THREADS [PEDIGREES]]]
#   (defaults: build/main, 8, all)
# Environment:
#   BENCH_ANALYSES  which analyses to run, any of "vantrel twopoint multipoint"
#                   (default all three)
#   BENCH_MARKERS   vantrel's markers (default every marker of the map)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/bench_prelude.sh
. "$root/bench/bench_prelude.sh"
build=${1:-$root/build/main}
threads=${2:-8}
pedigrees=${3:-all}
analyses=${BENCH_ANALYSES:-vantrel twopoint multipoint}
data=/work/shared/realdata/published/kelvin_chr19

require_built threads_bench.sh "$build" orlex vantrel
build=$(cd "$build" && pwd)
engineBin=$(engine_folder "$build")
work=$(scratch_folder threads-bench)
trap 'rm -rf "$work"' EXIT

# The study, or its first PEDIGREES pedigrees.
if [[ $pedigrees == all ]]; then
    cp "$data/kelvin_pedpost.dat" "$work/study.ped"
else
    awk -v keep="$pedigrees" '$1 != last { last = $1; ++count } count <= keep' \
        "$data/kelvin_pedpost.dat" >"$work/study.ped"
fi
cp "$data/chr19.map" "$data/dom.model" "$work/"
echo "Study: $(awk '{ print $1 }' "$work/study.ped" | uniq | wc -l) pedigrees," \
    "$(wc -l <"$work/study.ped") persons, $(($(wc -l <"$data/chr19.map") - 1)) markers" \
    "(PEDIGREES=$pedigrees); $(nproc) cores"

# The engine programs through stand-ins that log each run.
mkdir "$work/logged"
for program in "$engineBin"/*; do
    if [[ -x $program && -f $program ]]; then
        ln -s "$root/bench/logged_engine.sh" "$work/logged/$(basename "$program")"
    fi
done

# runAt LABEL THREADS ARGUMENTS...: one run in a fresh folder; prints the
# wall-clock and CPU seconds, and the load before and after.
runAt() {
    local label=$1 count=$2 folder
    shift 2
    folder="$work/$label-$count"
    mkdir "$folder"
    cp "$work/study.ped" "$work/chr19.map" "$work/dom.model" "$work/markers.txt" "$folder/"
    local before
    before=$(cut -d' ' -f1-3 /proc/loadavg | tr ' ' ,)
    (
        cd "$folder"
        ENGINE_BIN="$engineBin" ENGINE_LOG="$work/$label-$count.engine" \
            PATH="$work/logged:$build/bin:$PATH" /usr/bin/time -f "%e %U %S" -o time.txt \
            "$build/bin/$1" --threads "$count" "${@:2}" >console.txt 2>console.err
    ) || {
        echo "$label at --threads $count failed: see $folder/console.txt" >&2
        trap - EXIT
        exit 1
    }
    read -r wall user system <"$folder/time.txt"
    echo "$wall $(echo "$user + $system" | bc) $before $(cut -d' ' -f1-3 /proc/loadavg | tr ' ' ,)"
}

# loadFreeBound LABEL THREADS SERIAL_CPU: the bound of the run of LABEL at
# THREADS against its serial run, whose CPU was SERIAL_CPU.
loadFreeBound() {
    local label=$1 count=$2 serialCpu ownCpu
    read -r serialCpu ownCpu < <(awk -v total="$3" '{ engine += $6; harness += $9 }
        END { printf "%.3f %.3f\n", total - harness, total - harness - engine }' \
        "$work/$label-1.engine")
    sort -k4,4n "$work/$label-$count.engine" | awk -v cores="$count" -v own="$ownCpu" \
        -v serial="$serialCpu" '
        {
            job = $1
            if (!(job in span)) {
                order[++jobs] = job
            }
            workers = $3 < cores ? $3 : cores
            if (workers > need[job]) need[job] = workers
            # An engine with workers: its serial CPU, and the busiest process
            # of each parallel evaluation.
            span[job] += $6 - $7 + $8
        }
        END {
            free = cores; now = 0; last = 0; running = 0
            for (j = 1; j <= jobs; j++) {
                job = order[j]
                while (free < need[job]) {
                    first = 1
                    for (r = 2; r <= running; r++) if (ends[r] < ends[first]) first = r
                    if (ends[first] > now) now = ends[first]
                    free += held[first]
                    ends[first] = ends[running]; held[first] = held[running]; running--
                }
                ends[++running] = now + span[job]; held[running] = need[job]; free -= need[job]
                if (ends[running] > last) last = ends[running]
            }
            printf "%.2f\n", serial / (own + last)
        }'
}

# The result files of a folder with their dates taken out.
results() {
    (cd "$1" && for file in *.out *.ps; do
        echo "== $file"
        sed -E 's/[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}/DATE/' "$file"
    done)
}

status=0
bench() {
    local label=$1
    shift
    read -r wall1 cpu1 load1a load1b < <(runAt "$label" 1 "$@")
    read -r wallN cpuN loadNa loadNb < <(runAt "$label" "$threads" "$@")
    local same=identical
    if ! cmp -s <(results "$work/$label-1") <(results "$work/$label-$threads"); then
        same=DIFFERENT
        status=1
    fi
    printf '%-10s --threads 1: %8.1f s wall %8.1f s CPU   --threads %d: %8.1f s wall %8.1f s CPU   wall ratio %5.2fx   load-free bound %5.2fx   results %s\n' \
        "$label" "$wall1" "$cpu1" "$threads" "$wallN" "$cpuN" "$(echo "$wall1 / $wallN" | bc -l)" \
        "$(loadFreeBound "$label" "$threads" "$cpu1")" "$same"
    echo "           load (1, 5, 15 min) before -> after: --threads 1 $load1a -> $load1b, --threads $threads $loadNa -> $loadNb"
}

if [[ -n ${BENCH_MARKERS:-} ]]; then
    printf '%s\n' $BENCH_MARKERS >"$work/markers.txt"
else
    awk 'NR > 1 { print $3 }' "$work/chr19.map" >"$work/markers.txt"
fi

for analysis in $analyses; do
    case $analysis in
    vantrel) bench vantrel vantrel --dom --post -m chr19.map -p study.ped --markerlist markers.txt ;;
    twopoint) bench twopoint orlex --singlepoint --hlod --post --ped study.ped --map chr19.map \
        --model dom.model ;;
    multipoint) bench multipoint orlex --multipoint --wsize 3 --post --ped study.ped \
        --map chr19.map --model dom.model ;;
    esac
done
exit $status
