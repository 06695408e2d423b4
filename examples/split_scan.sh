#!/usr/bin/env bash
# Splits an orlex genome scan into independent runs over marker subsets, runs
# them side by side on this machine's cores and gathers their per-marker
# tables into one set of result files.
#
# Every run gets a working directory of its own (the engine programs exchange
# fixed-name files there) with a pedigree file and a map of its own markers
# only, and an onlymarkers file naming them; the runs share nothing else, so
# they may also be handed to a cluster's scheduler instead (see
# docs/orlex.md, "Large studies").
#
# Usage:
#   split_scan.sh [-j JOBS] [-n MARKERS] -o OUTDIR -- ORLEX-OPTIONS...
#
#   -j JOBS     runs at the same time (default: the number of cores)
#   -n MARKERS  markers per run (default: the markers shared out evenly over
#               JOBS runs; with --multipoint, one chromosome per run); a run
#               never crosses a chromosome, nor a place where the map's
#               positions decrease
#   -o OUTDIR   folder for the runs (OUTDIR/run-001, ...) and the gathered
#               files; it must not exist yet
#   ORLEX-OPTIONS  the options of one whole run, with --ped (or -p) and --map
#               (or -m); not --onlymarkers or --marker, which the script sets
#               per run
#
# The gathered files are OUTDIR/<prefix>_singlepoint.out,
# <prefix>_singlepoint_nuc.out and <prefix>_summary.out (whichever the runs
# wrote), laid out like a whole run's: the same header, then under each
# phenotype each table with the rows of every run in map order. The per-run
# files of every other kind stay in the run folders. Multipoint windows reach
# across neighbouring markers, so with --multipoint a run is never cut inside
# a chromosome: an -n smaller than a chromosome is refused. With --dat (a
# LINKAGE locus file names every marker) or --trim, every run reads the whole
# pedigree file and map. The --prefix is the start of the result file names
# in every run folder and in OUTDIR, so it holds no "/".
#
# Names are only ever handed on as arguments (never run by a shell or read by
# awk as code), so a folder or file name may hold any character.
set -euo pipefail

usage() {
    sed -n '13,27p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

# Refuses the run before anything is made.
refuse() {
    printf 'Error: %s\n' "$1" >&2
    exit 2
}

# The name as an absolute path in REPLY: the runs work in folders of their
# own.
absolute() {
    if [[ $1 == /* ]]; then
        REPLY=$1
    else
        REPLY=$PWD/$1
    fi
}

jobs=$(nproc 2>/dev/null || echo 1)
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
absolute "$outDir"
outDir=$REPLY

# The orlex options, with the values of the file options made absolute.
args=()
mapFile=""
pedigreeFile=""
pedigreeArg=-1
mapArg=-1
prefix="orlex"
post=0
liability=0
multipoint=0
singlepoint=0
nuclear=0
hrr=0
wholeFiles=""
valueOf=""
for arg in "$@"; do
    if [[ -n "$valueOf" ]]; then
        case "$valueOf" in
            --prefix)
                [[ "$arg" != */* ]] ||
                    refuse "--prefix $arg holds a \"/\": it is the start of the result file names in every run folder and in $outDir, not a path"
                prefix=$arg ;;
            --map | -m | --ped | -p | --phen | -f | --model | -k | --dat | -d)
                absolute "$arg"
                arg=$REPLY ;;
        esac
        case "$valueOf" in
            --map | -m) mapFile=$arg; mapArg=${#args[@]} ;;
            --ped | -p) pedigreeFile=$arg; pedigreeArg=${#args[@]} ;;
        esac
        args+=("$arg")
        valueOf=""
        continue
    fi
    case "$arg" in
        --onlymarkers | --marker)
            refuse "$arg is set by the script for each run; leave it out" ;;
        --post) post=1 ;;
        --liab) liability=1 ;;
        --multipoint) multipoint=1 ;;
        --singlepoint) singlepoint=1 ;;
        --nuclear) nuclear=1 ;;
        --hrrrand) hrr=1 ;;
        --trim) wholeFiles=$arg ;;
        --dat | -d) wholeFiles=$arg; valueOf=$arg ;;
        --map | -m | --ped | -p | --phen | -f | --model | -k | --prefix | --steps | --wsize | \
            --freq | --phenotype) valueOf=$arg ;;
    esac
    args+=("$arg")
done
if [[ -z "$mapFile" || ! -r "$mapFile" ]]; then
    refuse "give the marker map with --map (or -m) among the orlex options"
fi
if [[ -z "$pedigreeFile" || ! -r "$pedigreeFile" ]]; then
    refuse "give the pedigree file with --ped (or -p) among the orlex options"
fi

