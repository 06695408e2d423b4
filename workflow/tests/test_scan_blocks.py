"""The scan's cutting and gathering on small texts of the programs' layouts."""
import os
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
import scan_blocks  # noqa: E402
from scan_blocks import MapMarker, ScanError  # noqa: E402


def markers(*entries):
    return [MapMarker(number, chromosome, position, f"M{number}", "")
            for number, (chromosome, position) in enumerate(entries, 1)]


def names(blocks):
    return [[marker.name for marker in block] for block in blocks]


class CutTest(unittest.TestCase):
    def test_blocks_stop_at_size_chromosomes_and_decreasing_positions(self):
        map_ = markers(("1", 0), ("1", 5), ("1", 9), ("1", 2), ("2", 0), ("2", 1))
        self.assertEqual(names(scan_blocks.cut(map_, 2, False)),
                         [["M1", "M2"], ["M3"], ["M4"], ["M5", "M6"]])

    def test_multipoint_blocks_are_whole_chromosomes_or_refused(self):
        map_ = markers(("1", 0), ("1", 5), ("2", 0))
        self.assertEqual(names(scan_blocks.cut(map_, 0, True)), [["M1", "M2"], ["M3"]])
        for block_size, entries in ((1, map_), (0, markers(("1", 5), ("1", 0)))):
            with self.subTest(block_size=block_size), self.assertRaisesRegex(
                    ScanError, "would be cut inside chromosome 1"):
                scan_blocks.cut(entries, block_size, True)

    def test_vantrel_blocks_are_runs_of_the_map(self):
        map_ = markers(("1", 0), ("2", 0), ("2", 1))
        self.assertEqual(names(scan_blocks.cut_vantrel(map_, 2)), [["M1", "M2"], ["M3"]])


class StudyTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        os.chdir(self.folder.name)
        Path("study.map").write_text("CHROMOSOME haldane MARKER\n1 0.0 A\n1 1.0 B\n")
        # Two allele columns per marker after six leading ones, and MAKEPED's tail.
        Path("study.pre").write_text("1 1 0 0 1 2  1 2  3 4  Ped: 1 Per: 1\n\n"
                                     "1 2 0 0 2 1  5 6  7 8\n")

    def test_options_name_files_absolutely_and_refuse_what_a_run_sets(self):
        study = scan_blocks.parse_options(
            scan_blocks.ORLEX, ["--singlepoint", "-p", "study.pre", "--map", "study.map"])
        self.assertEqual(study.pedigree_file, os.path.abspath("study.pre"))
        self.assertEqual(study.tables(), ["orlex_singlepoint.out", "orlex_summary.out"])
        for extra, message in ((["--marker", "A"], "--marker is set by the script"),
                               (["--prefix", "a/b"], 'holds a "/"'),
                               (["--threads", "2"], "--threads is set by the script")):
            with self.subTest(extra=extra), self.assertRaisesRegex(ScanError, message):
                scan_blocks.parse_options(scan_blocks.ORLEX,
                                          ["-p", "study.pre", "-m", "study.map"] + extra)

    def test_each_run_gets_its_own_markers_columns(self):
        scan = scan_blocks.plan("scan", "orlex", ["--singlepoint", "-p", "study.pre", "-m",
                                                  "study.map"], block_size=1)
        self.assertEqual([block["markers"] for block in scan["blocks"]], [["A"], ["B"]])
        self.assertEqual(Path("scan/run-002/run.ped").read_text().split("\n"),
                         ["1 1 0 0 1 2  3 4  Ped: 1 Per: 1", "1 2 0 0 2 1  7 8", ""])
        self.assertEqual(Path("scan/run-002/run.map").read_text(),
                         "CHROMOSOME haldane MARKER\n1 1.0 B\n")
        self.assertEqual(scan["blocks"][1]["options"][-2:], ["--onlymarkers", "markers.txt"])

    def test_a_pedigree_line_that_does_not_fit_the_map_leaves_nothing(self):
        Path("study.map").write_text("CHROMOSOME haldane MARKER\n1 0.0 A\n")
        with self.assertRaisesRegex(ScanError, "line 1 of pedigree file .* has 10 columns"):
            scan_blocks.plan("scan", "orlex", ["-p", "study.pre", "-m", "study.map"])
        self.assertFalse(Path("scan").exists())


# What each program writes for a run over the markers: the head, then under each heading each
# table's rows and each section's marker blocks, marker by marker.
def orlex_run(markers):
    def rows(value):
        return "".join(f"              {m}     {value}      0.06\n" for m in markers)
    return ("Date : today\nPhenotype: P1\n\n              Marker       LodHom     Theta\n"
            f"              ------\n{rows('1.000000')}\n\n"
            f"              Marker       LodHet     Theta\n{rows('2.000000')}"
            "Phenotype: P2\n              Marker       LodHom     Theta\n"
            f"              ------\n{rows('3.000000')}")


def vantrel_run(markers):
    def rows(value):
        return "".join(f"       {m}     {value}\n" for m in markers)

    def blocks(frequencies):
        return "\n".join(f"Marker : {m}\n\n1         2         Alleles\n{frequencies}  H0\n"
                         for m in markers)
    details = "\n".join(f"Marker {m}\nH0:    1.0\n" for m in markers)
    return ("Input files\n\nLOD SCORE statistics\n====================\n\n"
            f"Dominant (Phenotype: P)\n       Marker      Linkage\n{rows('0.1')}"
            f"Model-based (Phenotype: P)\n       Marker      Linkage\n{rows('0.2')}\n"
            "Maximized allele and haplotype frequencies\n"
            "==========================================\n\n"
            f"Dominant (Phenotype: P)\n{blocks('0.5  0.5')}\n"
            f"Model-based (Phenotype: P)\n{blocks('0.4  0.6')}\n\n"
            "Detail maximization info\n========================\n\n"
            f"Dominant (Phenotype: P)\n{details}\n")


def vantrel_table(markers):
    return ("# VANTREL analysis results in table format\n"
            "Chr Marker bp cM Phenotype Model Linkage(lodscore)\n"
            + "".join(f"1 {m} 0 0 P dom 0.1\n" for m in markers)
            + "".join(f"1 {m} 0 0 P model-based 0.2\n" for m in markers) + "\n\n")


class GatherTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def files(self, name, texts):
        paths = []
        for number, text in enumerate(texts):
            path = Path(self.folder.name) / str(number) / name
            path.parent.mkdir(exist_ok=True)
            path.write_text(text)
            paths.append(path)
        return paths

    def test_a_gathered_file_is_what_one_run_over_all_markers_writes(self):
        layouts = {"x.out": orlex_run, "vantrel.out": vantrel_run,
                   "vantrel_tbl.out": vantrel_table}
        for name, layout in layouts.items():
            with self.subTest(name=name):
                runs = [layout(["A", "B"]), layout(["C"]), layout(["D", "E"])]
                self.assertEqual(scan_blocks.gather_file(self.files(name, runs)),
                                 layout(["A", "B", "C", "D", "E"]))

    def test_runs_that_do_not_match_are_refused(self):
        runs = [orlex_run(["A"]), orlex_run(["B"]).replace("Phenotype: P2", "Phenotype: Q")]
        with self.assertRaisesRegex(ScanError, 'has "Phenotype: Q" where the first run has'):
            scan_blocks.gather_file(self.files("x.out", runs))


if __name__ == "__main__":
    unittest.main()
