#!/usr/bin/env bash
# Splits an orlex genome scan into independent runs over marker subsets, runs
# them side by side on this machine's cores and gathers their per-marker
# tables into one set of result files.
#
# Every run gets a working directory of its own (the engine programs exchange
# fixed-name files there) with a pedigree file and a map of its own markers
# only, and an onlymarkers file naming them; the runs share nothing else, so
# they may also be handed to a cluster: workflow/Snakefile runs the same
# cutting and gathering as Snakemake jobs (docs/orlex.md, "Beyond one machine").
#
# Usage:
#   split_scan.sh [-j JOBS] [-n MARKERS] -o OUTDIR -- ORLEX-OPTIONS...
#
#   -j JOBS     runs at the same time (default: the number of cores); each run
#               gets an equal share of the cores (orlex --threads)
#   -n MARKERS  markers per run (default: the markers shared out evenly over
#               JOBS runs; with --multipoint, one chromosome per run); a run
#               never crosses a chromosome, nor a place where the map's
#               positions decrease
#   -o OUTDIR   folder for the runs (OUTDIR/run-001, ...) and the gathered
#               files; it must not exist yet
#   ORLEX-OPTIONS  the options of one whole run, with --ped (or -p) and --map
#               (or -m); not --onlymarkers, --marker or --threads, which the
#               script sets per run
#
# The gathered files are OUTDIR/<prefix>_singlepoint.out,
# <prefix>_singlepoint_nuc.out and <prefix>_summary.out (whichever the
# options write), laid out like a whole run's. The per-run files of every
# other kind stay in the run folders. With --multipoint a run is never cut
# inside a chromosome: an -n smaller than a chromosome is refused. With --dat
# or --trim every run reads the whole pedigree file and map. The --prefix
# holds no "/".
#
# The cutting and the gathering are workflow/scan_blocks.py's; names are only
# ever handed on as arguments (never run by a shell), so a folder or file name
# may hold any character.
set -euo pipefail

usage() {
    sed -n '12,25p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

refuse() {
    printf 'Error: %s\n' "$1" >&2
    exit 2
}

# The package's cutting and gathering: in the package's workflow folder beside
# this one, or installed on the PATH.
here=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
scanBlocks=$here/../workflow/scan_blocks.py
if [[ ! -f "$scanBlocks" ]]; then
    scanBlocks=$(command -v scan_blocks.py) ||
        refuse "scan_blocks.py is neither in $here/../workflow nor on the PATH"
fi

cores=$(nproc 2>/dev/null || echo 1)
jobs=$cores
perRun=0
outDir=""
while getopts "j:n:o:h" flag; do
    case "$flag" in
        j) jobs=$OPTARG ;;
        n) perRun=$OPTARG ;;
        o) outDir=$OPTARG ;;
        *) usage ;;
    esac
done
shift $((OPTIND - 1))
[[ -n "$outDir" && $# -gt 0 ]] || usage
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || refuse "-j needs a positive number"
[[ "$perRun" =~ ^[0-9]+$ ]] || refuse "-n needs a positive number"
if [[ -e "$outDir" || -L "$outDir" ]]; then
    refuse "$outDir exists already; give a new folder with -o"
fi
[[ "$outDir" == /* ]] || outDir=$PWD/$outDir

python3 "$scanBlocks" plan --block-size "$perRun" --jobs "$jobs" "$outDir" orlex -- "$@" >/dev/null
runs=("$outDir"/run-*)
threads=$((cores / jobs > 1 ? cores / jobs : 1))

printf 'Running %d runs, %d at a time, in %s\n' "${#runs[@]}" "$jobs" "$outDir"
status=0
printf '%s\0' "${runs[@]}" |
    xargs -0 -n 1 -P "$jobs" python3 "$scanBlocks" run --threads "$threads" || status=$?
if ((status != 0)); then
    echo "Error: a run failed; nothing was gathered" >&2
    exit 1
fi
python3 "$scanBlocks" gather "$outDir"