# awk reads byte by byte (LC_ALL=C): a name or a map line in any encoding
# is text to it.
markerCount=$(LC_ALL=C awk 'NR > 1 && NF >= 3' "$mapFile" | wc -l)
if ((markerCount == 0)); then
    refuse "$mapFile names no marker"
fi
if ((perRun == 0)); then
    # Multipoint runs are cut at chromosomes only.
    perRun=$((multipoint ? markerCount : (markerCount + jobs - 1) / jobs))
fi

mkdir -p -- "$outDir"
# awk takes names from the environment: a -v value would have its
# backslashes read as escapes.
export SPLIT_OUT_DIR=$outDir
export SPLIT_PEDIGREE_FILE=$pedigreeFile

# One onlymarkers file per run: after the map's header line (three words),
# its "chromosome position name" entries in map order, cut into runs of at
# most perRun markers that stay on one chromosome with non-decreasing
# positions (what an onlymarkers file must hold). Beside it the run's map
# (the header and the map lines of its markers), both in OUTDIR until the
# run's folder is made, and in OUTDIR/runs.txt per run its number and the
# numbers of its markers in the map, from 1. Prints the number of runs.
if ! runCount=$(LC_ALL=C awk -v perRun="$perRun" -v multipoint="$multipoint" '
    { sub(/\r$/, "") }
    NR == 1 { header = $0; next }
    NF < 3 { next }
    {
        marker++
        newChromosome = $1 != chromosome
        if (count == perRun || newChromosome || $2 + 0 < position + 0) {
            if (multipoint && run > 0 && !newChromosome) {
                printf "Error: --multipoint windows span neighbouring markers, and a run " \
                       "would be cut inside chromosome %s at marker %s (line %d of the map): ", \
                       $1, $3, NR > "/dev/stderr"
                if (count == perRun) {
                    printf "give -n at least the markers of the largest chromosome, or leave " \
                           "-n out for one run per chromosome\n" > "/dev/stderr"
                } else {
                    printf "its positions decrease there\n" > "/dev/stderr"
                }
                exit 1
            }
            run++
            count = 0
            staged = sprintf("%s/run-%03d", ENVIRON["SPLIT_OUT_DIR"], run)
            print "CHROMOSOME POSITION MARKER" > (staged ".markers.txt")
            print header > (staged ".map")
            printf "%s%d", (run > 1 ? "\n" : ""), run > (ENVIRON["SPLIT_OUT_DIR"] "/runs.txt")
        }
        print $1, $2, $3 > (staged ".markers.txt")
        print > (staged ".map")
        printf " %d", marker > (ENVIRON["SPLIT_OUT_DIR"] "/runs.txt")
        count++
        chromosome = $1
        position = $2
    }
    END {
        if (run > 0) { printf "\n" > (ENVIRON["SPLIT_OUT_DIR"] "/runs.txt") }
        print run
    }' "$mapFile"); then
    rm -rf -- "$outDir"
    exit 2
fi
runs=()
for ((run = 1; run <= runCount; run++)); do
    printf -v folder '%s/run-%03d' "$outDir" "$run"
    mkdir -- "$folder"
    mv -- "$folder.markers.txt" "$folder/markers.txt"
    mv -- "$folder.map" "$folder/run.map"
    runs+=("$folder")
done

# Each run's pedigree file: the leading columns of every line, the two allele
# columns of each of the run's markers, and the columns MAKEPED or SLINK
# append, in one pass over the pedigree file for all runs.
if [[ -n "$wholeFiles" ]]; then
    echo "Note: with $wholeFiles every run reads the whole pedigree file and map"
    for run in "${runs[@]}"; do
        cp -- "$mapFile" "$run/run.map"
    done
elif ! LC_ALL=C awk -v lead=$(((post ? 10 : 6) + liability)) -v markers="$markerCount" '
    NR == FNR {
        runs++
        folders[runs] = sprintf("%s/run-%03d", ENVIRON["SPLIT_OUT_DIR"], $1)
        picked[runs] = NF - 1
        for (i = 2; i <= NF; i++) { column[runs, i - 1] = $i }
        next
    }
    { sub(/\r$/, "") }
    NF == 0 { next }
    {
        tail = ($NF == "orig" || $NF == "simu") ? 6 : 0
        if (NF - tail >= 4 && $(NF - tail - 3) == "Ped:" && $(NF - tail - 1) == "Per:") {
            tail += 4
        }
        if (NF - tail != lead + 2 * markers) {
            printf "Error: line %d of pedigree file %s has %d columns, but %d leading " \
                   "columns and two for each of the %d markers of the map make %d\n", \
                   FNR, ENVIRON["SPLIT_PEDIGREE_FILE"], NF - tail, lead, markers, \
                   lead + 2 * markers > "/dev/stderr"
            exit 1
        }
        for (r = 1; r <= runs; r++) {
            line = $1
            for (i = 2; i <= lead; i++) { line = line " " $i }
            for (m = 1; m <= picked[r]; m++) {
                first = lead + 2 * column[r, m] - 1
                line = line "  " $first " " $(first + 1)
            }
            for (i = NF - tail + 1; i <= NF; i++) { line = line " " $i }
            print line > (folders[r] "/run.ped")
        }
    }' "$outDir/runs.txt" "$pedigreeFile"; then
    rm -rf -- "$outDir"
    exit 2
else
    args[pedigreeArg]=run.ped
fi
args[mapArg]=run.map
rm -- "$outDir/runs.txt"

# The run's folder comes last, as xargs appends it.
runOne() {
    local folder=${!#}
    cd -- "$folder" || return 1
    if orlex "${@:1:$#-1}" --onlymarkers markers.txt > orlex.log 2>&1; then
        printf 'done: %s\n' "$folder"
    else
        printf 'FAILED (status %d): %s; see %s/orlex.log\n' $? "$folder" "$folder" >&2
        return 1
    fi
}
export -f runOne

printf 'Running %d runs of at most %d markers, %d at a time, in %s\n' \
    "${#runs[@]}" "$perRun" "$jobs" "$outDir"
status=0
printf '%s\0' "${runs[@]}" |
    xargs -0 -n 1 -P "$jobs" bash -c 'runOne "$@"' runOne "${args[@]}" || status=$?
if ((status != 0)); then
    echo "Error: a run failed; nothing was gathered" >&2
    exit 1
fi

# A table is a line whose first word is "Marker", the lines that continue its
# header (the same in every run) and its rows, up to an empty line or the
# next "Phenotype: " line. Tables are matched between the runs by the
# phenotype heading they stand under (the k-th of the file, which must name
# the same phenotype in every run) and their place under it. The gathered
# file is the first run's, with the rows of the same table of every later
# run appended to each table, in run order. Every run must have written it.
gather() {
    local name=$1
    local files=()
    local run
    for run in "${runs[@]}"; do
        [[ -f "$run/$name" ]] && files+=("$run/$name")
    done
    if ((${#files[@]} != ${#runs[@]})); then
        printf 'Error: only %d of %d runs wrote %s; nothing more is gathered\n' \
            "${#files[@]}" "${#runs[@]}" "$name" >&2
        return 1
    fi
    LC_ALL=C awk '
        FNR == 1 { file++; headings = 0; place = 0; inTable = 0 }
        /^Phenotype: / {
            inTable = 0
            headings++
            place = 0
            if (file == 1) {
                heading[headings] = $0
            } else if (heading[headings] != $0) {
                printf "Error: %s has \"%s\" where the first run has \"%s\"\n", \
                       FILENAME, $0, heading[headings] > "/dev/stderr"
                failed = 1
                exit 1
            }
        }
        {
            if (inTable && $0 == "") { inTable = 0 }
            if (!inTable && $1 == "Marker") {
                inTable = 1; place++; table = headings SUBSEP place; row = 0; header = 1
            }
            if (file == 1) {
                lines[++lineCount] = $0
                lineTable[lineCount] = inTable ? table : ""
                if (inTable) { tableEnd[table] = lineCount; firstLine[table, ++row] = $0 }
                next
            }
            if (!inTable) { next }
            row++
            if (header && firstLine[table, row] == $0) { next }
            header = 0
            if (!(table in tableEnd)) {
                printf "Error: %s has a table the first run lacks, under \"%s\"\n", \
                       FILENAME, heading[headings] > "/dev/stderr"
                failed = 1
                exit 1
            }
            extra[table] = extra[table] $0 "\n"
        }
        END {
            if (failed) { exit 1 }
            for (i = 1; i <= lineCount; i++) {
                print lines[i]
                t = lineTable[i]
                if (t != "" && tableEnd[t] == i) { printf "%s", extra[t] }
            }
        }' "${files[@]}" > "$outDir/$name.part" || { rm -f -- "$outDir/$name.part"; return 1; }
    mv -- "$outDir/$name.part" "$outDir/$name" || return 1
    printf 'gathered: %s\n' "$outDir/$name"
}
# The tables a whole run with these options writes.
suffixes=()
if ((singlepoint)); then
    suffixes+=(_singlepoint.out)
    if ((nuclear)); then
        suffixes+=(_singlepoint_nuc.out)
    fi
fi
if ((singlepoint || hrr)); then
    suffixes+=(_summary.out)
fi
for suffix in "${suffixes[@]}"; do
    gather "$prefix$suffix" || exit 1
done
