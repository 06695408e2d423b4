// Every run of either program that fails (status 255) says why on a line of
// its own that begins with "Error: " and names the file or option at fault;
// no "Error: " is glued after other output. Each case runs the real program
// with the real engine on a copy of examples/ with one input damaged.
#include "test_support.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::contains;
using test_support::linesOf;

// One expected failure: the program to run, its command line, and the start of the line that must
// explain the failure.
struct Failure {
    const char* program;
    // May end in " #failing <engine program>". The test strips this marker before the run and uses
    // it to pick the folder of the failing engine program.
    std::string arguments;
    // What the "Error: " line says, from its start.
    std::string error;
};

// googletest calls this to print a parameter when a case fails, so the report shows the command
// line instead of raw bytes.
void PrintTo(const Failure& failure, std::ostream* out) {
    *out << failure.program << ' ' << failure.arguments;
}

// Every case gets the same fresh working directory: a copy of examples/ plus the damaged inputs
// written in SetUp.
class FailureMessages : public test_support::TempDirTest,
                        public ::testing::WithParamInterface<Failure> {
  protected:
    void SetUp() override {
        // The base setup runs before anything is copied or written, because every path below is
        // relative.
        TempDirTest::SetUp();
        test_support::copySourceFolder("examples");
        test_support::writeText("bad_sum.dat",
                                "2 0 0 5\n0 0 0 0\n1 2\n1 2\n0.99 0.01\n1\n0.01 0.95 0.95\n"
                                "3 2\n0.5 0.3\n0 0\n0.1\n1 0.02 0.49\n");
        test_support::writeText("bad_trait_sum.dat",
                                "2 0 0 5\n0 0 0 0\n1 2\n1 2\n0.90 0.01\n1\n0.01 0.95 0.95\n"
                                "3 2\n0.5 0.5\n0 0\n0.1\n1 0.02 0.49\n");
        test_support::writeText("bad.model", "0 x 1\n0.01 0.95 0.95\n");
        // Used by both programs, which are expected to refuse it as a phenotype file.
        test_support::writeText("none.phen", "0\n");
        // Read as control genotypes against markers.map. The expected message is a marker-count
        // mismatch.
        test_support::writeText("count.gt", "2\ncontrol01 1  1 1  3 1\n");
        // A trio typed at eight markers 10 cM apart: one window more than
        // the engine holds.
        std::string map = "CHROMOSOME haldane MARKER\n";
        // Collects the eight genotype pairs that every person in the trio repeats.
        std::string genotypes;
        for (int m = 1; m <= 8; ++m) {
            // Positions run from 10.0 to 80.0; for example, m = 3 gives "1 30.0 M3".
            map += "1 " + std::to_string(10 * m) + ".0 M" + std::to_string(m) + "\n";
            genotypes += " 1 2";
        }
        test_support::writeText("eight_markers.map", map);
        // The third line's person 3 has persons 1 and 2 as parents, so the three lines form one
        // trio typed at all eight markers.
        test_support::writeText("trio.ped", "1 1 0 0 3 0 0 1 0 2" + genotypes +
                                                "\n1 2 0 0 3 0 0 2 0 1" + genotypes +
                                                "\n1 3 1 2 0 0 0 1 0 2" + genotypes + "\n");
        // The engine programs that fail, each in a folder of its own.
        for (const char* program : {"mlinkorlex", "ilinkvant", "unknownvant", "makepedvant"}) {
            // The folders are relative here. The test rebuilds the absolute path from
            // fs::current_path() when it hands one on.
            const fs::path folder = fs::path("failing") / program;
            fs::create_directories(folder);
            // A script that only exits with status 3. The expected messages quote that status
            // back.
            test_support::writeText(folder / program, "#!/bin/sh\nexit 3\n");
            // owner_all gives the owner read, write and execute. Without execute the script could
            // not be run as a program.
            fs::permissions(folder / program, fs::perms::owner_all);
        }
    }
};

// Shared command-line stems. The parameter list appends one damaged option to each.
const std::string orlexInput = "--post --ped families.ped --map markers.map --model dominant.model";
const std::string singlepoint = "--singlepoint " + orlexInput;
const std::string vantrelInput = "--post --pedigreefile families.ped --mapfile markers.map --dom";
// Starts with a space so that it can be appended directly to vantrelInput.
const std::string cases = " --casemap markers.map --casegt cases.gt";

