#!/usr/bin/env bash
# The engine's cost per marker on studies of real sizes, against a baseline
# engine, side by side in one run, and whether both engines print the same
# results.
#
# "Patched" is the engine of the build (its ORLEX_ENGINE_BIN_DIR). The
# baseline (BASELINE) is one of:
#   stock  FASTLINK's source from the same tarball with only the limits
#          raised: the pristine source (unknown's limits guarded so that they
#          can be set), the limits of the build's orlex.limits, -fcommon
#          (gcc 12 links it only so), no checkpoints (as the patched build)
#          and -O2, the optimisation that Debian builds its packages with;
#          built into BUILD_DIR/engine-stock (reused by later runs) and never
#          kept elsewhere. It has no vantrel programs, so the vantrel cases
#          are left out.
#   today  the same engine source built by engine/build.sh without the edit
#          that lets the likelihood routine walk only the pedigree's own
#          persons (ORLEX_ENGINE_SKIP_STEPS=walk_pedigrees_alone), into
#          BUILD_DIR/engine-today.
#
# Cases, each run REPEATS times with either engine by the build's programs:
#   two-point   orlex --singlepoint, MARKERS markers, on families of PERSONS
#   multipoint  orlex --multipoint, the same data (its default 3-marker windows)
#   vantrel     vantrel --dom, one marker of 8 alleles, SINGLETONS unrelated
#               persons (half cases, half controls) beside one small family
# Every engine program is started through a shim that notes its processor
# seconds (user + system), so the figures are the engine's alone, not the
# program's own work; they are divided by the markers of the run. Processor
# time, not wall clock, because other jobs on the machine stretch the latter.
# The outputs of the two engines (standard output and every .out file, the
# lines stating the date and the elapsed time left out) must be byte for byte
# the same; the table says so per case, and the script ends 1 when they differ,
# a run fails or the patched engine is slower than the baseline (a ratio
# below 1).
#
# Usage: bench/engine_cost_bench.sh [BUILD_DIR]   (default: build/main)
# Environment:
#   BASELINE    stock (default) or today
#   PERSONS     persons of the orlex cases (default "1500 5000 15000")
#   SINGLETONS  unrelated persons of the vantrel cases (default "1000 3000 9000")
#   MARKERS     markers of the orlex cases (default 3)
#   QUICK=1     leaves out the slowest: 15,000 persons and 9,000 singletons
#               (vantrel at 9,000 singletons takes more than half an hour
#               with today's engine)
#   JOBS        runs at once (default 4)
#   REPEATS     runs of each case with either engine, the fastest counting
#               (default 3; below about 5,000 persons one run's figures
#               spread by a third on a busy machine)
#   ENGINE_STOCK_DIR  where the stock engine is built (default BUILD_DIR/engine-stock)
#   ENGINE_TODAY_DIR  where today's engine is built (default BUILD_DIR/engine-today)
#   BENCH_TMPDIR      scratch folder (default /dev/shm where writable)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/main}
baseline=${BASELINE:-stock}
if [[ "${QUICK:-0}" == 1 ]]; then
    persons=${PERSONS:-1500 5000}
    singletons=${SINGLETONS:-1000 3000}
else
    persons=${PERSONS:-1500 5000 15000}
    singletons=${SINGLETONS:-1000 3000 9000}
fi
markers=${MARKERS:-3}
jobs=${JOBS:-4}
repeats=${REPEATS:-3}

fail() {
    echo "engine_cost_bench.sh: $*" >&2
    exit 2
}

[[ -d "$build" ]] || fail "no build folder $build"
build=$(cd "$build" && pwd)
for program in orlex vantrel makepedvant bench_generate_families bench_time_command; do
    [[ -x "$build/bin/$program" ]] || fail "$build/bin/$program is missing; build it first"
done
patchedBin=$(sed -n 's/^ORLEX_ENGINE_BIN_DIR:PATH=//p' "$build/CMakeCache.txt")
[[ -x "$patchedBin/mlinkorlex" && -x "$patchedBin/ilinkvant" ]] || fail "no engine programs in '$patchedBin'"
engines=(unknownorlex mlinkorlex linkmaporlex mlinkorlexslow linkmaporlexslow unknownvant ilinkvant)

