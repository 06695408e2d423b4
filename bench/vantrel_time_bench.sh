#!/usr/bin/env bash
# vantrel's time per marker at 20 alleles, today and before the staged
# search of ilinkvant -n, side by side in one run: a study of 20 families of
# ten with 200 cases and 200 controls at one marker of 20 alleles
# (bench_optimiser_cases --study), all four hypotheses under --dom.
#
# "Before" is the base commit's vantrel, built in a temporary worktree
# (removed at the end), with an ilinkvant linked from this tree's engine
# objects and the base commit's optimiser driver, as bench/optimiser_bench.sh
# links its "today". Runs of the two builds alternate, and the fastest of the
# repeats counts. The evaluations are those vantrel prints for each
# hypothesis, and the -2 ln L of both builds are shown side by side.
# Exit status 1 when today's time per marker is above the base commit's, or
# when a hypothesis ends more than 1e-4 of -2 ln L above the base commit's.
#
# Usage: bench/vantrel_time_bench.sh [BUILD_DIR [REPEATS]]
#   (defaults: build/main, 3)
# Environment:
#   BASE_COMMIT  the commit to compare with (default ca3304f, the last one
#                before the staged search)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/bench_prelude.sh
. "$root/bench/bench_prelude.sh"
build=${1:-$root/build/main}
repeats=${2:-3}
baseCommit=${BASE_COMMIT:-ca3304f}

require_built vantrel_time_bench.sh "$build" bench_optimiser_cases vantrel
build=$(cd "$build" && pwd)
engineBin=$(engine_folder "$build")
engineObjects="$(dirname "$engineBin")/work/vantrel/vantrel-src/ilinkvant-without-optimiser.a"
if [[ ! -x "$engineBin/ilinkvant" || ! -f "$engineObjects" ]]; then
    echo "vantrel_time_bench.sh: no engine in $engineBin; build it first" >&2
    exit 1
fi

work=$(mktemp -d)
# shellcheck source=bench/base_build.sh
source "$root/bench/base_build.sh"
start_base_build "$baseCommit" "$engineBin" vantrel

# The base commit's engine, first on its PATH (vantrel finds the engine
# programs there): this tree's unknownvant, and ilinkvant with the
# base commit's driver.
mkdir "$work/base-engine"
cp "$engineBin/unknownvant" "$work/base-engine/"
git -C "$root" show "$baseCommit:engine_modules/optimiser_driver.cpp" >"$work/driver.cpp"
g++ -O2 -std=c++17 -I"$root/engine_modules" -I"$root/core" -c "$work/driver.cpp" -o "$work/driver.o"
g++ -O2 "$work/driver.o" -Wl,--whole-archive "$engineObjects" -Wl,--no-whole-archive \
    -o "$work/base-engine/ilinkvant" -lnlopt -lm

read -r _ folder marker arguments < <("$build/bin/bench_optimiser_cases" --study "$work/sets")
data="$work/sets/$folder"

# One vantrel run of the study in a fresh folder; prints its seconds, then
# the -2 ln L and evaluations of H0 to H3 as vantrel prints them.
runOnce() {
    local vantrel=$1 engine=$2 folder
    folder=$(mktemp -d "$work/run.XXXXXX")
    cp "$data"/* "$folder"/
    local start end
    start=$(date +%s.%N)
    # The arguments are words of their own.
    # shellcheck disable=SC2086
    if ! (cd "$folder" && PATH="$engine:$PATH" "$vantrel" $arguments --marker "$marker" \
        </dev/null >log 2>&1); then
        echo "vantrel_time_bench.sh: $vantrel failed:" >&2
        tail -5 "$folder/log" >&2
        exit 1
    fi
    end=$(date +%s.%N)
    awk -v start="$start" -v end="$end" '
        BEGIN { printf "%.3f", end - start }
        /^Hypothesis H[0-3]:/ { want = 1; next }
        want && /^[0-9.]+ +[0-9]+ +[0-9]+ / { printf " %s %s", $1, $3; want = 0 }
        END { print "" }' "$folder/log"
    rm -rf "$folder"
}

best() { sort -n | head -1; }
: >"$work/today.txt"
: >"$work/before.txt"
for ((k = 0; k < repeats; ++k)); do
    runOnce "$build/bin/vantrel" "$engineBin" >>"$work/today.txt"
    runOnce "$before/bin/vantrel" "$work/base-engine" >>"$work/before.txt"
done

today=$(best <"$work/today.txt")
baseline=$(best <"$work/before.txt")
echo "vantrel, one marker of 20 alleles (20 families of 10, 200 cases, 200 controls), --dom;"
echo "fastest of $repeats runs each, alternating"
printf "%-10s %9s %14s %7s %14s %7s %14s %7s %14s %7s\n" "build" "seconds" "-2lnL H0" "ev H0" \
    "-2lnL H1" "ev H1" "-2lnL H2" "ev H2" "-2lnL H3" "ev H3"
printf "%-10s %9s %14s %7s %14s %7s %14s %7s %14s %7s\n" "$baseCommit" $baseline
printf "%-10s %9s %14s %7s %14s %7s %14s %7s %14s %7s\n" "this tree" $today
# Every hypothesis's -2 ln L is that of the fastest run of each build; the
# runs of a build do not differ in it.
awk -v today="$today" -v baseline="$baseline" -v base="$baseCommit" 'BEGIN {
    split(today, t, " ")
    split(baseline, b, " ")
    printf "time per marker, this tree / %s: %.2f\n", base, t[1] / b[1]
    failed = t[1] > b[1]
    if (failed) print "FAIL: slower than before the staged search"
    for (h = 0; h < 4; ++h)
        if (t[2 + 2 * h] > b[2 + 2 * h] + 1e-4) {
            printf "FAIL: H%d ends %.6f above %s\n", h, t[2 + 2 * h] - b[2 + 2 * h], base
            failed = 1
        }
    if (failed) exit 1
    print "check passes"
}'
