#!/usr/bin/env bash
# --threads on the published chromosome-19 study (263 pedigrees, 10
# markers): each analysis at --threads 1 and at --threads N, one after the
# other in one run, with the wall-clock ratio, the CPU time of each run (the
# program, its jobs and their engines: equal CPU at both counts shows that
# side by side adds no work) and the machine's load beside them:
#   vantrel --dom on every marker,
#   orlex two-point with HLOD on every marker,
#   orlex multipoint, window 3, over the chromosome.
# The result files of the two counts are compared (dates apart); a
# difference fails the bench (exit status 1).
#
# A full serial run of vantrel takes tens of minutes; PEDIGREES keeps the
# study's first so many pedigrees (same markers, same map, same model), a
# subset of the same shape that the report names.
#
# Usage: bench/threads_bench.sh [BUILD_DIR [THREADS [PEDIGREES]]]
#   (defaults: build/main, 8, all)
# Environment:
#   BENCH_ANALYSES  which analyses to run, any of "vantrel twopoint multipoint"
#                   (default all three)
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

# runAt LABEL THREADS ARGUMENTS...: one run in a fresh folder; prints the
# wall-clock and CPU seconds, and the load before and after.
runAt() {
    local label=$1 count=$2 folder
    shift 2
    folder="$work/$label-$count"
    mkdir "$folder"
    cp "$work/study.ped" "$work/chr19.map" "$work/dom.model" "$folder/"
    local before
    before=$(cut -d' ' -f1-3 /proc/loadavg | tr ' ' ,)
    (
        cd "$folder"
        PATH="$build/bin:$engineBin:$PATH" /usr/bin/time -f "%e %U %S" -o time.txt \
            "$build/bin/$1" --threads "$count" "${@:2}" >console.txt 2>console.err
    ) || {
        echo "$label at --threads $count failed: see $folder/console.txt" >&2
        trap - EXIT
        exit 1
    }
    read -r wall user system <"$folder/time.txt"
    echo "$wall $(echo "$user + $system" | bc) $before $(cut -d' ' -f1-3 /proc/loadavg | tr ' ' ,)"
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
    printf '%-10s --threads 1: %8.1f s wall %8.1f s CPU   --threads %d: %8.1f s wall %8.1f s CPU   ratio %5.2fx   results %s\n' \
        "$label" "$wall1" "$cpu1" "$threads" "$wallN" "$cpuN" "$(echo "$wall1 / $wallN" | bc -l)" "$same"
    echo "           load (1, 5, 15 min) before -> after: --threads 1 $load1a -> $load1b, --threads $threads $loadNa -> $loadNb"
}

for analysis in $analyses; do
    case $analysis in
    vantrel) bench vantrel vantrel --dom --post -m chr19.map -p study.ped ;;
    twopoint) bench twopoint orlex --singlepoint --hlod --post --ped study.ped --map chr19.map \
        --model dom.model ;;
    multipoint) bench multipoint orlex --multipoint --wsize 3 --post --ped study.ped \
        --map chr19.map --model dom.model ;;
    esac
done
exit $status