TEST_P(FailureMessages, EndWithStatus255AndAnErrorLineOfTheirOwn) {
    const Failure& failure = GetParam();
    // Stays empty unless the arguments carry a "#failing" marker.
    std::string extraPath;
    for (const char* program : {"mlinkorlex", "ilinkvant", "unknownvant", "makepedvant"}) {
        // Each marker names one of the four folders made in SetUp, so at most one matches.
        if (contains(failure.arguments, std::string("#failing ") + program)) {
            extraPath = (fs::current_path() / "failing" / program).string();
        }
    }
    // Cuts the " #failing ..." marker off before the run. When there is no marker, find gives npos
    // and substr keeps the whole string.
    const std::string arguments = failure.arguments.substr(0, failure.arguments.find(" #"));
    const test_support::CommandResult result =
        test_support::runProgram(failure.program, arguments, extraPath);
    // The program's output is attached, so a wrong status shows what was printed.
    EXPECT_EQ(result.status, 255) << result.output;
    bool found = false;
    for (const std::string& line : linesOf(result.output)) {
        // rfind(x, 0) == 0 is a starts-with test. Once one line matches, found stays true.
        found = found || line.rfind(failure.error, 0) == 0;
        // The search starts at position 1, so an "Error: " at the very start of a line passes. Any
        // later one means it was glued onto other output.
        EXPECT_EQ(line.find("Error: ", 1), std::string::npos) << "glued: " << line;
    }
    EXPECT_TRUE(found) << "no line begins \"" << failure.error << "\" in:\n" << result.output;
}

