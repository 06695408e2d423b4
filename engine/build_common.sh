# Shell functions shared by build.sh and build_vantrel.sh; each script sources
# this file after defining its own log and die.

sha256_of() { sha256sum "$1" | cut -d' ' -f1; }

# One sed edit that must change the file, so a drifted source never builds
# silently unpatched.
edit() {
    local file="$1" script="$2" before
    before="$(sha256_of "$file")"
    sed -i -e "$script" "$file"
    [[ "$(sha256_of "$file")" != "$before" ]] || die "edit did not apply to $file: $script"
}

# unknown.h sets its limits without guards; guard those the builds set.
guard_unknown_limits() {
    local dir="$1" limit
    for limit in maxind MAXPED maxall maxliab; do
        edit "$dir/unknown.h" "s/^#define $limit\\([[:space:]].*\\)\$/#ifndef $limit\\n#define $limit\\1\\n#endif/"
    done
}

# Writes the -Dname=value limits of the compiler flags as name=value lines,
# and any further name=value limits given after them, renamed into place: the
# one record of what the engine programs can take, which the package's build
# turns into its limits header.
write_limits() {
    local file="$1" flags="$2" flag
    shift 2
    {
        echo "# Limits the engine programs beside this file were compiled with."
        for flag in $flags; do
            [[ "$flag" =~ ^-D([A-Za-z_]+)=([0-9]+)$ ]] && echo "${BASH_REMATCH[1]}=${BASH_REMATCH[2]}"
        done
        printf '%s\n' "$@"
    } >"$file.new"
    mv -f "$file.new" "$file"
}

# unknown hands each pedigree on to its next step in a file whose person
# numbers have four-character fields: from person 1000 of a pedigree on they
# run into the field before, and the program crashes or reads other persons.
# No flag sets that; it is a limit of every build that runs unknown.
readonly unknown_pedigree_persons=maxindped=999

# The error routine waited for Enter after every input error and every
# incompatibility: a run with an open stdin hung, one with stdout discarded
# waited invisibly. It now returns at once. An empty or missing input file
# asked "Press <Enter> to continue or <Ctrl-C> to abort" and carried on with
# nothing (loopbrk then used a null file). Without anyone to ask, stop with an
# input-error status.
drop_enter_waits() {
    local dir="$1" file
    edit "$dir/unknown.c" '/^static void respond()/,/^}/{/Press <Enter>/d;/scanf/d;/getchar/d}'
    for file in "$dir/unknown.c" "$dir/loopbrk.c"; do
        edit "$file" 's/ Press <Enter> to continue or <Ctrl-C> to abort//'
        edit "$file" 's/^\([[:space:]]*\)scanf("%\*\[^\\n\]");$/\1exit(EXIT_FAILURE);/'
        edit "$file" '/^[[:space:]]*getchar();$/d'
        ! grep -q 'getchar\|Press <Enter>' "$file" || die "a wait for Enter is left in $file"
    done
}

# Renamed into place, so a program that is being started meanwhile is either
# the old build or the new one, never a half-copied file.
install_program() {
    local built="$1" dir="$2" name="$3"
    install -m 755 "$built" "$dir/.$name.new"
    mv -f "$dir/.$name.new" "$dir/$name"
}

# Walks over every person of the run where one pedigree is meant: a count
# of the substitutions that must be made between two lines, so a drifted
# source never builds with some of them left.
edit_walks_between() {
    local file="$1" first="$2" last="$3" from="$4" to="$5" expected="$6" made
    made="$(sed -n "/$first/,/$last/p" "$file" | grep -c -F "$from" || true)"
    [[ "$made" == "$expected" ]] ||
        die "$file has $made walks '$from' between /$first/ and /$last/, expected $expected"
    edit "$file" "/$first/,/$last/s/$from/$to/"
}

