#!/usr/bin/env python3
"""Cuts a genome scan of orlex or vantrel into blocks of markers, runs one block in a folder of
its own, and gathers the blocks' per-marker tables into files laid out as one whole run's.

One implementation for examples/split_scan.sh (one machine) and workflow/Snakefile (any
Snakemake executor):

    scan_blocks.py plan [--block-size N] [--jobs J] OUTDIR PROGRAM -- OPTIONS...
    scan_blocks.py run [--threads N] BLOCK_FOLDER
    scan_blocks.py gather OUTDIR

`plan` writes OUTDIR/plan.json and one folder per block (OUTDIR/run-001, ...) with the
block's marker selection and, where the block can do with less than the whole study, its own
map and pedigree file; `run` runs the program there, its console text in the folder's
PROGRAM.log; `gather` writes the gathered tables into OUTDIR.

Names are only ever handed on as arguments, never to a shell, so a file or folder name may
hold any character.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
from dataclasses import dataclass, field
from pathlib import Path

PLAN = "plan.json"
DONE = "done"


class ScanError(Exception):
    """A scan refused or failed; the message is the user's."""


@dataclass(frozen=True)
class Program:
    name: str
    file_options: frozenset  # their values are made absolute: the blocks run elsewhere
    value_options: frozenset  # the rest of the options that take a value
    pedigree_options: frozenset
    map_options: frozenset
    selection_options: frozenset  # set per block by the scan itself
    tables: tuple  # per-marker result files (after the prefix) that gather into one


ORLEX = Program(
    name="orlex",
    file_options=frozenset({"--ped", "-p", "--dat", "-d", "--map", "-m", "--model", "-k",
                            "--phen", "-f"}),
    value_options=frozenset({"--prefix", "--steps", "--wsize", "--freq", "--phenotype"}),
    pedigree_options=frozenset({"--ped", "-p"}),
    map_options=frozenset({"--map", "-m"}),
    selection_options=frozenset({"--onlymarkers", "--marker", "--threads"}),
    tables=("_singlepoint.out", "_singlepoint_nuc.out", "_summary.out"),
)

VANTREL = Program(
    name="vantrel",
    file_options=frozenset({"--pedigreefile", "-p", "--datafile", "-d", "--mapfile", "-m",
                            "--modelfile", "-k", "--phenotypefile", "-f", "--controlgt",
                            "--controlmap", "--casegt", "--casemap"}),
    value_options=frozenset({"--prefix", "--ccphen", "--phen", "-g"}),
    pedigree_options=frozenset({"--pedigreefile", "-p"}),
    map_options=frozenset({"--mapfile", "-m"}),
    selection_options=frozenset({"--markerlist", "--marker", "--threads"}),
    tables=(".out", "_tbl.out"),
)

PROGRAMS = {program.name: program for program in (ORLEX, VANTREL)}


@dataclass
class Study:
    """One whole run's options, as the blocks need them."""

    program: Program
    options: list
    flags: set = field(default_factory=set)
    values: dict = field(default_factory=dict)
    pedigree_at: int = -1  # where the pedigree file's name stands in options
    map_at: int = -1

    @property
    def prefix(self):
        return self.values.get("--prefix", self.program.name)

    @property
    def pedigree_file(self):
        return self.options[self.pedigree_at] if self.pedigree_at >= 0 else None

    @property
    def map_file(self):
        return self.options[self.map_at] if self.map_at >= 0 else None

    def tables(self):
        """The gathered files a whole run with these options writes."""
        if self.program is VANTREL:
            return [self.prefix + table for table in VANTREL.tables]
        names = []
        if "--singlepoint" in self.flags:
            names.append("_singlepoint.out")
            if "--nuclear" in self.flags:
                names.append("_singlepoint_nuc.out")
        if self.flags & {"--singlepoint", "--hrrrand"}:
            names.append("_summary.out")
        return [self.prefix + name for name in names]


