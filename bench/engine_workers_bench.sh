#!/usr/bin/env bash
# ilinkvant -w: vantrel's whole markers on the published chromosome-19 set
# (263 pedigrees, 3,722 persons, 12 pedigrees with broken loops), with the
# engine evaluating each likelihood in one process and in WORKERS processes,
# side by side in one run: D19S591 (7 alleles) and D19S589 (10 alleles),
# `vantrel --post --dom`, every hypothesis.
#
# For each marker it prints the wall-clock seconds at 1 and at WORKERS and
# their ratio, with the machine's load beside them, and two bounds that the
# load of other work does not move, from the CPU each process of the
# WORKERS run spent (ILINKVANT_WORKER_STATS, summed over the marker's engine
# runs):
#   workers  the CPU of all processes in the parallel evaluations against the
#            busiest process's, evaluation by evaluation;
#   run      the same with the parent's CPU outside those evaluations (input,
#            the first evaluation, which is timed serially, the search and
#            the output) added to both sides.
# Exit status 1 when a marker's output at WORKERS differs from the serial
# one (date lines apart), or the workers bound is below its target
# (D19S591 4.5, D19S589 4).
#
# The worker count reaches ilinkvant through a folder, first on vantrel's
# PATH, whose ilinkvant runs the build's with -w (vantrel itself with
# --threads 1, which passes no -w of its own).
#
# Usage: bench/engine_workers_bench.sh [BUILD_DIR [WORKERS [DATA_DIR]]]
#   (defaults: build/main, 8, /work/shared/realdata/published/kelvin_chr19)
# Environment: BENCH_MARKERS  the markers (default "D19S591 D19S589")
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/bench_prelude.sh
. "$root/bench/bench_prelude.sh"
build=${1:-$root/build/main}
workers=${2:-8}
data=${3:-/work/shared/realdata/published/kelvin_chr19}
markers=${BENCH_MARKERS:-D19S591 D19S589}

require_built engine_workers_bench.sh "$build" vantrel
build=$(cd "$build" && pwd)
engineBin=$(engine_folder "$build")
[[ -x "$engineBin/ilinkvant" ]] || {
    echo "engine_workers_bench.sh: no ilinkvant in $engineBin; build it first" >&2
    exit 1
}
[[ -f "$data/kelvin_pedpost.dat" && -f "$data/chr19.map" ]] || {
    echo "engine_workers_bench.sh: $data holds no kelvin_pedpost.dat and chr19.map" >&2
    exit 1
}

work=$(scratch_folder engine-workers)
trap 'rm -rf "$work"' EXIT

# engine/<count>: the build's unknownvant, and ilinkvant with -w <count>.
engineWith() {
    local count=$1 folder="$work/engine/$1"
    mkdir -p "$folder"
    ln -s "$engineBin/unknownvant" "$folder/unknownvant"
    printf '#!/bin/sh\nexec "%s" -w %s "$@"\n' "$engineBin/ilinkvant" "$count" >"$folder/ilinkvant"
    chmod +x "$folder/ilinkvant"
}
engineWith 1
engineWith "$workers"

# One marker with one count in its own folder; prints the seconds.
runMarker() {
    local marker=$1 count=$2 folder="$work/$1-$2" start end
    mkdir -p "$folder"
    cp "$data/kelvin_pedpost.dat" "$data/chr19.map" "$folder/"
    start=$(date +%s.%N)
    if ! (cd "$folder" && PATH="$work/engine/$count:$PATH" ILINKVANT_WORKER_STATS="$folder/stats" \
        "$build/bin/vantrel" --post --pedigreefile kelvin_pedpost.dat --mapfile chr19.map --dom \
        --marker "$marker" --threads 1 </dev/null >log 2>&1); then
        echo "engine_workers_bench.sh: vantrel failed on $marker with -w $count:" >&2
        tail -5 "$folder/log" >&2
        exit 1
    fi
    end=$(date +%s.%N)
    awk -v start="$start" -v end="$end" 'BEGIN { printf "%.1f", end - start }'
}

# The marker's outputs without their date lines.
outputsOf() {
    local folder=$1
    grep -v '^Date' "$folder/vantrel.out"
    cat "$folder/vantrel_tbl.out" "$folder/log"
}

status=0
printf '%-8s %9s %9s %6s %8s %6s  %s\n' marker "1 (s)" "$workers (s)" ratio workers run load
for marker in $markers; do
    loadBefore=$(cut -d' ' -f1-3 /proc/loadavg)
    serial=$(runMarker "$marker" 1)
    parallel=$(runMarker "$marker" "$workers")
    loadAfter=$(cut -d' ' -f1-3 /proc/loadavg)
    if ! cmp -s <(outputsOf "$work/$marker-1") <(outputsOf "$work/$marker-$workers"); then
        echo "engine_workers_bench.sh: $marker: the output with -w $workers differs from the serial one" >&2
        diff <(outputsOf "$work/$marker-1") <(outputsOf "$work/$marker-$workers") | head -20 >&2
        status=1
    fi
    # Lines: processes P evaluations E cpu C busiest B parent T share S.
    read -r workersBound runBound < <(awk '
        { cpu += $6; busiest += $8; outside += $10 - $12 }
        END {
            if (busiest > 0) printf "%.2f %.2f\n", cpu / busiest, (cpu + outside) / (busiest + outside)
            else print "0 0"
        }' "$work/$marker-$workers/stats" 2>/dev/null || echo "0 0")
    printf '%-8s %9s %9s %6s %8s %6s  %s / %s\n' "$marker" "$serial" "$parallel" \
        "$(awk -v a="$serial" -v b="$parallel" 'BEGIN { printf "%.2f", a / b }')" \
        "$workersBound" "$runBound" "$loadBefore" "$loadAfter"
    case $marker in
    D19S591) target=4.5 ;;
    D19S589) target=4 ;;
    *) target=0 ;;
    esac
    if awk -v bound="$workersBound" -v target="$target" 'BEGIN { exit !(bound < target) }'; then
        echo "engine_workers_bench.sh: $marker: workers bound $workersBound below $target" >&2
        status=1
    fi
done
exit $status