# Two routines run once per pedigree walked every person of the run each
# time, so a run's cost grew with pedigrees x persons (at 15,000 persons
# they took most of an mlink marker): the likelihood routine, which reset
# every person's flags and working arrays, and the reader of each
# pedigree's block of the loop file, which released the genotype lists of
# the persons that the previous block had marked. A pedigree's persons are
# numbered contiguously by the pedigree reader, and no routine of one
# pedigree's likelihood reaches a person of another, so the walks cover the
# pedigree's own persons: the reader keeps each pedigree's first and last
# number, the loop-file reader the lowest and highest person it marked
# (only it marks them). The working-set estimate at start-up walked the same
# way and now does too. Every program built from this source (unknown
# aside) takes these edits.
walk_pedigrees_alone() {
    local dir="$1" every='for (i = 1; i <= totperson; i++)'
    edit "$dir/cominputcode.c" 's/^static void free_unknown_poss() {$/static int unknownfirst = 1, unknownlast = 0;\n\n&/'
    edit_walks_between "$dir/cominputcode.c" '^static void free_unknown_poss() {$' '^} \/\* free_unknown_poss \*\/$' \
        'for (curr_person = 1; curr_person <= totperson; curr_person++)' \
        'for (curr_person = unknownfirst; curr_person <= unknownlast; curr_person++)' 1
    edit "$dir/cominputcode.c" '/^static void free_unknown_poss() {$/,/^} \/\* free_unknown_poss \*\/$/s/^    unknown_poss = NULL;$/&\n    unknownfirst = 1;\n    unknownlast = 0;/'
    edit "$dir/cominputcode.c" 's/^    person\[ind\]->unknown = true;$/&\n    if (unknownlast < unknownfirst)\n      unknownfirst = unknownlast = ind;\n    else if (ind < unknownfirst)\n      unknownfirst = ind;\n    else if (ind > unknownlast)\n      unknownlast = ind;/'
    edit "$dir/commondefs.h" 's/^ int nuped, totperson;$/&\n int pedfirstperson[maxped], pedlastperson[maxped];/'
    edit "$dir/cominputcode.c" 's/^  V\.endped\[nuped - 1\] = totperson;$/&\n  for (i = 0; i < nuped; i++) {\n    pedfirstperson[i] = V.startped[i];\n    pedlastperson[i] = V.endped[i];\n  }/'
    edit_walks_between "$dir/comlike.c" '^Void likelihood(thisped_, proband_)$' '^}  \/\*likelihood\*\/$' \
        "$every" 'for (i = pedfirstperson[V.thisped - 1]; i <= pedlastperson[V.thisped - 1]; i++)' 5
    edit_walks_between "$dir/comlike.c" '^int maxw_estimation()$' '^    mem_collapsedown(proband\[ped - 1\]);$' \
        'for(id = 1; id <= totperson; id++)' 'for(id = pedfirstperson[ped - 1]; id <= pedlastperson[ped - 1]; id++)' 3
}

# The likelihood routines stored each child of a couple into arrays of
# maxchild entries and only then compared the count with maxchild, so a
# larger sibship wrote past them (at 60 children mlink hung). The count is
# now checked before each store, with the engine's own message.
check_sibship_before_storing() {
    local file="$1/comlike.c" store='childarray\[nchild - 1\] = \(LINK->\)\?child;' found
    found="$(grep -c "^[[:space:]]*$store" "$file" || true)"
    [[ "$found" == 2 ]] || die "$file has $found stores of a child, expected 2"
    edit "$file" "s/^\\([[:space:]]*\\)\\($store.*\\)\$/\\1if (nchild > maxchild) {\\n\\1  fprintf(stderr, \"\\\\nA nuclear family has more children than maxchild\");\\n\\1  fprintf(stderr, \"\\\\nThe program will exit politely to allow you to\");\\n\\1  fprintf(stderr, \"\\\\nincrease maxchild in the file commondefs.h\\\\n\");\\n\\1  exit(EXIT_FAILURE);\\n\\1}\\n\\1\\2/"
}

# One sed edit of the lines matching pattern between the lines first and
# last, which must match exactly one line there.
edit_once_between() {
    local file="$1" first="$2" last="$3" pattern="$4" script="$5" found
    found="$(sed -n "/$first/,/$last/p" "$file" | grep -c "$pattern" || true)"
    [[ "$found" == 1 ]] || die "$file has $found lines /$pattern/ between /$first/ and /$last/, expected 1"
    edit "$file" "/$first/,/$last/{/$pattern/$script}"
}

