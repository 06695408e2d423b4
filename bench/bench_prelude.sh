# Shared start of the bench scripts (POSIX sh, sourced by sh and bash
# scripts alike): the build's programs, its engine folder and a scratch
# folder.

# require_built SCRIPT BUILD PROGRAM...: stops the bench unless every program
# is built in BUILD.
require_built() {
    _script=$1 _build=$2
    shift 2
    for _program in "$@"; do
        if [ ! -x "$_build/bin/$_program" ]; then
            echo "$_script: $_build/bin/$_program is missing; build it first" >&2
            exit 1
        fi
    done
}

# engine_folder BUILD: the engine programs' folder BUILD was configured with.
engine_folder() {
    sed -n 's/^ORLEX_ENGINE_BIN_DIR:PATH=//p' "$1/CMakeCache.txt"
}

# scratch_folder NAME: a new folder for a bench's runs, in memory where the
# machine has it (BENCH_TMPDIR overrides): the engine syncs its files to disk
# many times per marker, and on a disk that other jobs share those waits
# would drown everything else.
scratch_folder() {
    _scratch=${BENCH_TMPDIR:-/dev/shm}
    [ -d "$_scratch" ] && [ -w "$_scratch" ] || _scratch=${TMPDIR:-/tmp}
    mktemp -d "$_scratch/$1-XXXXXX"
}
