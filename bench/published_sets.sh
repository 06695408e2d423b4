#!/bin/sh
# Writes the published pedigree sets that vantrel can run, as the optimiser
# bench and the thorough reference run them, into OUT_DIR/sets/pub-*, and
# prints one vantrel run line per marker and model (a label where "%m"
# stands for the marker, the set's folder under OUT_DIR/sets, the marker,
# vantrel's other arguments), as bench_optimiser_cases writes them.
#
# The families alone run --dom, --rec and --model with the set's own model.
# The chromosome-19 set (263 pedigrees, 40 to 230 ms an evaluation) runs
# its first 12 pedigrees (124 persons) as families, --dom and --rec; its
# "cc" form, --dom only, adds unrelated persons of its other pedigrees:
# every affected founder as a case, and the typed unaffected founders of
# pedigrees 13 to 40 as controls. Markers with fewer than two alleles in the families and those
# with Mendelian errors are left out, since vantrel refuses to test them.
#
# Usage: bench/published_sets.sh DATA_DIR OUT_DIR
# (DATA_DIR: the folder of the published sets, e.g. ../shared/realdata/published)
set -eu

data=$1 out=$2
mkdir -p "$out/sets"

# set name, folder, and the files to copy.
copy_set() {
    name=$1 folder=$2
    shift 2
    mkdir -p "$out/sets/$name"
    for file in "$@"; do cp "$data/$folder/$file" "$out/sets/$name/"; done
}

# The markers of a map in the package's layout.
markers_of() { awk 'NR > 1 { print $3 }' "$1"; }

# The markers of a map that carry two alleles or more in the pedigree file,
# whose marker columns follow the given number of others: vantrel refuses
# to test the others.
polymorphic() {
    map=$1 pedigrees=$2 leading=$3
    awk -v leading="$leading" '
        FNR == NR { if (FNR > 1) name[++markers] = $3; next }
        {
            for (m = 1; m <= markers; ++m)
                for (k = 0; k < 2; ++k) {
                    allele = $(leading + 2 * m - 1 + k)
                    if (allele != 0 && !((m, allele) in seen)) { seen[m, allele] = 1; ++count[m] }
                }
        }
        END { for (m = 1; m <= markers; ++m) if (count[m] >= 2) print name[m] }' "$map" "$pedigrees"
}

# label, set, map, pedigree file, its columns before the markers, vantrel's
# arguments before the model; one line per marker with two alleles or more
# and per model (--dom, --rec and, with a model file, --model).
runs_of() {
    label=$1 set=$2 map=$3 pedigrees=$4 leading=$5 arguments=$6 model=${7:-}
    for marker in $(polymorphic "$out/sets/$set/$map" "$out/sets/$set/$pedigrees" "$leading"); do
        echo "${label}_dom_%m $set $marker $arguments --dom"
        echo "${label}_rec_%m $set $marker $arguments --rec"
        [ -z "$model" ] || echo "${label}_model_%m $set $marker $arguments $model --model"
    done
}

for table in Table_6-1 Table_6-2 Exercise_6; do
    copy_set "pub-hohgl-$table" "hohgl/$table" pedpost_original.dat x.map xr.model
    runs_of "pub-hohgl-$table" "pub-hohgl-$table" x.map pedpost_original.dat 10 \
        "--post --xlinked --pedigreefile pedpost_original.dat --mapfile x.map" "--modelfile xr.model"
done
copy_set pub-hohgl-Exercise_3 hohgl/Exercise_3 pedpre.dat a.map ex3.model
runs_of pub-hohgl-Exercise_3 pub-hohgl-Exercise_3 a.map pedpre.dat 6 \
    "--pedigreefile pedpre.dat --mapfile a.map" "--modelfile ex3.model"

# The form without its half-typed person, which vantrel refuses.
copy_set pub-toyped paramlink_toyped toyped_missing.pre toy.map toy.dat
runs_of pub-toyped pub-toyped toy.map toyped_missing.pre 6 "--pedigreefile toyped_missing.pre --mapfile toy.map" \
    "--datafile toy.dat"
copy_set pub-twoloops paramlink_twoloops twoloops.pre twoloops.map twoloops.dat
runs_of pub-twoloops pub-twoloops twoloops.map twoloops.pre 6 \
    "--pedigreefile twoloops.pre --mapfile twoloops.map" "--datafile twoloops.dat"
copy_set pub-liability kelvin_liability kelvin_liab.post liab.map liab.model
runs_of pub-liability pub-liability liab.map kelvin_liab.post 11 \
    "--post --liabclass --pedigreefile kelvin_liab.post --mapfile liab.map" "--modelfile liab.model"
copy_set pub-dominant1 paramlink2_dominant1 dominant1.pre dominant1.map ad.model
runs_of pub-dominant1 pub-dominant1 dominant1.map dominant1.pre 6 \
    "--pedigreefile dominant1.pre --mapfile dominant1.map" "--modelfile ad.model"
copy_set pub-dominant paramlink_dominant dominant.pre dominant.map dominant.model
# Its five markers with Mendelian errors, which vantrel skips, are left out.
runs_of pub-dominant pub-dominant dominant.map dominant.pre 6 \
    "--skipmendelerrors --pedigreefile dominant.pre --mapfile dominant.map" \
    "--modelfile dominant.model" | grep -v -e " M224 " -e " M265 " -e " M338 " -e " M472 " -e " M497 "

chr19="$data/kelvin_chr19"
copy_set pub-chr19 kelvin_chr19 chr19.map
awk '$1 <= 12' "$chr19/kelvin_pedpost.dat" >"$out/sets/pub-chr19/families.ped"
# Its markers of at most 7 alleles in these pedigrees: a thorough reference
# of a hypothesis of the others (9 to 11 alleles) took 5 to 25 minutes.
few_alleles=" D19S591 D19S1034 D19S586 D19S714 D19S245 D19S589 D19S254 "
chr19_runs() {
    runs_of "$@" | while read -r label set marker arguments; do
        case $few_alleles in *" $marker "*) echo "$label $set $marker $arguments" ;; esac
    done
}
chr19_runs pub-chr19 pub-chr19 chr19.map families.ped 10 \
    "--post --pedigreefile families.ped --mapfile chr19.map"
cp -R "$out/sets/pub-chr19" "$out/sets/pub-chr19-cc"
# Unrelated persons: founders (no parents) typed at some marker, their
# genotypes after the ten columns before the first marker.
awk -v markers="$(markers_of "$chr19/chr19.map" | wc -l)" -v cases="$out/sets/pub-chr19-cc/cases.gt" \
    -v controls="$out/sets/pub-chr19-cc/controls.gt" '
    BEGIN { print markers > cases; print markers > controls }
    $1 > 12 && $3 == 0 && $4 == 0 {
        line = sprintf("p%s-%s %s", $1, $2, $8)
        typed = 0
        for (k = 11; k < 11 + 2 * markers; ++k) { line = line " " $k; typed += $k != 0 }
        if (!typed) next
        if ($10 == 2) print line > cases
        else if ($10 == 1 && $1 <= 40) print line > controls
    }' "$chr19/kelvin_pedpost.dat"
cc="--casemap chr19.map --casegt cases.gt --controlmap chr19.map --controlgt controls.gt"
chr19_runs pub-chr19-cc pub-chr19-cc chr19.map families.ped 10 \
    "--post --pedigreefile families.ped --mapfile chr19.map $cc" | grep "^pub-chr19-cc_dom_"
