#!/bin/sh
# Runs ilinkvant -n with five optimisers side by side on the same engine
# inputs: the shipped ilinkvant ("after"), and ilinkvants linked here from
# the same engine objects with the single-start BOBYQA driver of commit
# ca3304f ("today"), the staged search of commit af83bec ("before", which
# searched every nested hypothesis again in each run), the former mesh
# search (bench/mesh_search_driver.cpp) and a thorough search
# (bench/thorough_search_driver.cpp).
#
# The engine inputs are what vantrel sends the engine: vantrel runs on the
# bundled example (every marker, --dom, --rec and --model, with and without
# the cases and controls), the X-linked example, a published X-linked
# pedigree (--model), the data of vantrel's known-answer test and simulated
# sets of 2 to 45 alleles under LD (bench_optimiser_cases), with an
# ilinkvant first on PATH that keeps the inputs of every run before it runs
# the real one.
#
# The reference of a run is the best -2 ln L of the four optimisers, and the
# table says which found it, so that no optimiser is judged against a worse
# value than one of them found. The bench checks that the shipped optimiser
# ends within 1e-3 of the reference in every run, that no hypothesis of a
# marker ends above one nested in it (H0 in H1 and H2, both in H3) by more
# than 1e-4, and that it takes at least 10 times fewer evaluations in total
# than the mesh search.
#
# A second table takes the runs marker by marker, as vantrel makes them
# (H0 to H3; the shipped optimiser's runs got the nested optima from vantrel,
# the others searched them again): the evaluations of each hypothesis, of
# the marker before and after, and of the mesh search; and how far the
# marker's worst hypothesis ends above the best known value of commit
# af83bec (bench/optimiser_known_values.txt), or above its thorough
# reference for the published sets. It checks, per data set (the run's
# label up to its first "_"), at least 10 times fewer evaluations than the
# mesh search, 20 times over all markers, and no hypothesis above its known
# value by more than 1e-4.
# Exit status 1 when a check fails.
#
# Usage: bench/optimiser_bench.sh [BUILD_DIR [RUN_PATTERN]]
# (defaults: build/main, every run; RUN_PATTERN is a grep pattern on the run
# names, e.g. 'H1$' or '^example_dom')
#
# Environment:
#   BENCH_JOBS=N        runs N engine runs at a time (default 4)
#   OPTIMISER_REFERENCE=FILE
#                       takes the thorough search's value from FILE (lines
#                       "run value found-by", as OPTIMISER_SAVE_REFERENCE
#                       writes them) instead of running it; runs the file
#                       lacks still run it
#   OPTIMISER_SAVE_REFERENCE=FILE
#                       writes the reference of every run to FILE
#   OPTIMISER_THOROUGH_ONLY=FILE
#                       runs only the thorough search of every run (none
#                       taken from a reference file) and writes its lines
#                       "run -2lnL evaluations seconds spent" to FILE
#   PUBLISHED_DATA=DIR  the folder of the published sets (default
#                       ../shared/realdata/published or ../../shared/...
#                       beside the repository, where there); their thorough
#                       references are in bench/optimiser_published_reference.txt
#   THOROUGH_STARTS, THOROUGH_EVALUATIONS
#                       the thorough search's starts and evaluation budget
#                       (see bench/thorough_search_driver.cpp)
set -eu

fail() {
    echo "optimiser_bench.sh: $*" >&2
    exit 1
}

now() { date +%s.%N; }

# Runs one ilinkvant in the current folder; writes "-2lnL evaluations
# seconds" to the given file.
run_ilink() {
    program=$1 out=$2
    rm -f final.dat
    start=$(now)
    # The switches are words of their own.
    # shellcheck disable=SC2046
    "$program" $(cat switches) </dev/null >/dev/null 2>"$out.err" ||
        fail "$program $(cat switches) failed in $(pwd): $(cat "$out.err")"
    end=$(now)
    awk -v start="$start" -v end="$end" '
        /^-2 LN\(LIKE\) =/ { value = $4 }
        /^NUMBER OF FUNCTION EVALUATIONS =/ { evaluations = $6 }
        END {
            if (value == "" || evaluations == "") exit 1
            printf "%s %s %.3f\n", value, evaluations, end - start
        }' final.dat >"$out" || fail "$program wrote no estimate in $(pwd)"
}

