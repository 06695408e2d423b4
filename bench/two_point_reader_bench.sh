#!/bin/sh
# The share of a two-point marker's run that reading the engine's result
# file takes: on a study of FAMILIES-sized data sets (pre-MAKEPED, one marker)
# the engine programs of the marker (unknown, then mlink) on the very
# "pedfile.dat"/"datafile.dat" that orlex wrote, against the reader on the
# "outfile.dat" they left, in one run. Every engine time is the fastest of
# REPEATS runs; the reader's is the mean of 200 reads.
#
# Usage: bench/two_point_reader_bench.sh [BUILD_DIR [REPEATS [PERSONS...]]]
# (defaults: build/main, 5 repeats, 1000 and 10000 persons).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/bench_prelude.sh
. "$root/bench/bench_prelude.sh"
build=${1:-$root/build/main}
repeats=${2:-5}
[ $# -ge 2 ] && shift 2 || shift $#
sizes=${*:-1000 10000}

build=$(cd "$build" && pwd)
require_built two_point_reader_bench.sh "$build" orlex bench_generate_families \
    bench_time_command bench_two_point_reader
engine=$(engine_folder "$build")
work=$(scratch_folder reader-bench)
trap 'rm -rf "$work"' EXIT INT TERM

printf "%-8s %10s %8s %14s %12s %10s\n" persons pedigrees blocks "engine ms" "reader ms" share
for persons in $sizes; do
    dir="$work/$persons"
    mkdir -p "$dir/bin" "$dir/capture" "$dir/run"
    (cd "$dir" && "$build/bin/bench_generate_families" families "$persons" 1 s.ped s.map s.model)
    # The marker's engine input, as orlex wrote it.
    cat > "$dir/bin/unknownorlex" << END
#!/bin/sh
cp pedfile.dat datafile.dat "$dir/capture/"
exec "$engine/unknownorlex" "\$@"
END
    chmod +x "$dir/bin/unknownorlex"
    (cd "$dir/run" && PATH="$dir/bin:$build/bin:$engine:$PATH" orlex --singlepoint \
        --ped ../s.ped --map ../s.map --model ../s.model > orlex.log 2>&1)
    pedigrees=$(awk '{ print $1 }' "$dir/capture/pedfile.dat" | sort -u | wc -l)
    cat > "$dir/engine.sh" << END
#!/bin/sh
cd "$dir/capture"
"$engine/unknownorlex" > /dev/null 2>&1
"$engine/mlinkorlex" > /dev/null 2>&1
END
    r=0
    while [ "$r" -lt "$repeats" ]; do
        "$build/bin/bench_time_command" "$dir/engine.txt" sh "$dir/engine.sh"
        r=$((r + 1))
    done
    engineMs=$(awk 'NR == 1 || $1 < best { best = $1 } END { print 1000 * best }' "$dir/engine.txt")
    set -- $("$build/bin/bench_two_point_reader" "$dir/capture/outfile.dat" "$pedigrees" 200)
    awk -v p="$persons" -v n="$pedigrees" -v b="$1" -v e="$engineMs" -v r="$2" 'BEGIN {
        printf "%-8s %10d %8d %14.2f %12.3f %9.3f%%\n", p, n, b, e, r, 100 * r / e }'
done
