#!/bin/sh
# A pre-MAKEPED multipoint run against the same data post-MAKEPED, in one
# run: orlex --multipoint on a generated pre-MAKEPED study (its conversion
# included), on the file that makepedvant makes of it given with --post, and
# makepedvant alone. The pre-MAKEPED run must cost the post-MAKEPED run plus
# the conversion; the engine's pedigree files of both runs are compared too,
# since what the engine is given decides nearly all of a run's time. Every
# time is the fastest of REPEATS runs, the sides alternating.
#
# Usage: bench/premakeped_multipoint_bench.sh [BUILD_DIR [REPEATS [PERSONS [MARKERS]]]]
# (defaults: build/main, 3 repeats, 1000 persons, 5 markers, window 3).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/bench_prelude.sh
. "$root/bench/bench_prelude.sh"
build=${1:-$root/build/main}
repeats=${2:-3}
persons=${3:-1000}
markers=${4:-5}

build=$(cd "$build" && pwd)
require_built premakeped_multipoint_bench.sh "$build" orlex makepedvant bench_generate_families \
    bench_time_command
engine=$(engine_folder "$build")
work=$(scratch_folder premakeped-bench)
trap 'rm -rf "$work"' EXIT INT TERM
PATH="$build/bin:$engine:$PATH"
export PATH

cd "$work"
bench_generate_families families "$persons" "$markers" s.pre s.map s.model
makepedvant s.pre s.ped n > /dev/null

# run FORM TIMES_FILE: one multipoint analysis; its first pedfile.dat is kept.
mkdir -p capture/pre capture/post bin
cat > bin/unknownorlex << END
#!/bin/sh
[ -f "$work/capture/\$FORM/pedfile.dat" ] || cp pedfile.dat "$work/capture/\$FORM/"
exec "$engine/unknownorlex" "\$@"
END
chmod +x bin/unknownorlex
run() {
    rm -rf "run-$1"
    mkdir "run-$1"
    if [ "$1" = pre ]; then input="--ped ../s.pre"; else input="--post --ped ../s.ped"; fi
    (cd "run-$1" && FORM=$1 PATH="$work/bin:$PATH" bench_time_command "$work/$2" orlex \
        --multipoint --wsize 3 $input --map ../s.map --model ../s.model > orlex.log 2>&1)
}
r=0
while [ "$r" -lt "$repeats" ]; do
    run pre pre.txt
    run post post.txt
    rm -f c.ped
    bench_time_command convert.txt makepedvant s.pre c.ped n > /dev/null
    r=$((r + 1))
done
fastest() { awk -v c="$2" 'NR == 1 || $c < best { best = $c } END { print best }' "$1"; }
if cmp -s capture/pre/pedfile.dat capture/post/pedfile.dat; then
    same="the same"
else
    same="DIFFERENT"
fi
echo "Data: $(awk '{ print $1 }' s.ped | sort -u | wc -l) families, $(wc -l < s.ped) persons," \
    "$markers markers, window 3; fastest of $repeats; engine pedigree files: $same"
printf "%-30s %10s %10s\n" "" wall processor
awk -v pw="$(fastest pre.txt 1)" -v pc="$(fastest pre.txt 2)" \
    -v qw="$(fastest post.txt 1)" -v qc="$(fastest post.txt 2)" \
    -v cw="$(fastest convert.txt 1)" -v cc="$(fastest convert.txt 2)" 'BEGIN {
    printf "%-30s %8.3f s %8.3f s\n", "pre-MAKEPED run", pw, pc
    printf "%-30s %8.3f s %8.3f s\n", "post-MAKEPED run", qw, qc
    printf "%-30s %8.3f s %8.3f s\n", "conversion alone", cw, cc
    printf "%-30s %10.3f %10.3f\n", "ratio pre / (post + conv.)", pw / (qw + cw), pc / (qc + cc)
}'
[ "$same" = "the same" ]