def parse_options(program, options):
    """The study of a whole run's options: file names made absolute, the per-block selection
    refused, the map and pedigree file found."""
    study = Study(program, [])
    pending = None
    for option in options:
        if pending is not None:
            if pending == "--prefix" and "/" in option:
                raise ScanError(
                    f'--prefix {option} holds a "/": it is the start of the result file names '
                    "in every block folder and in the scan folder, not a path")
            if pending in program.file_options:
                option = os.path.abspath(option)
            if pending in program.pedigree_options:
                study.pedigree_at = len(study.options)
            if pending in program.map_options:
                study.map_at = len(study.options)
            study.values[pending] = option
            study.options.append(option)
            pending = None
            continue
        if option in program.selection_options:
            raise ScanError(f"{option} is set by the script for each run; leave it out")
        if option in program.file_options or option in program.value_options:
            pending = option
        else:
            study.flags.add(option)
        study.options.append(option)
    if pending is not None:
        raise ScanError(f"{pending} needs a value")
    if study.map_file is None or not os.access(study.map_file, os.R_OK):
        raise ScanError(f"give the marker map with {' (or '.join(sorted(program.map_options))})"
                        f" among the {program.name} options")
    if study.pedigree_file is None or not os.access(study.pedigree_file, os.R_OK):
        raise ScanError(f"give the pedigree file with "
                        f"{' (or '.join(sorted(program.pedigree_options))}) among the "
                        f"{program.name} options")
    return study


@dataclass(frozen=True)
class MapMarker:
    number: int  # the marker's place in the map, from 1
    chromosome: str
    position: float
    name: str
    line: str  # as the map has it


def read_map(path, plink):
    """The map's header line (None for PLINK's layout) and its markers in map order."""
    with open(path, encoding="latin-1", newline="") as text:
        lines = [line.rstrip("\n").rstrip("\r") for line in text]
    header = None
    if not plink and lines:
        header, lines = lines[0], lines[1:]
    markers = []
    for line in lines:
        words = line.split()
        if len(words) < (4 if plink else 3):
            continue
        chromosome, position, name = ((words[0], words[2], words[1]) if plink else words[:3])
        try:
            place = float(position)
        except ValueError:
            place = 0.0  # the program itself names a bad position
        markers.append(MapMarker(len(markers) + 1, chromosome, place, name, line))
    if not markers:
        raise ScanError(f"{path} names no marker")
    return header, markers


def cut(markers, block_size, whole_chromosomes):
    """Blocks of at most block_size markers in map order. orlex's marker selection holds one
    chromosome with non-decreasing positions, so no block crosses a chromosome or a place
    where the positions decrease; multipoint windows span neighbouring markers, so with
    whole_chromosomes a chromosome is never cut (block_size 0: one block per chromosome)."""
    blocks = []
    for marker in markers:
        last = blocks[-1][-1] if blocks else None
        new_chromosome = last is None or marker.chromosome != last.chromosome
        full = block_size and last is not None and len(blocks[-1]) == block_size
        if new_chromosome or full or marker.position < last.position:
            if whole_chromosomes and not new_chromosome:
                reason = ("give a block size of at least the markers of the largest chromosome,"
                          " or none for one block per chromosome" if full
                          else "its positions decrease there")
                raise ScanError(
                    "multipoint windows span neighbouring markers, and a block would be cut "
                    f"inside chromosome {marker.chromosome} at marker {marker.name}: {reason}")
            blocks.append([])
        blocks[-1].append(marker)
    return blocks


def cut_vantrel(markers, block_size):
    """vantrel's markers are tested one by one, so its blocks are plain runs of the map."""
    size = block_size or len(markers)
    return [markers[start:start + size] for start in range(0, len(markers), size)]


def pedigree_columns(study):
    """The columns of an orlex pedigree line before the first marker's alleles."""
    return (10 if "--post" in study.flags else 6) + (1 if "--liab" in study.flags else 0)


def trailing_columns(words):
    """The columns that MAKEPED ("Ped: x Per: y") or SLINK ("orig"/"simu" and five more)
    append after the alleles."""
    tail = 6 if words and words[-1] in ("orig", "simu") else 0
    if (len(words) - tail >= 4 and words[len(words) - tail - 4] == "Ped:"
            and words[len(words) - tail - 2] == "Per:"):
        tail += 4
    return tail


