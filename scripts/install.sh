#!/usr/bin/env bash
# Sets up the machine, builds the programs and installs orlex, vantrel,
# makepedvant, the engine programs and the engine's limits files
# (orlex.limits, vantrel.limits), and nothing else, into PREFIX/bin, the
# programs stripped of their symbols.
#   bash scripts/install.sh [--prefix PREFIX] [--build BUILD]
# PREFIX is /usr/local unless given. With --build, the programs of that
# existing build folder are installed as they stand: nothing is set up or built.
#
# A run puts a whole new set in place or leaves the earlier install as it
# was. The set is installed into a hidden folder inside PREFIX/bin first and
# then renamed over the installed files one by one (which also replaces a
# program that is running at the time), the earlier files kept aside as hard
# links in that folder meanwhile. A run that fails or is interrupted
# (SIGINT, SIGTERM, SIGHUP) amid the renames puts the earlier files back; a
# run killed outright leaves its folder, and the next run puts the earlier
# files back from it before it installs anything.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# What a whole build installs.
programs=(orlex vantrel makepedvant unknownorlex mlinkorlex linkmaporlex mlinkorlexslow
          linkmaporlexslow unknownvant ilinkvant)
limits_files=(orlex.limits vantrel.limits)

fail() {
    echo "Error: $*" >&2
    exit 1
}

# The reason a command gave on its last line of error output, without the
# command's own name and file name before it.
reason() {
    local message="${1##*$'\n'}"
    echo "${message##*: }"
}