// Each value runs once, in its own fresh directory, under the same test body.
INSTANTIATE_TEST_SUITE_P(
    BothPrograms, FailureMessages,
    ::testing::Values(
        // An empty name is never taken for an absent option.
        Failure{"orlex", "--singlepoint --post --ped families.ped --map markers.map --model \"\"",
                "Error: The file name given with --model is empty"},
        Failure{"orlex", singlepoint + " --dat ''",
                "Error: The file name given with --dat is empty"},
        Failure{"orlex", singlepoint + " --onlymarkers ''",
                "Error: The file name given with --onlymarkers is empty"},
        Failure{"orlex", singlepoint + " --phen ''",
                "Error: The file name given with --phen is empty"},
        Failure{"orlex", "--singlepoint --post --ped '' --map markers.map --model dominant.model",
                "Error: The file name given with --ped is empty"},
        Failure{"vantrel", vantrelInput + " --modelfile ''",
                "Error: The file name given with --modelfile is empty"},
        Failure{"vantrel", vantrelInput + " --casemap '' --casegt cases.gt",
                "Error: The file name given with --casemap is empty"},
        Failure{"vantrel", vantrelInput + " --markerlist ''",
                "Error: The file name given with --markerlist is empty"},
        Failure{"vantrel", "--post --pedigreefile '' --mapfile markers.map --dom",
                "Error: The file name given with --pedigreefile is empty"},
        // Files that are not there.
        Failure{"orlex",
                "--singlepoint --post --ped absent.ped --map markers.map --model dominant.model",
                "Error: Unable to open pedigree file absent.ped for reading."},
        Failure{"orlex", "--singlepoint --ped absent.pre --map markers.map --model dominant.model",
                "Error: Unable to open pedigree file absent.pre for reading."},
        Failure{"orlex",
                "--singlepoint --post --ped families.ped --map absent.map --model dominant.model",
                "Error: Reading the map file absent.map failed"},
        Failure{"orlex",
                "--singlepoint --post --ped families.ped --map markers.map --dat absent.dat",
                "Error: Unable to open locus file absent.dat for reading."},
        Failure{"orlex", singlepoint + " --phen absent.phen",
                "Error: Reading the phenotype file absent.phen failed"},
        Failure{"orlex", singlepoint + " --onlymarkers absent.txt",
                "Error: Reading the marker selection file absent.txt failed"},
        Failure{"orlex",
                "--singlepoint --post --ped families.ped --map markers.map --model absent.model",
                "Error: Unable to open model file absent.model for reading."},
        Failure{"vantrel", "--post --pedigreefile absent.ped --mapfile markers.map --dom",
                "Error: Unable to open pedigree file absent.ped for reading."},
        Failure{"vantrel", "--post --pedigreefile families.ped --mapfile absent.map --dom",
                "Error: Reading the map file absent.map failed"},
        Failure{"vantrel", vantrelInput + " --datafile absent.dat",
                "Error: Unable to open locus file absent.dat for reading."},
        Failure{"vantrel", vantrelInput + " --phenotypefile absent.phen",
                "Error: Reading the phenotype file absent.phen failed"},
        Failure{"vantrel", vantrelInput + " --modelfile absent.model",
                "Error: Unable to open model file absent.model for reading."},
        Failure{"vantrel", vantrelInput + " --markerlist absent.txt",
                "Error: Unable to open file absent.txt for reading."},
        Failure{"vantrel", vantrelInput + " --casemap markers.map --casegt absent.gt",
                "Error: Unable to open singleton file absent.gt for reading!"},
        Failure{"vantrel", vantrelInput + " --casemap absent.map --casegt cases.gt",
                "Error: Reading the cases' files absent.map and cases.gt failed"},
        // Inputs read, and refused.
        Failure{"orlex", singlepoint + " --phen none.phen",
                "Error: Reading the phenotype file none.phen failed"},
        Failure{"vantrel", vantrelInput + " --phenotypefile none.phen",
                "Error: Reading the phenotype file none.phen failed"},
        Failure{"orlex",
                "--singlepoint --post --ped families.ped --map markers.map --model bad.model",
                "Error: model file bad.model, line 1: expected the disease allele frequency"},
        Failure{"vantrel", vantrelInput + " --controlmap markers.map --controlgt count.gt",
                "Error: Singleton marker map file marker count doesn't match"},
        Failure{"orlex",
                "--singlepoint --post --ped families.ped --map markers.map --dat bad_sum.dat",
                "Error: The allele frequencies of marker D1S101 (line 9 of LINKAGE locus file "
                "bad_sum.dat) sum to 0.8"},
        // vantrel takes only the trait locus from the file, and checks only it.
        Failure{"vantrel", vantrelInput + " --datafile bad_trait_sum.dat",
                "Error: The allele frequencies of locus 1 (line 5 of LINKAGE locus file "
                "bad_trait_sum.dat) sum to 0.91"},
        // Selections that name nothing read.
        Failure{"orlex", singlepoint + " --marker NOPE",
                "Error: Cannot find given marker NOPE (--marker) in the map file markers.map"},
        Failure{"orlex", singlepoint + " --phenotype NOPE",
                "Error: Cannot find given phenotype NOPE (--phenotype) in the pedigree file "
                "families.ped"},
        Failure{"orlex", "--hrrrand " + orlexInput + " --marker NOPE",
                "Error: Cannot find given marker NOPE (--marker) in the map file markers.map"},
        Failure{"orlex", "--hrrrand " + orlexInput + " --phenotype NOPE",
                "Error: Cannot find given phenotype NOPE (--phenotype)"},
        Failure{"orlex", "--multipoint " + orlexInput + " --phenotype NOPE",
                "Error: Phenotype NOPE not found!"},
        Failure{"vantrel", vantrelInput + " --marker NOPE", "Error: Marker (NOPE) not found!"},
        Failure{"vantrel", vantrelInput + " --phen NOPE", "Error: Phenotype NOPE not found!"},
        Failure{"vantrel", vantrelInput + cases + " --ccphen ASTHMA",
                "Error: The cases' and controls' phenotype ASTHMA (--ccphen) is not analysed: "
                "the analysed phenotypes are DISEASE_LOCUS: name one of them with --ccphen"},
        Failure{"vantrel", vantrelInput + cases + " --phenotypefile phenotypes.phen --phen ECZEMA",
                "Error: The cases' and controls' phenotype DISEASE_LOCUS (--ccphen) is not "
                "analysed: the analysed phenotypes are ECZEMA"},
        // Bounds of the multipoint analysis.
        Failure{"orlex",
                "--multipoint --wsize 8 --post --ped trio.ped --map eight_markers.map --model "
                "dominant.model",
                "Error: Multipoint window size 8 (--wsize) is more than the engine's LINKMAP "
                "build takes"},
        Failure{"orlex", "--multipoint " + orlexInput + " --steps 501",
                "Error: Multipoint steps 501 (--steps) are more than 500"},
        // An engine program that fails.
        Failure{"orlex", singlepoint + " #failing mlinkorlex",
                "Error: The engine program mlinkorlex ended with status 3"},
        Failure{"vantrel", vantrelInput + " --marker D1S101 #failing ilinkvant",
                "Error: The engine program ilinkvant ended with status 3"},
        Failure{"vantrel", vantrelInput + " --marker D1S101 --forceloopbreak #failing unknownvant",
                "Error: The engine program unknownvant ended with status 3"},
        Failure{"orlex",
                "--singlepoint --ped families.pre --map markers.map --model "
                "dominant.model #failing makepedvant",
                "Error: The engine program makepedvant ended with status 3"},
        // No analysis asked for.
        Failure{"orlex", orlexInput, "Error: No analysis selected"}));

