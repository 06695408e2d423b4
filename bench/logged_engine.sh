#!/usr/bin/env bash
# An engine program's stand-in for the benches, linked under the program's
# name: runs $ENGINE_BIN/<name> with the same arguments and status, and
# appends to $ENGINE_LOG one line per run:
#   job-folder program workers start end cpu parallel-cpu busiest-cpu harness
# (seconds; cpu is the program's with its workers, workers the -w given;
# for an ilinkvant, mlinkorlex or unknownorlex with workers, the CPU of its
# parallel evaluations and of the busiest process in each, from the file
# that ILINKVANT_WORKER_STATS, MLINK_WORKER_STATS or UNKNOWN_WORKER_STATS
# names, else 0 0; harness the CPU of this stand-in and its helpers, which
# no run of the program spends, about 20 ms a run: all that this shell and
# its children took but the engine's).
set -u
program=$(basename "$0")
tag=$(mktemp "${ENGINE_LOG}.XXXXXX")
start=$(date +%s.%N)
ILINKVANT_WORKER_STATS="$tag.stats" MLINK_WORKER_STATS="$tag.stats" \
    UNKNOWN_WORKER_STATS="$tag.stats" /usr/bin/time -f "%U %S" -o "$tag.time" \
    "$ENGINE_BIN/$program" "$@"
status=$?
end=$(date +%s.%N)
workers=1
previous=
for argument in "$@"; do
    [[ $previous == -w ]] && workers=$argument
    previous=$argument
done
read -r user system <"$tag.time"
parallel="0 0"
if [[ -s "$tag.stats" ]]; then
    parallel=$(awk '{ cpu += $6; busiest += $8 } END { print cpu, busiest }' "$tag.stats")
fi
cpu=$(echo "$user + $system" | bc)
times >"$tag.cpu"
harness=$(awk -v engine="$cpu" '
    { for (i = 1; i <= NF; ++i) { split($i, t, /[ms]/); total += 60 * t[1] + t[2] } }
    END { printf "%.3f", total - engine }' "$tag.cpu")
echo "$(basename "$PWD") $program $workers $start $end $cpu $parallel $harness" >>"$ENGINE_LOG"
rm -f "$tag" "$tag.stats" "$tag.time" "$tag.cpu"
exit $status
