#!/bin/sh
# Times what --stats adds to an orlex run, in one run, at 100, 200 and 500
# markers: 100 pedigrees of 10 persons, 8-allele markers (bench_generate_data),
# the input read and checked with and without --stats and only --sibpair
# (which runs nothing), so that the difference is the statistics files
# alone. Prints the extra seconds per marker count (fastest of REPEATS runs
# of each, processor time: user + system, the conversion program included on
# both sides) and the growth exponent in markers: the least-squares slope of
# log(extra) against log(markers). Building the HRR, TDT and sib-pair sets
# per marker must keep it near 1 (at most 1.1).
#
# Usage: bench/stats_bench.sh [BUILD_DIR [REPEATS [SIZES]]]
# (defaults: build/main, 3 repeats, SIZES "100 200 500")
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/bench_prelude.sh
. "$root/bench/bench_prelude.sh"
build=${1:-$root/build/main}
repeats=${2:-3}
sizes=${3:-100 200 500}
pedigrees=100

if [ ! -d "$build" ]; then
    echo "stats_bench.sh: no build folder $build" >&2
    exit 1
fi
build=$(cd "$build" && pwd)
require_built stats_bench.sh "$build" orlex makepedvant bench_generate_data bench_time_command

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
printf '0 0.001 1\n0 1 1\n' > "$work/dominant.model"

# run DIR TIMES_FILE [OPTION]: reads the data of DIR with --sibpair, which
# selects an analysis (orlex refuses a run without one before reading) but
# runs none, so that the run is the input alone.
run() {
    (cd "$1" && PATH="$build/bin:$PATH" "$build/bin/bench_time_command" "$2" orlex \
        --sibpair ${3-} --ped data.ped --map data.map --model ../dominant.model > run.log 2>&1) || {
        echo "stats_bench.sh: orlex did not read the data of $1:" >&2
        cat "$1/run.log" >&2
        exit 1
    }
}

# fastest FILE: the smallest processor time of a times file.
fastest() { awk 'NR == 1 || $2 < best { best = $2 } END { print best }' "$1"; }

echo "--stats on $pedigrees pedigrees of 10 persons, 8-allele markers (processor seconds," \
    "fastest of $repeats)"
printf '%8s %12s %12s %12s\n' markers plain "with --stats" extra
for markers in $sizes; do
    dir="$work/m$markers"
    mkdir -p "$dir"
    "$build/bin/bench_generate_data" "$pedigrees" "$markers" "$dir/data.ped" "$dir/data.map"
    i=0
    while [ "$i" -lt "$repeats" ]; do
        run "$dir" "$dir/plain.txt"
        run "$dir" "$dir/stats.txt" --stats
        i=$((i + 1))
    done
    plain=$(fastest "$dir/plain.txt")
    stats=$(fastest "$dir/stats.txt")
    extra=$(awk -v a="$stats" -v b="$plain" 'BEGIN { e = a - b; if (e < 0.001) e = 0.001; print e }')
    printf '%8d %12.3f %12.3f %12.3f\n' "$markers" "$plain" "$stats" "$extra"
    echo "$markers $extra" >> "$work/extra.txt"
done
awk '{ x = log($1); y = log($2); n++; sx += x; sy += y; sxx += x * x; sxy += x * y }
     END {
         if (n < 2) { exit }
         slope = (n * sxy - sx * sy) / (n * sxx - sx * sx)
         printf "growth exponent of the extra time in markers: %.2f (at most 1.1 wanted)\n", slope
     }' "$work/extra.txt"
