#!/usr/bin/env bash
# Sets up the machine, builds the programs and installs orlex, vantrel,
# makepedvant, the engine programs and the engine's limits files
# (orlex.limits, vantrel.limits), and nothing else, into PREFIX/bin.
#   bash scripts/install.sh [--prefix PREFIX] [--build BUILD]
# PREFIX is /usr/local unless given. With --build, the programs of that
# existing build folder are installed as they stand: nothing is set up or built.
#
# A run puts a whole new set in place or leaves the earlier install as it
# was: the set is installed into a folder inside PREFIX/bin first and only
# then renamed over the installed files, which also replaces a program that
# is running at the time.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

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

prefix=/usr/local
build=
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
            shift 2
            ;;
        --prefix=*)
            prefix="${1#--prefix=}"
            shift
            ;;
        --build=*)
            build="${1#--build=}"
            shift
            ;;
        *)
            fail "unknown argument $1 (usage: install.sh [--prefix PREFIX] [--build BUILD])"
            ;;
    esac
done
[[ -n "$prefix" ]] || fail "the folder given with --prefix is empty"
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
stage="$output"
trap 'rm -rf -- "$stage"' EXIT

if [[ -z "$build" ]]; then
    "$root/scripts/setup.sh" programs
    build="$root/build/main"
fi

if ! output="$(cmake --install "$build" --prefix "$stage" 2>&1)"; then
    echo "$output" >&2
    fail "installing into $bin failed; the earlier install there, if any, is left as it was"
fi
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
for file in "${files[@]}"; do
    output="$(mv -f -T -- "$stage/bin/$file" "$bin/$file" 2>&1)" ||
        fail "cannot put $file into $bin: $(reason "$output")"
done
echo "Installed into $bin: ${files[*]}"
echo "With $bin on PATH, orlex and vantrel run from any folder."