// One "Error: " line per fault of the pedigree file: where the reader's line
// names the file and the line, the programs add none; where it names only a
// person or a pedigree, they add the line that names the file.
struct PedigreeFault {
    const char* program;
    std::string arguments;
    // Every "Error: " line expected, in order. A missing, extra or repeated line fails the case.
    std::vector<std::string> errors;
};

// Prints the command line of a failing case instead of the raw struct.
void PrintTo(const PedigreeFault& fault, std::ostream* out) {
    *out << fault.program << ' ' << fault.arguments;
}

// Has no SetUp of its own: each test copies examples/ and writes its pedigree files itself.
class PedigreeFaultLines : public test_support::TempDirTest,
                           public ::testing::WithParamInterface<PedigreeFault> {};

TEST_P(PedigreeFaultLines, NameTheFileOnce) {
    const PedigreeFault& fault = GetParam();
    // Supplies markers.map and dominant.model, which every case names.
    test_support::copySourceFolder("examples");
    // Person 3 of pedigree 1 with the sex code 0; pedigree 9 two unrelated
    // persons, which is no whole pedigree.
    test_support::writeText("columns.ped", "1 1 0 0 3 0 0 1 0 2 1 2 1 2 1 2\n1 2 0 0 2 1 2\n");
    test_support::writeText("sex.pre",
                            "1 1 0 0 1 2 1 2 1 2 1 2\n1 2 0 0 2 1 1 2 1 2 1 2\n"
                            "1 3 1 2 0 2 1 1 1 1 1 1\n");
    // Both persons have 0 0 as parents, so neither is linked to the other.
    test_support::writeText("split.pre", "9 1 0 0 1 2 1 2 1 2 1 2\n9 2 0 0 2 1 1 2 1 2 1 2\n");

    const auto result = test_support::runProgram(fault.program, fault.arguments);
    EXPECT_EQ(result.status, 255) << result.output;
    std::vector<std::string> errors;
    // Only lines that start with "Error: " are kept. Banners and other output do not count.
    for (const std::string& line : linesOf(result.output)) {
        if (line.rfind("Error: ", 0) == 0) {
            errors.push_back(line);
        }
    }
    // Vector equality checks both the number and the order of the error lines. Naming the file
    // twice, or not at all, fails.
    EXPECT_EQ(errors, fault.errors) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    BothPrograms, PedigreeFaultLines,
    ::testing::Values(
        PedigreeFault{"orlex",
                      "--singlepoint --post --ped columns.ped --map markers.map --model "
                      "dominant.model",
                      {"Error: Unable to read pedigree file that hasn't a standard column count: "
                       "columns.ped line 2 Pedigree 1 Person 2 has 7 columns, 16 expected"}},
        PedigreeFault{"vantrel",
                      "--post --pedigreefile columns.ped --mapfile markers.map --dom",
                      {"Error: Unable to read pedigree file that hasn't a standard column count: "
                       "columns.ped line 2 Pedigree 1 Person 2 has 7 columns, 16 expected"}},
        PedigreeFault{"orlex",
                      "--singlepoint --ped sex.pre --map markers.map --model dominant.model",
                      {"Error: Unknown gender status: Pedigree: 1 Person: 3 sex: 0",
                       "Error: Reading and converting the pre-MAKEPED pedigree file sex.pre "
                       "failed"}},
        PedigreeFault{"vantrel",
                      "--pedigreefile sex.pre --mapfile markers.map --dom",
                      {"Error: Unknown gender status: Pedigree: 1 Person: 3 sex: 0",
                       "Error: Reading the pedigree file sex.pre failed"}},
        PedigreeFault{"vantrel",
                      "--pedigreefile split.pre --mapfile markers.map --dom",
                      {"Error: this pedigree is not whole",
                       "Error: Reading the pedigree file split.pre failed: its family errors are "
                       "listed in family.err"}}));

