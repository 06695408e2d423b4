# Shell functions shared by build.sh and build_vantrel.sh; each script sources
# this file after defining its own log and die.

sha256_of() { sha256sum "$1" | cut -d' ' -f1; }

# FASTLINK's source is edited in named steps, each one patch file,
# engine/patches/STEP.patch, whose head says why and which test holds it.
# The source is a pinned tarball, so a step applies exactly (no fuzz) or the
# build stops naming it; it is tried first, so a step that fails leaves the
# source as it was.
engine_patches="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/patches"
readonly engine_patches

apply_step() {
    local step="$1" dir="$2" file output
    file="$engine_patches/$step.patch"
    [[ -f "$file" ]] || die "the engine step $step has no patch ($file)"
    local args=(--forward --fuzz=0 --batch --no-backup-if-mismatch --reject-file=- -p1 -d "$dir" -i "$file")
    if ! output="$(patch --dry-run "${args[@]}" 2>&1)"; then
        echo "$output" >&2
        die "the engine step $step does not apply to $dir ($file)"
    fi
    patch --quiet "${args[@]}" || die "the engine step $step does not apply to $dir ($file)"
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

# Renamed into place, so a program that is being started meanwhile is either
# the old build or the new one, never a half-copied file.
install_program() {
    local built="$1" dir="$2" name="$3"
    install -m 755 "$built" "$dir/.$name.new"
    mv -f "$dir/.$name.new" "$dir/$name"
}