def write_block_pedigrees(study, blocks, folders, marker_count):
    """Each block's pedigree file: the leading columns of every line, the two allele columns
    of each of the block's markers and the appended columns, in one pass for all blocks."""
    lead = pedigree_columns(study)
    outputs = [open(folder / "run.ped", "w", encoding="latin-1") for folder in folders]
    try:
        with open(study.pedigree_file, encoding="latin-1", newline="") as text:
            for number, line in enumerate(text, start=1):
                words = line.split()
                if not words:
                    continue
                tail = trailing_columns(words)
                columns = len(words) - tail
                if columns != lead + 2 * marker_count:
                    raise ScanError(
                        f"line {number} of pedigree file {study.pedigree_file} has {columns} "
                        f"columns, but {lead} leading columns and two for each of the "
                        f"{marker_count} markers of the map make {lead + 2 * marker_count}")
                for block, output in zip(blocks, outputs):
                    alleles = [" ".join(words[lead + 2 * (m.number - 1):lead + 2 * m.number])
                               for m in block]
                    parts = [" ".join(words[:lead])] + alleles
                    if tail:
                        parts.append(" ".join(words[columns:]))
                    output.write("  ".join(parts) + "\n")
    finally:
        for output in outputs:
            output.close()


def block_options(study, folder, block, whole_files):
    """The program's options in one block: the study's with the block's own files."""
    options = list(study.options)
    if study.program is VANTREL:
        (folder / "markers.txt").write_text("".join(m.name + "\n" for m in block),
                                            encoding="latin-1")
        return options + ["--markerlist", "markers.txt"]
    lines = ["CHROMOSOME POSITION MARKER"] + [
        " ".join(m.line.split()[:3]) for m in block]
    (folder / "markers.txt").write_text("\n".join(lines) + "\n", encoding="latin-1")
    if not whole_files:
        options[study.pedigree_at] = "run.ped"
        options[study.map_at] = "run.map"
    return options + ["--onlymarkers", "markers.txt"]


def block_name(number):
    return f"run-{number:03d}"


def log_name(program_name):
    return f"{program_name}.log"


@dataclass
class Scan:
    """What a scan runs: the study, its blocks of markers, and whether the blocks read the
    whole study's files."""

    study: Study
    blocks: list
    whole_files: bool
    header: str  # the map's header line (None in PLINK's layout)
    marker_count: int  # of the whole map

    def folders(self):
        return [block_name(number) for number in range(1, len(self.blocks) + 1)]