# --- the baseline engine -----------------------------------------------------
# copy_tarball DIR: the patched build's download spares a fetch through apt;
# the builds check its checksum all the same.
copy_tarball() {
    local tarball
    mkdir -p "$1"
    for tarball in "$patchedBin"/../work/download/*.orig.tar.xz; do
        [[ -f "$tarball" && ! -f "$1/$(basename "$tarball")" ]] && cp "$tarball" "$1/"
    done
    return 0
}

# build_stock DIR: the stock programs under the names orlex starts them by.
build_stock() {
    local dir=$1 tarball flags src
    tarball=$(ls "$dir"/download/*.orig.tar.xz 2>/dev/null | head -n 1)
    [[ -f "$tarball" ]] || fail "no FASTLINK tarball in $dir/download; build the engine first"
    # The limits as the patched build has them, each a -D flag; the
    # per-pedigree person limit is unknown's own and no flag.
    flags=$(grep -E '^[A-Za-z_]+=[0-9]+$' "$patchedBin/orlex.limits" | grep -v '^maxindped=' |
        sed 's/^/-D/' | xargs)
    local key
    key=$({ sha256sum "$tarball" | cut -d' ' -f1; echo "$flags"; gcc --version | head -n 1; } |
        sha256sum | cut -d' ' -f1)
    if [[ -f "$dir/bin/.build-key" && "$(cat "$dir/bin/.build-key")" == "$key" ]]; then
        return 0
    fi
    rm -rf "$dir/unpack" "$dir/bin"
    mkdir -p "$dir/unpack" "$dir/bin"
    tar -xJf "$tarball" -C "$dir/unpack"
    src="$dir/unpack/fastlink/4.1P/src"
    # The only edit: unknown.h sets its limits without guards, so that the
    # raised ones could not take effect without them.
    log() { echo "stock engine: $*" >&2; }
    die() { fail "stock engine: $*"; }
    # shellcheck source=engine/build_common.sh
    source "$root/engine/build_common.sh"
    apply_step guard_unknown_limits "$src"
    make -C "$src" -j4 CC=gcc OPTFLAG=-O2 "EXTRAFLAGS=-fcommon $flags" CKPT=-DDOS LDFLAGS=-lm \
        unknown mlink linkmap > "$dir/make.log" 2>&1 || fail "the stock engine did not build (log: $dir/make.log)"
    install -m 755 "$src/unknown" "$dir/bin/unknownorlex"
    install -m 755 "$src/mlink" "$dir/bin/mlinkorlex"
    install -m 755 "$src/linkmap" "$dir/bin/linkmaporlex"
    echo "$key" > "$dir/bin/.build-key"
}

case $baseline in
stock)
    baseDir=${ENGINE_STOCK_DIR:-$build/engine-stock}
    copy_tarball "$baseDir/download"
    echo "Building the stock engine in $baseDir..." >&2
    build_stock "$baseDir"
    engines=(unknownorlex mlinkorlex linkmaporlex)
    singletons=""
    baselineText="stock: FASTLINK's source with only the limits raised, -O2"
    ;;
today)
    baseDir=${ENGINE_TODAY_DIR:-$build/engine-today}
    copy_tarball "$baseDir/work/download"
    echo "Building today's engine in $baseDir..." >&2
    ORLEX_ENGINE_SKIP_STEPS=walk_pedigrees_alone "$root/engine/build.sh" "$baseDir" >&2 ||
        fail "today's engine did not build"
    baselineText="today: the engine without walk_pedigrees_alone"
    ;;
*) fail "BASELINE is stock or today, not '$baseline'" ;;
esac
baseBin="$baseDir/bin"
if cmp -s "$baseBin/mlinkorlex" "$patchedBin/mlinkorlex"; then
    fail "the baseline's mlinkorlex is the same program as the one in $patchedBin"
fi

# --- scratch, data and shims -------------------------------------------------
scratch=${BENCH_TMPDIR:-/dev/shm}
[[ -d "$scratch" && -w "$scratch" ]] || scratch=${TMPDIR:-/tmp}
work=$(mktemp -d "$scratch/engine-cost-XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

generate="$build/bin/bench_generate_families"
for count in $persons; do
    mkdir -p "$work/data/families-$count"
    (cd "$work/data/families-$count" && "$generate" families "$count" "$markers" s.pre s.map s.model &&
        "$build/bin/makepedvant" s.pre s.ped n > /dev/null)
done
for count in $singletons; do
    mkdir -p "$work/data/singletons-$count"
    (cd "$work/data/singletons-$count" && "$generate" singletons "$count" 1 cases.gt controls.gt s.pre s.map)
done

# A folder of shims per engine: each starts the real program through the
# timer, which appends its wall and processor seconds to $ENGINE_TIMES.
for which in base patched; do
    real=$baseBin
    [[ $which == patched ]] && real=$patchedBin
    mkdir -p "$work/shims-$which"
    for program in "${engines[@]}"; do
        printf '#!/bin/sh\nexec "%s" "$ENGINE_TIMES" "%s" "$@"\n' \
            "$build/bin/bench_time_command" "$real/$program" > "$work/shims-$which/$program"
        chmod +x "$work/shims-$which/$program"
    done
done

# --- the runs ----------------------------------------------------------------
# runCase CASE SIZE WHICH REPEAT: one run (WHICH: base or patched) in the folder
# $work/runs/CASE-SIZE/WHICH-REPEAT; exit status, engine seconds and outputs
# are left there.
runCase() {
    local kind=$1 size=$2 which=$3 repeat=$4
    local data="$work/data" folder="$work/runs/$kind-$size/$which-$repeat" status=0
    mkdir -p "$folder"
    cd "$folder"
    local command
    case $kind in
    two-point | multipoint)
        data+="/families-$size"
        command=(orlex "--${kind/two-point/singlepoint}" --post --ped "$data/s.ped"
            --map "$data/s.map" --model "$data/s.model")
        ;;
    vantrel)
        data+="/singletons-$size"
        command=(vantrel --pedigreefile "$data/s.pre" --mapfile "$data/s.map"
            --casemap "$data/s.map" --casegt "$data/cases.gt" --controlmap "$data/s.map"
            --controlgt "$data/controls.gt" --dom)
        ;;
    esac
    ENGINE_TIMES="$folder/engine.times" PATH="$build/bin:$work/shims-$which:$PATH" \
        "${command[@]}" < /dev/null > stdout.txt 2> stderr.txt || status=$?
    echo "$status" > status
}

# The longest runs first, so that they do not end the bench alone.
plan=()
for count in $(tr ' ' '\n' <<< "$singletons" | sort -rn); do
    for ((r = 1; r <= repeats; ++r)); do
        plan+=("vantrel $count base $r" "vantrel $count patched $r")
    done
done
for count in $(tr ' ' '\n' <<< "$persons" | sort -rn); do
    for ((r = 1; r <= repeats; ++r)); do
        plan+=("multipoint $count base $r" "two-point $count base $r"
            "multipoint $count patched $r" "two-point $count patched $r")
    done
done

echo "Running ${#plan[@]} runs, $jobs at once..." >&2
running=0
for entry in "${plan[@]}"; do
    if ((running >= jobs)); then
        wait -n || true
        running=$((running - 1))
    fi
    # shellcheck disable=SC2086
    (runCase $entry) &
    running=$((running + 1))
done
wait

# --- the table ---------------------------------------------------------------
# comparable FOLDER: the outputs of a run, less the lines that state when it ran.
comparable() {
    local file
    for file in "$1/stdout.txt" "$1"/*.out; do
        echo "== $(basename "$file")"
        grep -v -e '^Date : ' -e '^Elapsed time: ' "$file" || true
    done
}

# fastest BASE WHICH: the engine seconds of the fastest run of one engine.
fastest() {
    local folder
    for folder in "$1/$2"-*; do
        if [[ -f "$folder/engine.times" ]]; then
            awk '{ s += $2 } END { printf "%.3f\n", s }' "$folder/engine.times"
        fi
    done | sort -g | sed -n 1p
}

echo "Engine cost per marker, $baseline and patched"
printf '| %-26s | %16s | %16s | %8s | %-20s |\n' "case" "$baseline s/marker" "patched s/marker" \
    "ratio" "outputs"
printf '|%s|%s|%s|%s|%s|\n' "----------------------------" "------------------" \
    "------------------" "----------" "----------------------"
differ=0
report() {
    local kind=$1 size=$2 perRun=$3 label=$4
    local base="$work/runs/$kind-$size" verdict=identical folder
    local t a
    t=$(fastest "$base" base)
    a=$(fastest "$base" patched)
    # Every run of either engine against the first of the baseline's.
    for folder in "$base"/base-* "$base"/patched-*; do
        if [[ "$(cat "$folder/status")" != 0 ]]; then
            verdict="$(basename "$folder") failed"
            echo "engine_cost_bench.sh: $kind $size $(basename "$folder") ended $(cat "$folder/status"):" >&2
            tail -n 5 "$folder/stdout.txt" "$folder/stderr.txt" >&2
        elif ! cmp -s <(comparable "$base/base-1") <(comparable "$folder"); then
            verdict="DIFFER"
            diff <(comparable "$base/base-1") <(comparable "$folder") | head -n 20 >&2 || true
        fi
    done
    # The patched engine is never to be slower than the baseline.
    if [[ $verdict == identical ]] && awk -v t="$t" -v a="$a" 'BEGIN { exit !(t < a) }'; then
        verdict="identical, SLOWER"
    fi
    [[ $verdict == identical ]] || differ=1
    # A failed run has no figures to show.
    awk -v label="$label" -v t="$t" -v a="$a" -v n="$perRun" -v verdict="$verdict" 'BEGIN {
        if (verdict ~ /failed/ || t == "" || a == "" || a + 0 == 0) {
            printf "| %-26s | %16s | %16s | %8s | %-20s |\n", label, "-", "-", "-", verdict
        } else {
            printf "| %-26s | %16.3f | %16.3f | %7.2fx | %-20s |\n", label, t / n, a / n, t / a,
                verdict
        }
    }'
}
for count in $persons; do
    report two-point "$count" "$markers" "two-point, $count persons"
done
for count in $persons; do
    report multipoint "$count" "$markers" "multipoint, $count persons"
done
for count in $singletons; do
    report vantrel "$count" 1 "vantrel, $count singletons"
done
echo "Engine processor seconds (user + system) per marker, fastest of $repeats," \
    "$markers markers per orlex run," \
    "1 marker of 8 alleles per vantrel run; ratio: $baseline / patched (above 1: the patched" \
    "engine is faster); $baselineText; patched: $patchedBin; outputs: standard output and .out" \
    "files of the two engines compared byte for byte, date and elapsed-time lines left out"
exit "$differ"