# One optimiser on one case, in a copy of the case folder of its own, so
# that the optimisers of a case can run at the same time: writes
# OPTIMISER.txt into the case folder, and for the thorough search a fourth
# field, 1 where it spent its evaluation budget.
run_unit() {
    optimiser=$1 dir=$2
    unit="$dir.$optimiser"
    rm -rf "$unit"
    cp -R "$dir" "$unit"
    cd "$unit"
    case $optimiser in
    after) run_ilink "$BENCH_ENGINE_BIN/ilinkvant" result.txt ;;
    *) run_ilink "$BENCH_WORK/ilinkvant-$optimiser" result.txt ;;
    esac
    if [ "$optimiser" = thorough ]; then
        spent=0
        ! grep -q "budget" result.txt.err || spent=1
        echo "$(cat result.txt) $spent" >"$dir/thorough.txt"
    else
        cp result.txt "$dir/$optimiser.txt"
    fi
    cd "$BENCH_WORK"
    rm -rf "$unit"
}

# One vantrel run of a line of the run list (label, data folder, marker,
# vantrel's other arguments) in a folder of its own, the keeping ilinkvant
# first on PATH, then the engine and the build's programs (makepedvant
# converts a pre-MAKEPED pedigree file).
capture() {
    label=$1 folder=$2 marker=$3
    shift 3
    run=$(mktemp -d "$BENCH_WORK/vantrel.XXXXXX")
    cp "$folder"/* "$run"/
    cd "$run"
    BENCH_CAPTURE_LABEL=$(echo "$label" | sed "s/%m/$marker/g") \
        PATH="$BENCH_WORK/keeping:$BENCH_ENGINE_BIN:$(dirname "$BENCH_VANTREL"):$PATH" \
        "$BENCH_VANTREL" "$@" --marker "$marker" </dev/null >vantrel.log 2>&1 ||
        fail "vantrel $* --marker $marker failed in $run: $(tail -3 vantrel.log)"
    cd "$BENCH_WORK"
    rm -rf "$run"
}

case ${1:-} in
--unit)
    run_unit "$2" "$3"
    exit 0
    ;;
--capture)
    shift
    capture "$@"
    exit 0
    ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
self="$root/bench/optimiser_bench.sh"
build=${1:-$root/build/main}
pattern=${2:-.}
jobs=${BENCH_JOBS:-4}
case $jobs in '' | *[!0-9]* | 0) fail "BENCH_JOBS=$jobs is not a positive count" ;; esac
reference=${OPTIMISER_REFERENCE:-}
save_reference=${OPTIMISER_SAVE_REFERENCE:-}
[ -z "$reference" ] || [ -r "$reference" ] || fail "cannot read the reference file $reference"
thorough_only=${OPTIMISER_THOROUGH_ONLY:-}

[ -d "$build" ] || fail "no build folder $build"
build=$(cd "$build" && pwd)
cases_program="$build/bin/bench_optimiser_cases"
vantrel="$build/bin/vantrel"
[ -x "$cases_program" ] || fail "$cases_program is missing; build the bench targets first"
[ -x "$vantrel" ] || fail "$vantrel is missing; build the programs first"
engine_bin=$(sed -n 's/^ORLEX_ENGINE_BIN_DIR:PATH=//p' "$build/CMakeCache.txt")
[ -x "$engine_bin/ilinkvant" ] || fail "no ilinkvant in $engine_bin; build the engine first"
# engine/build.sh keeps ilinkvant's objects without its optimiser here.
engine_objects="$(dirname "$engine_bin")/work/vantrel/vantrel-src/ilinkvant-without-optimiser.a"
[ -f "$engine_objects" ] || fail "$engine_objects is missing; rebuild the engine"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
# The thorough references of the published sets, which take hours, are
# read from their file; a reference file given takes precedence.
published_reference="$root/bench/optimiser_published_reference.txt"
if [ -n "$reference" ]; then
    cat "$published_reference" "$reference" >"$work/reference.txt"
else
    cp "$published_reference" "$work/reference.txt"
fi
reference="$work/reference.txt"
[ -z "$thorough_only" ] || reference=
bench_start=$(now)

link_driver() {
    g++ -O2 -std=c++17 -I"$root/engine_modules" -I"$root/core" -c "$1" -o "$2.o"
    g++ -O2 "$2.o" -Wl,--whole-archive "$engine_objects" -Wl,--no-whole-archive -o "$2" \
        -lnlopt -lm
}
git -C "$root" show ca3304f:engine_modules/optimiser_driver.cpp >"$work/today_driver.cpp" ||
    fail "the repository does not hold commit ca3304f"
link_driver "$root/bench/mesh_search_driver.cpp" "$work/ilinkvant-mesh"
link_driver "$work/today_driver.cpp" "$work/ilinkvant-today"
git -C "$root" show af83bec:engine_modules/optimiser_driver.cpp >"$work/before_driver.cpp" ||
    fail "the repository does not hold commit af83bec"
link_driver "$work/before_driver.cpp" "$work/ilinkvant-before"
link_driver "$root/bench/thorough_search_driver.cpp" "$work/ilinkvant-thorough"

# The ilinkvant that keeps a run's inputs in cases/LABEL_Hn (n from its
# switches: -b linkage, -c LD), runs the real one and keeps its -2 ln L,
# evaluations and seconds there too as those of the shipped optimiser.
mkdir "$work/keeping" "$work/cases"
cat >"$work/keeping/ilinkvant" <<EOF
#!/bin/sh
n=0
for switch in "\$@"; do
    case \$switch in -b) n=\$((n + 1)) ;; -c) n=\$((n + 2)) ;; esac
done
dest=$work/cases/\${BENCH_CAPTURE_LABEL}_H\$n
mkdir "\$dest" || exit 1
for file in *.dat; do
    case \$file in final.dat | outfile.dat | stream.dat) ;; *) cp "\$file" "\$dest"/ ;; esac
done
printf '%s\n' "\$*" >"\$dest/switches"
start=\$(date +%s.%N)
"$engine_bin/ilinkvant" "\$@" || exit
end=\$(date +%s.%N)
awk -v start="\$start" -v end="\$end" '
    /^-2 LN\\(LIKE\\) =/ { value = \$4 }
    /^NUMBER OF FUNCTION EVALUATIONS =/ { evaluations = \$6 }
    END { printf "%s %s %.3f\n", value, evaluations, end - start }' final.dat >"\$dest/after.txt"
EOF
chmod +x "$work/keeping/ilinkvant"

"$cases_program" "$work/inputs" || fail "bench_optimiser_cases failed"
# The bundled examples: every marker under every model, the families with
# and without the cases and controls.
cp -R "$root/examples" "$work/inputs/sets/example"
example="--post --pedigreefile families.ped --mapfile markers.map"
cc="--casemap markers.map --casegt cases.gt --controlmap markers.map --controlgt controls.gt"
xlinked="--post --xlinked --pedigreefile xlinked.ped --mapfile xmarkers.map"
for marker in D1S101 D1S102 D1S103; do
    echo "example_dom_%m example $marker $example --dom"
    echo "example_rec_%m example $marker $example --rec"
    echo "example_model_%m example $marker $example --modelfile dominant.model --model"
    echo "example-cc_dom_%m example $marker $example $cc --dom"
    echo "example-cc_rec_%m example $marker $example $cc --rec"
    echo "example-cc_model_%m example $marker $example $cc --modelfile dominant.model --model"
done >>"$work/inputs/runs.txt"
for marker in DXS101 DXS102; do
    echo "xlinked_dom_%m example $marker $xlinked --dom"
    echo "xlinked_rec_%m example $marker $xlinked --rec"
    echo "xlinked_model_%m example $marker $xlinked --modelfile xlinked.model --model"
done >>"$work/inputs/runs.txt"
# A published X-linked pedigree whose likelihood is flat in theta, with a
# maximum on the unlinked bound and a slightly better one at 0.307.
published="$work/inputs/sets/published-xlinked"
mkdir "$published"
cat >"$published/pedpre.dat" <<'EOF'
EX6 GFATHER1 0 0 1 1 2 2
EX6 GMOTHER1 0 0 2 1 2 3
EX6 SON1 GFATHER1 GMOTHER1 1 2 2 2
EX6 DAU1 GFATHER1 GMOTHER1 2 1 2 2
EX6 HSB1 0 0 1 1 1 1
EX6 SON2 GFATHER1 GMOTHER1 1 1 3 3
EX6 DAU2 GFATHER1 GMOTHER1 2 1 2 2
EX6 SON3 GFATHER1 GMOTHER1 1 2 2 2
EX6 DAU3 GFATHER1 GMOTHER1 2 1 2 3
EX6 HSB2 0 0 1 1 4 4
EX6 GMOTHER2 0 0 2 1 1 2
EX6 GFATHER2 0 0 1 1 4 4
EX6 SON4 GFATHER2 GMOTHER2 1 1 2 2
EX6 GSON1 HSB1 DAU1 1 2 2 2
EX6 GSON2 HSB1 DAU1 1 1 2 2
EX6 GSON3 HSB2 DAU2 1 2 2 2
EX6 GSON4 HSB2 DAU2 1 1 2 2
EX6 GSON5 SON4 DAU3 1 2 2 2
EOF
printf 'CHROMOSOME haldane MARKER\nX 72.3 locus2\n' >"$published/x.map"
printf '1 0.01 1\n0 0 1\n0 1\n' >"$published/xr.model"
echo "published-xlinked_model_%m published-xlinked locus2 --xlinked --pedigreefile pedpre.dat \
--mapfile x.map --modelfile xr.model --model" >>"$work/inputs/runs.txt"
# The published pedigree sets kept aside for checks (bench/published_sets.sh),
# where their folder is there.
published_data=${PUBLISHED_DATA:-}
for candidate in "$root/../shared/realdata/published" "$root/../../shared/realdata/published"; do
    [ -n "$published_data" ] || [ ! -d "$candidate" ] || published_data=$candidate
done
if [ -n "$published_data" ]; then
    sh "$root/bench/published_sets.sh" "$published_data" "$work/inputs" >>"$work/inputs/runs.txt" ||
        fail "the published sets in $published_data could not be written"
else
    echo "optimiser_bench.sh: no folder of published sets; they are left out" >&2
fi
# Only the vantrel runs that make a run asked for.
while read -r label folder marker arguments; do
    name=$(echo "$label" | sed "s/%m/$marker/g")
    printf '%s_H0\n%s_H1\n%s_H2\n%s_H3\n' "$name" "$name" "$name" "$name" |
        grep -q -- "$pattern" || continue
    echo "$label $work/inputs/sets/$folder $marker $arguments"
done <"$work/inputs/runs.txt" >"$work/capture.txt"

export BENCH_WORK="$work" BENCH_ENGINE_BIN="$engine_bin" BENCH_VANTREL="$vantrel"
echo "optimiser_bench.sh: $(wc -l <"$work/capture.txt") vantrel runs make the cases" >&2
[ ! -s "$work/capture.txt" ] ||
    xargs -P "$jobs" -L 1 "$self" --capture <"$work/capture.txt" || fail "a vantrel run failed"
# The 45-allele set runs only its LD hypotheses: those are where the
# likelihood has several optima, and the thorough search of each of its
# runs takes a quarter of an hour.
rm -rf "$work/cases/45-allele_H0" "$work/cases/45-allele_H1"
# The phase-known family, straight from its engine inputs.
cp -R "$work/inputs/engine/." "$work/cases/"
for dir in "$work/cases"/*; do
    if [ -f "$dir/unknown-switches" ]; then
        # shellcheck disable=SC2046
        (cd "$dir" && "$engine_bin/unknownvant" $(cat unknown-switches) </dev/null >/dev/null 2>&1) ||
            fail "unknownvant failed in $dir"
    fi
done
capture_end=$(now)

# The optimisers of the runs asked for, one unit each, the costliest first
# (by the size of the datafile, which grows with the alleles) so that the
# longest do not start last. The shipped optimiser ran while vantrel ran,
# except in the cases that did not come from vantrel.
: >"$work/selected.txt"
for dir in "$work/cases"/*; do
    name=$(basename "$dir")
    echo "$name" | grep -q -- "$pattern" || continue
    echo "$dir" >>"$work/selected.txt"
    size=$(wc -c <"$dir/datafile.dat")
    if [ -z "$reference" ] || ! grep -q "^$name " "$reference"; then
        echo "$((size * 20)) thorough $dir"
    fi
    echo "$((size * 5)) mesh $dir"
    echo "$size today $dir"
    echo "$size before $dir"
    [ -f "$dir/after.txt" ] || echo "$size after $dir"
done | sort -k1,1nr | cut -d' ' -f2- >"$work/units.txt"
[ -s "$work/units.txt" ] || fail "no run matches $pattern"
if [ -n "$thorough_only" ]; then
    grep '^thorough ' "$work/units.txt" >"$work/thorough-units.txt"
    echo "optimiser_bench.sh: $(wc -l <"$work/thorough-units.txt") thorough searches" >&2
    xargs -P "$jobs" -L 1 "$self" --unit <"$work/thorough-units.txt" || fail "a run failed"
    while read -r dir; do
        echo "$(basename "$dir") $(cat "$dir/thorough.txt")"
    done <"$work/selected.txt" | sort >"$thorough_only"
    exit 0
fi
echo "optimiser_bench.sh: $(wc -l <"$work/units.txt") optimiser runs on $(wc -l <"$work/selected.txt") cases" >&2
xargs -P "$jobs" -L 1 "$self" --unit <"$work/units.txt" || fail "a run failed"
while read -r dir; do
    thorough="- - - -"
    [ ! -f "$dir/thorough.txt" ] || thorough=$(cat "$dir/thorough.txt")
    printf '%s %s %s %s %s %s\n' "$(basename "$dir")" "$(cat "$dir/mesh.txt")" \
        "$(cat "$dir/after.txt")" "$(cat "$dir/today.txt")" "$thorough" "$(cat "$dir/before.txt")"
done <"$work/selected.txt" | sort >"$work/results.txt"
bench_end=$(now)

# Fields: name, then -2lnL, evaluations, seconds of mesh ($2-4), after
# ($5-7), today ($8-10) and thorough ($11-13), whether the thorough search
# spent its budget ($14), before ($15-17). The reference file's lines come
# first.
awk -v save="$save_reference" -v known_file="$root/bench/optimiser_known_values.txt" \
    -v published_file="$published_reference" -v capture="$(awk -v a="$bench_start" -v b="$capture_end" 'BEGIN { printf "%.0f", b - a }')" \
    -v total="$(awk -v a="$bench_start" -v b="$bench_end" 'BEGIN { printf "%.0f", b - a }')" '
    stored_file && FNR == NR { stored[$1] = $2; stored_by[$1] = $3; next }
    BEGIN {
        stored_file = ARGC > 2
        # The best value known of each run, and the references of the published sets.
        while ((getline line < known_file) > 0) {
            if (line ~ /^#/) continue
            split(line, field, " ")
            known[field[1]] = field[3]
        }
        while ((getline line < published_file) > 0) {
            if (line ~ /^#/) continue
            split(line, field, " ")
            known[field[1]] = field[2]
        }
        printf "%-28s %14s %14s %14s %-9s %8s %8s %9s\n", "run", "-2lnL today", "-2lnL after",
            "reference", "found by", "ev today", "ev after", "ev mesh"
        ok = 1
    }
    {
        name = $1
        if ($11 != "-") { best = $11; by = "thorough"; if ($14 == 1) by = "thorough*" }
        else { best = stored[name]; by = stored_by[name] }
        # Another optimiser takes the reference only where it is better by
        # more than the printed digits.
        if ($2 < best - 1e-6) { best = $2; by = "mesh" }
        if ($5 < best - 1e-6) { best = $5; by = "after" }
        if ($8 < best - 1e-6) { best = $8; by = "today" }
        printf "%-28s %14.6f %14.6f %14.6f %-9s %8d %8d %9d\n", name, $8, $5, best, by, $9, $6, $3
        if ($5 - best > 1e-3) {
            printf "  FAIL: after is %.6f above the reference\n", $5 - best
            ok = 0
        }
        if (save != "") printf "%s %.9f %s\n", name, best, by > save
        mesh += $3; after += $6; today += $9; before += $16
        seconds_before += $17
        seconds_mesh += $4; seconds_after += $7; seconds_today += $10
        if ($11 != "-") seconds_thorough += $13
        if (match(name, /_H[0-3]$/)) {
            marker = substr(name, 1, RSTART - 1)
            hypothesis = substr(name, RSTART + 2, 1)
            value[marker, hypothesis] = $5
            markers[marker] = 1
            if (name in known) {
                evaluations[marker, hypothesis] = $6
                marker_after[marker] += $6; marker_before[marker] += $16
                marker_mesh[marker] += $3
                above_known = $5 - known[name]
                if (!(marker in worst) || above_known > worst[marker]) worst[marker] = above_known
            }
        }
    }
    END {
        printf "%-28s %14s %14s %14s %-9s %8d %8d %9d\n", "total", "", "", "", "", today, after,
            mesh
        # The nesting of the values of the shipped optimiser, marker by marker.
        n = split("1 0 2 0 3 1 3 2", pairs, " ")
        for (marker in markers)
            for (k = 1; k < n; k += 2) {
                outer = pairs[k]; inner = pairs[k + 1]
                if (!((marker, outer) in value) || !((marker, inner) in value)) continue
                above = value[marker, outer] - value[marker, inner]
                if (above > 1e-4) {
                    printf "FAIL: %s: after, H%s is %.6f above H%s nested in it\n", marker, outer,
                        above, inner
                    ok = 0
                }
            }
        ratio = after > 0 ? mesh / after : 0
        printf "evaluations: %.1f times fewer than the mesh search\n", ratio
        if (ratio < 10) { print "FAIL: fewer than 10 times fewer evaluations in total"; ok = 0 }
        print ""
        printf "%-26s %7s %7s %7s %7s %8s %8s %8s %6s %6s %11s\n", "marker (as vantrel runs it)",
            "ev H0", "ev H1", "ev H2", "ev H3", "before", "after", "mesh", "b/a", "m/a",
            "above known"
        # In name order (an insertion sort: the awk may lack asorti).
        count = 0
        for (marker in marker_after) {
            # Only the markers vantrel ran (the phase-known family is a run
            # of the engine alone).
            if (!((marker, 3) in evaluations)) continue
            for (k = ++count; k > 1 && sorted[k - 1] > marker; --k) sorted[k] = sorted[k - 1]
            sorted[k] = marker
        }
        for (k = 1; k <= count; ++k) {
            marker = sorted[k]
            printf "%-26s", marker
            for (h = 0; h <= 3; ++h)
                if ((marker, h) in evaluations) printf " %7d", evaluations[marker, h]
                else printf " %7s", "-"
            marker_ratio = marker_mesh[marker] / marker_after[marker]
            printf " %8d %8d %8d %6.1f %6.1f %11.6f\n", marker_before[marker], marker_after[marker],
                marker_mesh[marker], marker_before[marker] / marker_after[marker], marker_ratio,
                worst[marker]
            # The data set: the label up to its first "_".
            set = marker
            sub(/_.*/, "", set)
            set_after[set] += marker_after[marker]; set_mesh[set] += marker_mesh[marker]
            if (worst[marker] > 1e-4) {
                printf "FAIL: %s: a hypothesis ends %.6f above its known value\n", marker,
                    worst[marker]
                ok = 0
            }
            all_after += marker_after[marker]; all_before += marker_before[marker]
            all_mesh += marker_mesh[marker]
        }
        print ""
        printf "%-26s %9s %9s %6s\n", "data set", "after", "mesh", "m/a"
        for (set in set_after) {
            set_ratio = set_mesh[set] / set_after[set]
            printf "%-26s %9d %9d %6.1f\n", set, set_after[set], set_mesh[set], set_ratio
            if (set_ratio < 10) {
                printf "FAIL: %s: fewer than 10 times fewer evaluations than the mesh search\n", set
                ok = 0
            }
        }
        if (all_after > 0) {
            printf "%-26s %31s %8d %8d %8d %6.1f %6.1f\n", "all markers", "", all_before,
                all_after, all_mesh, all_before / all_after, all_mesh / all_after
            if (all_mesh / all_after < 20) {
                print "FAIL: fewer than 20 times fewer evaluations than the mesh search over all markers"
                ok = 0
            }
        }
        print ""
        printf "seconds of engine runs: today %.1f, before %.1f, after %.1f, mesh %.1f, thorough %.1f\n",
            seconds_today, seconds_before, seconds_after, seconds_mesh, seconds_thorough
        printf "seconds: %d capturing the vantrel runs, %d in all\n", capture, total
        print "(thorough*: the thorough search spent its evaluation budget)"
        print ok ? "all checks pass" : "some checks FAIL"
        exit ok ? 0 : 1
    }' ${reference:+"$reference"} "$work/results.txt"