def make_scan(program_name, options, block_size=0, jobs=1):
    """The blocks of a scan, worked out from the options and the map alone."""
    if block_size < 0 or jobs < 1:
        raise ScanError("the block size is a whole number and the jobs a positive one")
    program = PROGRAMS[program_name]
    study = parse_options(program, options)
    header, markers = read_map(study.map_file, "--plinkmap" in study.flags)
    if program is VANTREL:
        blocks = cut_vantrel(markers, block_size or -(-len(markers) // jobs))
    else:
        multipoint = "--multipoint" in study.flags
        if not block_size and not multipoint:
            block_size = -(-len(markers) // jobs)
        blocks = cut(markers, block_size, multipoint)
    # With --dat the locus file's loci are the map's markers, and --trim converts a prepared
    # copy of the whole pedigree file: such blocks read the whole study, as vantrel's do.
    whole_files = (program is VANTREL or "--trim" in study.flags
                   or "--dat" in study.values or "-d" in study.values)
    return Scan(study, blocks, whole_files, header, len(markers))


def plan(out_dir, program_name, options, block_size=0, jobs=1):
    """Writes the blocks' folders and the plan into out_dir (new, or empty: Snakemake makes an
    output's folder before the job); returns the plan."""
    scan = make_scan(program_name, options, block_size, jobs)
    out = Path(out_dir)
    made = not out.exists()
    out.mkdir(parents=True, exist_ok=True)
    if any(out.iterdir()):
        raise ScanError(f"{out_dir} is not empty; give a new folder")
    folders = [out / name for name in scan.folders()]
    entries = []
    try:
        for folder, block in zip(folders, scan.blocks):
            folder.mkdir()
            if not scan.whole_files:
                (folder / "run.map").write_text(
                    "\n".join([scan.header] + [m.line for m in block]) + "\n",
                    encoding="latin-1")
            entries.append({"folder": folder.name,
                            "markers": [m.name for m in block],
                            "options": block_options(scan.study, folder, block,
                                                     scan.whole_files)})
        if not scan.whole_files:
            write_block_pedigrees(scan.study, scan.blocks, folders, scan.marker_count)
    except BaseException:
        if made:
            shutil.rmtree(out, ignore_errors=True)
        else:
            for folder in folders:
                shutil.rmtree(folder, ignore_errors=True)
        raise
    result = {"program": scan.study.program.name, "tables": scan.study.tables(),
              "blocks": entries}
    (out / PLAN).write_text(json.dumps(result, indent=1) + "\n", encoding="utf-8")
    return result


def read_plan(out_dir):
    return json.loads((Path(out_dir) / PLAN).read_text(encoding="utf-8"))


def run_block(folder, threads=0):
    """Runs the block's program in its folder, its console text in the folder's log, and
    returns its status. The done mark is written last, so a block that did not end well never
    counts as done."""
    folder = Path(folder)
    scan = read_plan(folder.parent)
    entry = next(block for block in scan["blocks"] if block["folder"] == folder.name)
    threads_option = ["--threads", str(threads)] if threads else []
    (folder / DONE).unlink(missing_ok=True)
    with open(folder / log_name(scan["program"]), "wb") as log:
        status = subprocess.call([scan["program"]] + entry["options"] + threads_option,
                                 cwd=folder, stdout=log, stderr=subprocess.STDOUT,
                                 stdin=subprocess.DEVNULL)
    if status == 0:
        (folder / DONE).write_text("")
    return status


# Gathering. A result file is cut into group headings, tables and marker blocks:
# - a group heading ("Phenotype: X" in orlex's files, "Dominant (Phenotype: X)" and the like in
#   vantrel's) opens the group that the following tables and blocks belong to;
# - a table is an indented line whose first word is "Marker", the lines that continue its header
#   (the same in every block) and one row per marker, up to an empty line or a heading;
# - a marker block (vantrel.out's frequency and detail sections) is a line beginning
#   "Marker " and what follows it, up to the next heading, section title or table.
# Tables and blocks are matched between the files by the heading they stand under (the k-th of
# the file, which must read the same in every file) and their place under it. The gathered
# file is the first block's, with each table's rows and each run of marker blocks of every
# later file appended after the first file's, in block order.

GROUP_HEADING = re.compile(r"^(Phenotype: |(Dominant|Recessive|Model-based) \(Phenotype: )")


def is_heading(line):
    return bool(GROUP_HEADING.match(line))


def is_title(lines, at):
    """A section title: a line underlined with "=" signs."""
    return (at + 1 < len(lines) and lines[at].strip() != ""
            and re.fullmatch(r"=+", lines[at + 1]) is not None)


def is_table_start(line):
    words = line.split()
    return line[:1].isspace() and bool(words) and words[0] == "Marker"


def is_block_start(line):
    return line.startswith("Marker ")


@dataclass
class Part:
    kind: str  # "text", "table" or "blocks"
    lines: list
    key: tuple = ()  # (heading number, place under it) for tables and blocks


def split_parts(lines):
    """The file's lines as text, tables and runs of marker blocks."""
    parts = []
    heading = 0
    place = 0
    at = 0
    while at < len(lines):
        line = lines[at]
        if is_heading(line):
            heading += 1
            place = 0
        if is_table_start(line) or is_block_start(line):
            kind = "table" if is_table_start(line) else "blocks"
            end = at + 1
            while end < len(lines) and not is_heading(lines[end]) and not is_title(lines, end):
                if kind == "table" and lines[end] == "":
                    break
                if kind == "blocks" and is_table_start(lines[end]):
                    break
                end += 1
            if kind == "blocks":  # empty lines after the last block belong to what follows
                while lines[end - 1] == "":
                    end -= 1
            place += 1
            parts.append(Part(kind, lines[at:end], (heading, place)))
            at = end
            continue
        parts.append(Part("text", [line]))
        at += 1
    return parts


def headings_of(lines):
    return [line for line in lines if is_heading(line)]


def gather_rows(paths, texts):
    """vantrel's table file: its head lines ("#" and the "Chr Marker ..." line), then one row
    per marker and analysis, each analysis (phenotype and model, the fifth and sixth words)
    a run of rows in the order of the markers. The gathered file keeps the first file's order
    of analyses and the blocks' order of markers within each."""
    groups = {}
    head, tail = [], []
    for path, lines in zip(paths, texts):
        rows = [line for line in lines if line and not line.startswith(("#", "Chr "))]
        if path == paths[0]:
            head = [line for line in lines if line.startswith(("#", "Chr "))]
            tail = lines[len(head) + len(rows):]
        for row in rows:
            words = row.split()
            if len(words) < 6:
                raise ScanError(f'{path} has a row "{row}" without its analysis')
            groups.setdefault((words[4], words[5]), []).append(row)
    return "\n".join(head + [row for rows in groups.values() for row in rows] + tail)


def gather_file(paths):
    """The text of the first file with the tables and marker blocks of the others appended."""
    texts = [Path(path).read_text(encoding="latin-1").split("\n") for path in paths]
    if str(paths[0]).endswith("_tbl.out"):
        return gather_rows(paths, texts)
    first = split_parts(texts[0])
    first_headings = headings_of(texts[0])
    extra = {part.key: [] for part in first if part.kind != "text"}
    for path, lines in zip(paths[1:], texts[1:]):
        for number, (mine, theirs) in enumerate(zip(headings_of(lines), first_headings), 1):
            if mine != theirs:
                raise ScanError(f'{path} has "{mine}" where the first run has "{theirs}"')
        if len(headings_of(lines)) != len(first_headings):
            raise ScanError(f"{path} has {len(headings_of(lines))} headings where the first "
                            f"run has {len(first_headings)}")
        for part in split_parts(lines):
            if part.kind == "text":
                continue
            if part.key not in extra:
                raise ScanError(f"{path} has a table the first run lacks, under "
                                f'"{first_headings[part.key[0] - 1]}"')
            header = next(p for p in first if p.key == part.key).lines
            rows = part.lines
            skip = 0
            if part.kind == "table":
                while skip < min(len(rows), len(header)) and rows[skip] == header[skip]:
                    skip += 1
            extra[part.key].append((part.kind, rows[skip:]))
    out = []
    for part in first:
        out.extend(part.lines)
        for kind, rows in extra.get(part.key, []) if part.kind != "text" else []:
            if kind == "blocks":
                out.append("")  # vantrel writes one empty line between marker blocks
            out.extend(rows)
    return "\n".join(out)


def gather(out_dir):
    """Writes each table file of the plan into out_dir, gathered from every block; every block
    must have ended well and written it."""
    out = Path(out_dir)
    scan = read_plan(out)
    folders = [out / block["folder"] for block in scan["blocks"]]
    unfinished = [folder for folder in folders if not (folder / DONE).exists()]
    if unfinished:
        raise ScanError(f"{len(unfinished)} of {len(folders)} runs have not ended well (see "
                        f"{unfinished[0] / log_name(scan['program'])}); nothing was gathered")
    gathered = []
    for name in scan["tables"]:
        paths = [folder / name for folder in folders if (folder / name).exists()]
        if len(paths) != len(folders):
            raise ScanError(f"only {len(paths)} of {len(folders)} runs wrote {name}; "
                            "nothing more is gathered")
        text = gather_file(paths)
        partial = out / (name + ".part")
        partial.write_text(text, encoding="latin-1")
        os.replace(partial, out / name)
        gathered.append(out / name)
    return gathered


def main(argv):
    # Everything after "--" is the program's own options, whatever they look like.
    split = argv.index("--") if "--" in argv else len(argv)
    argv, options = argv[:split], argv[split + 1:]
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    planning = commands.add_parser("plan")
    planning.add_argument("--block-size", type=int, default=0)
    planning.add_argument("--jobs", type=int, default=1)
    planning.add_argument("out_dir")
    planning.add_argument("program", choices=sorted(PROGRAMS))
    running = commands.add_parser("run")
    running.add_argument("--threads", type=int, default=0)
    running.add_argument("folder")
    gathering = commands.add_parser("gather")
    gathering.add_argument("out_dir")
    args = parser.parse_args(argv)
    try:
        if args.command == "plan":
            if os.path.lexists(args.out_dir):
                raise ScanError(f"{args.out_dir} exists already; give a new folder")
            scan = plan(args.out_dir, args.program, options, args.block_size, args.jobs)
            print(len(scan["blocks"]))
        elif args.command == "run":
            status = run_block(args.folder, args.threads)
            if status != 0:
                log = Path(args.folder) / log_name(read_plan(Path(args.folder).parent)["program"])
                print(f"FAILED (status {status}): {args.folder}; see {log}", file=sys.stderr)
                return 1
            print(f"done: {args.folder}")
        else:
            for path in gather(args.out_dir):
                print(f"gathered: {path}")
    except (ScanError, OSError) as error:
        print(f"Error: {error}", file=sys.stderr)
        return 2 if args.command == "plan" else 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