# "a", "a and b", "a, b and c".
listed() {
    local text="$1"
    shift
    while (($# > 1)); do
        text+=", $1"
        shift
    done
    (($#)) && text+=" and $1"
    echo "$text"
}

prefix=/usr/local
build=
build_given=false
while (($#)); do
    case "$1" in
        --prefix)
            (($# >= 2)) || fail "--prefix needs a folder"
            prefix="$2"
            shift 2
            ;;
        --build)
            (($# >= 2)) || fail "--build needs a folder"
            build="$2"
            build_given=true
            shift 2
            ;;
        --prefix=*)
            prefix="${1#--prefix=}"
            shift
            ;;
        --build=*)
            build="${1#--build=}"
            build_given=true
            shift
            ;;
        *)
            fail "unknown argument $1 (usage: install.sh [--prefix PREFIX] [--build BUILD])"
            ;;
    esac
done
[[ -n "$prefix" ]] || fail "the folder given with --prefix is empty"
# An unset shell variable must not start a set-up and build instead.
[[ -n "$build" || "$build_given" == false ]] || fail "the folder given with --build is empty"
if [[ -n "$build" && ! -f "$build/cmake_install.cmake" ]]; then
    fail "$build (--build) is not a build folder: it has no cmake_install.cmake"
fi

# The install folder is checked before the build, which can take minutes.
bin="$prefix/bin"
output="$(mkdir -p -- "$bin" 2>&1)" || fail "cannot create the folder $bin: $(reason "$output")"
[[ -w "$bin" ]] || fail "cannot write into the folder $bin: permission denied"
bin="$(cd -- "$bin" && pwd)"
output="$(mktemp -d -- "$bin/.orlex-install.XXXXXX" 2>&1)" ||
    fail "cannot write into the folder $bin: $(reason "$output")"
rmdir -- "$output"

# The folder of this run's install: the new set in bin/, the earlier files
# kept aside in earlier/, the list of the files ("kept NAME" for one there
# before, "new NAME" for one that was not) and, while the renames may have
# begun, the mark "renaming".
stage=

# Puts back the earlier files of the install whose folder is given, where
# its renames had begun and not ended, and removes the folder. A run ended
# amid this is taken up again by the next run: a kept file already put back
# is not in earlier/ any more.
put_back() {
    local folder="$1" state file
    if [[ -f "$folder/renaming" ]]; then
        while read -r state file; do
            if [[ "$state" == new ]]; then
                rm -f -- "$bin/$file" || true
            elif [[ -e "$folder/earlier/$file" || -L "$folder/earlier/$file" ]] &&
                ! [[ "$folder/earlier/$file" -ef "$bin/$file" ]]; then
                # Not yet replaced where it is still the file kept aside.
                mv -f -T -- "$folder/earlier/$file" "$bin/$file" 2>/dev/null || true
            fi
        done <"$folder/files"
    fi
    rm -rf -- "$folder" || true
}

at_exit() {
    trap '' INT TERM HUP
    if [[ -n "$stage" ]]; then
        put_back "$stage"
    fi
}

interrupted() {
    trap '' INT TERM HUP
    trap - EXIT
    if [[ -n "$stage" ]]; then
        put_back "$stage"
    fi
    echo "Error: the install into $bin was interrupted ($1); the earlier install there, if any, is left as it was" >&2
    exit "$2"
}

trap at_exit EXIT
trap 'interrupted SIGINT 130' INT
trap 'interrupted SIGTERM 143' TERM
trap 'interrupted SIGHUP 129' HUP

if [[ -z "$build" ]]; then
    "$root/scripts/setup.sh" programs
    build="$root/build/main"
fi

# One install at a time: the next one would take this one's folder for a
# killed install's. The lock goes with the processes that hold it, a killed
# one's too; a program it started may outlive it for a moment, hence the wait.
exec {lock}<"$bin"
flock -w 60 "$lock" ||
    fail "another install into $bin has held it for a minute: run this one once that one has ended"
for folder in "$bin"/.orlex-install.*; do
    if [[ -d "$folder" && ! -L "$folder" ]]; then
        [[ -f "$folder/renaming" ]] &&
            echo "An install into $bin was ended amid its renames: its earlier files are put back first."
        put_back "$folder"
    fi
done

output="$(mktemp -d -- "$bin/.orlex-install.XXXXXX" 2>&1)" ||
    fail "cannot write into the folder $bin: $(reason "$output")"
stage="$output"
if ! output="$(cmake --install "$build" --prefix "$stage" 2>&1)"; then
    echo "$output" >&2
    fail "installing into $bin failed; the earlier install there, if any, is left as it was"
fi
missing=()
for file in "${programs[@]}" "${limits_files[@]}"; do
    [[ -f "$stage/bin/$file" ]] || missing+=("$file")
done
if ((${#missing[@]})); then
    fail "$build (--build) is not a whole build: it has no $(listed "${missing[@]}") (give the" \
        "build's top folder, such as build/main); nothing was installed"
fi
staged=()
for program in "${programs[@]}"; do
    staged+=("$stage/bin/$program")
done
output="$(strip -- "${staged[@]}" 2>&1)" ||
    fail "cannot strip the programs of their symbols: $(reason "$output"); nothing was installed"
files=()
for path in "$stage/bin"/*; do
    files+=("${path##*/}")
done
# A folder in the way would stop the renames half-way, so none is done then.
for file in "${files[@]}"; do
    if [[ -d "$bin/$file" && ! -L "$bin/$file" ]]; then
        fail "$bin/$file is a folder, where the install puts the file $file; nothing was installed"
    fi
done

mkdir -- "$stage/earlier"
for file in "${files[@]}"; do
    if [[ -e "$bin/$file" || -L "$bin/$file" ]]; then
        ln -P -- "$bin/$file" "$stage/earlier/$file" 2>"$stage/error" ||
            fail "cannot keep the earlier $file aside in $bin: $(reason "$(<"$stage/error")"); nothing was installed"
        echo "kept $file"
    else
        echo "new $file"
    fi
done >"$stage/files"
: >"$stage/renaming"
# The renames' error output goes to a file, not through a command
# substitution: an interrupt that lands while bash reads a substitution can
# leave the interrupt's trap misparsed ("unexpected EOF").
for file in "${files[@]}"; do
    mv -f -T -- "$stage/bin/$file" "$bin/$file" 2>"$stage/error" ||
        fail "cannot put $file into $bin: $(reason "$(<"$stage/error")"); the earlier install there, if any, is left as it was"
done
# Whole now: a signal from here on no longer stops the run.
trap '' INT TERM HUP
rm -f -- "$stage/renaming"
stage_done="$stage"
stage=
rm -rf -- "$stage_done"
echo "Installed into $bin: ${files[*]}"
echo "With $bin on PATH, orlex and vantrel run from any folder."