// orlex refuses a pre-MAKEPED file with a Mendelian error (child 3 of
// pedigree 1 is 4/4 at D1S101, from parents 1/2 and 3/3) naming only ways on
// that an orlex user has, and the way it names runs: the converted file is
// analysed with that pedigree left out of D1S101 alone.
class MendelianErrorRefusal : public test_support::TempDirTest {};

TEST_F(MendelianErrorRefusal, OrlexNamesItsOwnWaysOnAndTheyRun) {
    test_support::copySourceFolder("examples");
    // The test changes only one line of the example file and keeps the rest as it is.
    std::string pre = test_support::readText("families.pre");
    // The child's line must match families.pre exactly, including the run of three spaces.
    const std::string child = "1 3 1 2 1 2   1 3";
    // The leading "\n" anchors the match to the start of a line, so text in the middle of a longer
    // line cannot match.
    const std::size_t at = pre.find("\n" + child);
    // Stops here if families.pre no longer holds that line. Otherwise the replace below would use
    // npos.
    ASSERT_NE(at, std::string::npos);
    // The text is replaced after the newline, and the new text has the same length (17
    // characters), so the other lines stay where they were.
    pre.replace(at + 1, child.size(), "1 3 1 2 1 2   4 4");
    test_support::writeText("errors.pre", pre);

    const auto refused = test_support::runProgram(
        "orlex", "--singlepoint --ped errors.pre --map markers.map --model dominant.model");
    // The refusal must come before any analysis, with status 255.
    EXPECT_EQ(refused.status, 255) << refused.output;
    // The leading and trailing newlines make the error start on a line of its own. The second
    // sentence must follow it directly.
    EXPECT_TRUE(contains(refused.output,
                         "\nError: The pre-MAKEPED pedigree file errors.pre has Mendelian errors "
                         "(see mendel.err) and is not converted. To go on, correct the genotypes, "
                         "or convert the file first with makepedvant 'errors.pre' "
                         "'errors_linkage.ped' n and analyse the converted file with --post\n"
                         "On the converted file, orlex leaves each pedigree out of the analysis "
                         "of every marker at which it has a Mendelian error; the other markers "
                         "keep it.\n"))
        << refused.output;
    // The banner names the package; nothing after it names the other program.
    const std::string afterBanner = refused.output.substr(refused.output.find("prefix: "));
    // Text after the banner must not send an orlex user to vantrel.
    EXPECT_FALSE(contains(afterBanner, "vantrel")) << refused.output;
    // The refusal must not name the skipmendelerrors option either.
    EXPECT_FALSE(contains(afterBanner, "skipmendelerrors")) << refused.output;

    // Runs the exact conversion the refusal names, then the analysis of the converted file, in one
    // shell.
    const auto converted = test_support::runShell(
        "makepedvant 'errors.pre' 'errors_linkage.ped' n\n"
        "orlex --singlepoint --post --ped errors_linkage.ped --map markers.map --model "
        "dominant.model");
    // The converted file must be analysed to the end, even though it still has the Mendelian
    // error.
    ASSERT_EQ(converted.status, 0) << converted.output;
    // Pedigree 1 has a likelihood of zero only at D1S101, the marker whose genotype was changed.
    EXPECT_TRUE(contains(converted.output,
                         "Warning: Marker D1S101: the likelihood of pedigree 1 "
                         "is zero"))
        << converted.output;
    // No warning for D1S102 shows that pedigree 1 stays in the analysis of the other markers.
    EXPECT_FALSE(contains(converted.output, "Warning: Marker D1S102")) << converted.output;
}

}  // namespace