# A pedigree with a broken loop has its likelihood summed over the genotypes
# of its loop breakers, one pass through the pedigree each. Every pass
# carries the same number of scalings by segscale (the breakers' held
# arrays, scaled once before the passes, and the pass's own), so the sum
# carries them once; the engine took them off once per pass (with LOOPSPEED
# once per breaker vector that passed its filter), so a looped pedigree's
# ln L came out low by a whole multiple of ln segscale, and by a different
# multiple in each build variant and with each loop-breaker typing. LODs
# within a run were right, since the count was kept per pedigree from the
# first evaluation; every absolute ln L and every difference between runs was
# not. Now one pass's count is taken off, measured at every evaluation. The
# engine means every pass to be scaled alike, and on every data set tried
# each was; a pass scaled otherwise would be brought to the first pass's
# scale before it is added, so the sum stays exact even then. A loop-free
# pedigree has one pass and keeps its count.
scale_loop_passes_once() {
    local file="$1/comlike.c" first='^Void likelihood(thisped_, proband_)$' last='^}  \/\*likelihood\*\/$'
    edit_once_between "$file" "$first" "$last" '^  int lastgen; .*$' \
        's/$/\n  int loopscale; \/*scalings in the held loop-breaker arrays, part of every pass*\/\n  int passstart, passscale, firstpassscale;/'
    edit_once_between "$file" "$first" "$last" '^  V\.nuscale = 0;$' 's/$/\n  firstpassscale = -1;/'
    edit_once_between "$file" "$first" "$last" '^  V\.loopgen\[0\] = 0;$' 's/^/  loopscale = V.nuscale;\n/'
    edit_once_between "$file" "$first" "$last" '^      collapseup(V\.proband, &V);$' 's/^/      passstart = V.nuscale;\n/'
    edit_once_between "$file" "$first" "$last" '^      tmplike += like;$' \
        's/^/      passscale = loopscale + V.nuscale - passstart;\n      if (firstpassscale < 0)\n        firstpassscale = passscale;\n      else if (passscale != firstpassscale)\n        like *= pow(segscale, (double) (firstpassscale - passscale));\n/'
    edit_once_between "$file" "$first" "$last" '^  if (ped_nuscales\[V\.thisped - 1\] == 0)$' 's/(.*)$/(firstpassscale >= 0)/'
    edit_once_between "$file" "$first" "$last" '^    ped_nuscales\[V\.thisped - 1\] = nuscale_count \* per_iter_scale;$' 's/= .*;$/= firstpassscale;/'
    edit_once_between "$file" "$first" "$last" '^    ped_nuscales\[V\.thisped - 1\] = V\.nuscale;$' 's/= .*;$/= firstpassscale;/'
}

# unknown "typed" everyone of a pedigree that nobody in is typed at a
# numbered-allele locus as homozygous for allele 1 (when allele 1 has a
# frequency above 0), so the analysis programs multiplied each founder's
# likelihood by p1^2, p1 the frequency of allele 1: the pedigree's ln L came
# out low by twice its number of founders times -ln p1 at each such locus.
# LODs within a run were right, since the factor does not depend on theta;
# every absolute ln L and -2 ln L was not. Such a locus is now left untyped,
# so it contributes nothing and the trait part alone makes the likelihood.
# The allele renumbering of the orlex programs (unknown's and the analysis
# programs' own, which must agree) would then make it a locus of a single
# allele, on which the fast LINKMAP's loop-breaker passes lose exactness (a
# looped pedigree came out 8e-5 off in ln L); an untyped pedigree keeps
# allele 1 and gathers the others in a second allele instead, as a pedigree
# typed for allele 1 alone does.
leave_untyped_loci_untyped() {
    local dir="$1" pattern='if (WITH2->onefreq > 0\.0) {$' found file alleles
    found="$(grep -c "^[[:space:]]*$pattern" "$dir/unknown.c" || true)"
    [[ "$found" == 2 ]] || die "$dir/unknown.c has $found homozygous fillings of untyped loci, expected 2"
    edit "$dir/unknown.c" "s/^\\([[:space:]]*\\)$pattern/\\1if (0) { \\/* untyped at this locus: left untyped *\\//"
    for file in unknown.c iostuff.c; do
        [[ "$file" == unknown.c ]] && alleles=maxallele || alleles=nallele
        found="$(grep -c '^ *\/\*map old alleles to new alleles preserving present ones\*\/$' "$dir/$file" || true)"
        [[ "$found" == 1 ]] || die "$dir/$file has $found allele renumberings, expected 1"
        edit "$dir/$file" "s/^\\( *\\)\\/\\*map old alleles to new alleles preserving present ones\\*\\/\$/&\\n\\1for (old_all = 1; old_all <= templocus[locidx]->$alleles \\&\\& !ped_loc_all[pedidx][locidx][old_all].present; old_all++)\\n\\1  ;\\n\\1if (old_all > templocus[locidx]->$alleles) \\/*nobody typed: allele 1 and the rest*\\/\\n\\1  ped_loc_all[pedidx][locidx][1].present = 1;/"
    done
}

# The analysis programs stopped, with no message but a warning about low
# frequencies, when the first allele of any locus had frequency 0: an allele
# of a numbered-allele locus that nobody carries may have any frequency, 0
# included, and a later allele of frequency 0 was always taken. (orlex
# refuses a frequency of 0 for an allele that someone carries before the
# engine runs.) A trait locus keeps the stop.
accept_unused_first_allele() {
    local file="$1/cominputcode.c" found
    found="$(grep -c '^[[:space:]]*if (j == 0) {$' "$file" || true)"
    [[ "$found" == 1 ]] || die "$file has $found stops at a first frequency of 0, expected 1"
    edit "$file" 's/^\([[:space:]]*\)if (j == 0) {$/\1if (j == 0 \&\& (WITH->which != binary_ || WITH->format != allformat)) {/'
}
