// orlex run end to end on small data sets with the real engine programs.
// The expected LOD scores are derived by hand: in a phase-unknown family of
// a fully penetrant dominant trait, with an affected heterozygous parent, a
// mate who cannot carry the trait allele and n children of whom k are
// recombinant, Z(theta) = log10(2^(n-1) [theta^k (1-theta)^(n-k) +
// theta^(n-k) (1-theta)^k]); families add.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine_limits.h"
#include "mlink.h"
#include "phase_unknown_families.h"
#include "test_support.h"

namespace fs = std::filesystem;
using test_support::CommandResult;
using test_support::contains;
using test_support::readText;
using test_support::writeText;

using orlex_test::bestOnEngineGrid;
using orlex_test::BestPoint;
using orlex_test::Family;

// The console line of a marker: its name, best LOD and that block's theta.
static std::optional<BestPoint> consoleLine(const std::string& output, const std::string& marker) {
    // The pattern has to match the whole line, so a line with extra columns or other text around
    // the marker does not count. The first group is the LOD, which may carry a minus sign, and the
    // second is the theta. For example, "   M3   1.2041  0.1000" gives {1.2041, 0.1}.
    const std::regex line("^ *" + marker + " +(-?[0-9.]+) +([0-9.]+)$");
    std::istringstream lines(output);
    // The output is scanned line by line, and the first line that fits wins. A marker printed
    // twice therefore reports only its first line.
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        if (std::regex_match(text, match, line)) {
            return BestPoint{std::stod(match[1]), std::stod(match[2])};
        }
    }
    // A missing line gives nullopt, which the tests use to show that a marker was skipped or never
    // reached.
    return std::nullopt;
}

// These are the working-directory files that the engine programs and orlex exchange. After every
// run, whether it succeeded or failed, none of them may remain.
static const std::vector<std::string> exchangeFiles = {
    "datafile.dat",     "FASTLINK.err", "final.dat",   "ipedfile.dat",
    "lpedfile.dat",     "outfile.dat",  "pedfile.dat", "speedfile.dat",
    "newspeedfile.dat", "stream.dat",   "loopfile.dat"};

// Each test runs in its own temporary directory. Inputs are copied in under their plain names, so
// the paths given to orlex are relative to that directory.
class OrlexRun : public test_support::TempDirTest {
  protected:
    void copyData(std::initializer_list<std::string> names) {
        for (const std::string& name : names) {
            // With its default options, copy_file refuses a target that already exists. A name may
            // therefore be copied only once per test.
            fs::copy_file(test_support::sourcePath("orlex/tests/data/" + name), name);
        }
    }

    // Runs orlex in the temporary directory; programs in extraPath come first.
    static CommandResult orlex(const std::string& arguments, const std::string& extraPath = "") {
        // Programs in extraPath are found before the real engine builds. This lets a test replace
        // one engine program with a script.
        return test_support::runProgram("orlex", arguments, extraPath);
    }

    // Both ASSERT and EXPECT failures here end only this helper. The caller carries on with its
    // next marker.
    void expectBest(const CommandResult& result, const std::string& marker,
                    const std::vector<Family>& families) const {
        const std::optional<BestPoint> line = consoleLine(result.output, marker);
        ASSERT_TRUE(line.has_value()) << marker << " missing in:\n" << result.output;
        // The expected point comes from the analytic LOD of the families, evaluated at the
        // engine's thetas. The LOD gets a tolerance of 1e-5 and the theta of 1e-9, since the theta
        // is printed from a fixed grid.
        const BestPoint expected = bestOnEngineGrid(families);
        EXPECT_NEAR(line->lod, expected.lod, 1e-5) << marker;
        EXPECT_NEAR(line->theta, expected.theta, 1e-9) << marker;
    }

    void expectNoExchangeFiles() const {
        for (const std::string& name : exchangeFiles) {
            // EXPECT rather than ASSERT, so every leftover file is named in one failure report.
            EXPECT_FALSE(fs::exists(name)) << name << " was left behind";
        }
    }
};

TEST_F(OrlexRun, PhaseUnknownFamiliesGiveTheAnalyticLods) {
    copyData({"two_families.ped", "five_markers.map", "dominant.model"});
    const CommandResult result = orlex(
        "--singlepoint --post --ped two_families.ped --map five_markers.map "
        "--model dominant.model");
    ASSERT_EQ(result.status, 0) << result.output;
    // Markers M1 to M3 each have their own recombinant counts in the two families. The analytic
    // LOD of each is checked separately.
    expectBest(result, "M1", {{6, 1}, {4, 0}});
    expectBest(result, "M2", {{6, 0}, {4, 0}});
    expectBest(result, "M3", {{6, 2}, {4, 1}});
    // Homozygous fathers carry no linkage information: every LOD is 0 and
    // the engine's first block, theta 0.5, is reported.
    const std::optional<BestPoint> m4 = consoleLine(result.output, "M4");
    ASSERT_TRUE(m4.has_value()) << result.output;
    // With no information, every block's LOD is 0. The LOD check allows only print rounding.
    EXPECT_NEAR(m4->lod, 0.0, 1e-6);
    EXPECT_DOUBLE_EQ(m4->theta, 0.5);
    // M5 gets no console line at all. Instead the run reports that it skipped the marker.
    EXPECT_TRUE(contains(result.output, "Skipping marker M5, since no informative families found"));
    // The header is matched with its surrounding newlines, so it has to stand on lines of its own.
    EXPECT_TRUE(
        contains(result.output, "\nParametric Linkage analysis\nPhenotype: DISEASE_LOCUS\n"));
    EXPECT_TRUE(contains(result.output, "\nElapsed time: "));
    expectNoExchangeFiles();
}

// Whether the verbose output names the engine program as a started command,
// with the workers switch that the run's cores may add.
static bool startsEngine(const std::string& output, const std::string& program) {
    // regex_search finds the command anywhere in the output. The required newline right after the
    // name, or after " -w N", keeps "mlinkorlex" from matching the line of "mlinkorlexslow".
    return std::regex_search(output,
                             std::regex("External command: " + program + "( -w [0-9]+)?\n"));
}

TEST_F(OrlexRun, SlowEngineRunsTheSelectedMarkerOnly) {
    copyData({"two_families.ped", "five_markers.map", "dominant.model"});
    const CommandResult result = orlex(
        "--singlepoint --post --slow --verbose --marker M3 --ped two_families.ped "
        "--map five_markers.map --model dominant.model");
    ASSERT_EQ(result.status, 0) << result.output;
    // --slow selects the slow MLINK build.
    EXPECT_TRUE(startsEngine(result.output, "mlinkorlexslow")) << result.output;
    // The two verbose messages are checked as one string, with no newline between "outfile.dat"
    // and "External command". The test thus pins their exact adjacency.
    EXPECT_TRUE(contains(result.output,
                         "Running external program unknown to create "
                         "outfile.datExternal command: unknownorlex\n"));
    expectBest(result, "M3", {{6, 2}, {4, 1}});
    // --marker M3 restricts the analysis, so M1 gets no console line.
    EXPECT_FALSE(consoleLine(result.output, "M1").has_value());
}

TEST_F(OrlexRun, MarkerSelectionFileSetsTheMarkersAndTheirOrder) {
    copyData({"two_families.ped", "five_markers.map", "dominant.model"});
    // The selection file lists M3 before M1, with positions out of map order. The run has to
    // follow the file, not the map.
    writeText("only.txt", "CHROMOSOME POSITION MARKER\n1 0.0 M3\n1 5.0 M1\n");
    const CommandResult result = orlex(
        "--singlepoint --post --marker M2 --onlymarkers only.txt --ped two_families.ped "
        "--map five_markers.map --model dominant.model");
    ASSERT_EQ(result.status, 0) << result.output;
    expectBest(result, "M3", {{6, 2}, {4, 1}});
    expectBest(result, "M1", {{6, 1}, {4, 0}});
    // Both lines exist by the checks above, so neither find returns npos. The comparison therefore
    // tests only their order.
    EXPECT_LT(result.output.find("                  M3 "),
              result.output.find("                  M1 "));
    // The selection file overrides --marker M2, so M2 is not analysed.
    EXPECT_FALSE(consoleLine(result.output, "M2").has_value());
}

TEST_F(OrlexRun, NuclearAnalysisRunsTheOrdinaryEngineBuild) {
    copyData({"two_families.ped", "five_markers.map", "dominant.model"});
    const std::string input =
        " --post --marker M1 --ped two_families.ped --map five_markers.map --model dominant.model";
    // --slow applies to the whole-pedigree analysis only. The nuclear analysis after it still runs
    // the ordinary build.
    const CommandResult both = orlex("--singlepoint --nuclear --slow --verbose" + input);
    ASSERT_EQ(both.status, 0) << both.output;
    // The output is split at the nuclear header, so each half can be checked for its own engine
    // command and LODs.
    const size_t nuclear =
        both.output.find("\nParametric Linkage analysis for nuclear pedigrees\n");
    ASSERT_NE(nuclear, std::string::npos) << both.output;
    const std::string whole = both.output.substr(0, nuclear);
    const std::string components = both.output.substr(nuclear);
    EXPECT_TRUE(startsEngine(whole, "mlinkorlexslow")) << whole;
    EXPECT_TRUE(startsEngine(components, "mlinkorlex")) << components;
    EXPECT_TRUE(contains(components, "NucLodHom"));
    // Both families are nuclear already, so the component families give the same LODs.
    expectBest({0, whole}, "M1", {{6, 1}, {4, 0}});
    expectBest({0, components}, "M1", {{6, 1}, {4, 0}});

    // Without --singlepoint, --nuclear starts no parametric analysis. With --sibpair the run still
    // ends with status 0.
    const CommandResult withoutSinglepoint = orlex("--nuclear --sibpair" + input);
    EXPECT_EQ(withoutSinglepoint.status, 0) << withoutSinglepoint.output;
    EXPECT_FALSE(contains(withoutSinglepoint.output, "Parametric Linkage analysis"));
}

TEST_F(OrlexRun, XLinkedFamilyGivesTheAnalyticLod) {
    copyData({"xlinked.ped", "one_marker.map", "xlinked_dominant.model", "xlinked.dat"});
    // The mother's meioses to her sons are the informative ones.
    const CommandResult fromModel = orlex(
        "--singlepoint --post --xlinked --ped xlinked.ped --map one_marker.map "
        "--model xlinked_dominant.model");
    ASSERT_EQ(fromModel.status, 0) << fromModel.output;
    expectBest(fromModel, "M1", {{6, 1}});

    // --freq u takes the marker allele frequencies from the locus file given with --dat, instead
    // of the model file.
    const CommandResult fromLocusFile = orlex(
        "--singlepoint --post --xlinked --freq u --ped xlinked.ped --map one_marker.map "
        "--dat xlinked.dat");
    ASSERT_EQ(fromLocusFile.status, 0) << fromLocusFile.output;
    // The pedigrees carry all three alleles of the locus file.
    EXPECT_FALSE(contains(fromLocusFile.output, "contains less alleles")) << fromLocusFile.output;
    expectBest(fromLocusFile, "M1", {{6, 1}});
}

TEST_F(OrlexRun, LocusFileFrequenciesOfAllelesNobodyCarriesAreWarnedOfByMarker) {
    copyData({"xlinked.ped", "one_marker.map", "xlinked.dat"});
    // A fourth allele that no person carries, for both analyses that take the file's frequencies.
    std::string locusFile = readText("xlinked.dat");
    const std::string threeAlleles = "3 3\n0.3 0.3 0.4\n";
    // The text has to be present before it is replaced. Otherwise find returns npos, and replace
    // throws out_of_range rather than failing the test.
    ASSERT_TRUE(contains(locusFile, threeAlleles));
    // The locus now declares four alleles, with frequencies 0.3, 0.3, 0.3 and 0.1. The pedigrees
    // still carry only the first three.
    locusFile.replace(locusFile.find(threeAlleles), threeAlleles.size(), "3 4\n0.3 0.3 0.3 0.1\n");
    writeText("four_alleles.dat", locusFile);
    const CommandResult result = orlex(
        "--singlepoint --multipoint --wsize 1 --post --xlinked --freq u --ped xlinked.ped "
        "--map one_marker.map --dat four_alleles.dat");
    const std::string warning =
        "Warning: Pedigree file contains less alleles than defined in linkage data file for "
        "marker M1 (analyzing anyway)\n";
    // Once from the two-point and once from the multipoint analysis.
    int warnings = 0;
    // Each search starts one character past the previous hit, so each occurrence is counted
    // exactly once.
    for (auto at = result.output.find(warning); at != std::string::npos;
         at = result.output.find(warning, at + 1)) {
        ++warnings;
    }
    // Exactly two warnings: one from the two-point analysis and one from the multipoint analysis.
    // A third would mean the marker was warned of more than once per analysis.
    EXPECT_EQ(warnings, 2) << result.output;
}

TEST_F(OrlexRun, XLinkedDataWithoutMalePenetrancesAreRefused) {
    copyData({"xlinked.ped", "one_marker.map", "dominant.model"});
    const CommandResult result = orlex(
        "--singlepoint --post --xlinked --ped xlinked.ped --map one_marker.map "
        "--model dominant.model");
    // The refusal exits with 255 before any analysis header is printed.
    EXPECT_EQ(result.status, 255);
    EXPECT_TRUE(contains(result.output,
                         "Error: X-linked data (--xlinked) need a sex-linked "
                         "disease model with male penetrances"))
        << result.output;
    EXPECT_FALSE(contains(result.output, "Parametric Linkage analysis"));
}

TEST_F(OrlexRun, LoopedPedigreeIsBrokenByTheEngine) {
    // The mother's parents are first cousins; the loop's members are
    // unaffected and untyped, so they carry no linkage information.
    copyData({"looped.ped", "one_marker.map", "dominant.model"});
    const CommandResult result = orlex(
        "--singlepoint --post --verbose --ped looped.ped --map one_marker.map "
        "--model dominant.model");
    ASSERT_EQ(result.status, 0) << result.output;
    // The loop switch is passed to unknown. The trailing space before the newline is part of the
    // matched command line.
    EXPECT_TRUE(contains(result.output, "External command: unknownorlex -l \n"));
    expectBest(result, "M1", {{6, 1}});
    expectNoExchangeFiles();
}

TEST_F(OrlexRun, PreMakepedFileIsConvertedOnTheFly) {
    copyData({"two_families.pre", "five_markers.map", "dominant.model"});
    const CommandResult result =
        orlex("--singlepoint --ped two_families.pre --map five_markers.map --model dominant.model");
    ASSERT_EQ(result.status, 0) << result.output;
    expectBest(result, "M1", {{6, 1}, {4, 0}});
    expectBest(result, "M3", {{6, 2}, {4, 1}});
    // The converted pedigree file is a temporary file and is removed. The user's pre-MAKEPED file
    // stays where it was.
    EXPECT_FALSE(fs::exists("two_families.pre.linkage"));
    EXPECT_TRUE(fs::exists("two_families.pre"));
}

// Statuses 255 come from orlex's own input checks, 1 from the command-line parser, and 0 from
// --help, --version and the sib-pair warning.
TEST_F(OrlexRun, ExitStatuses) {
    copyData({"two_families.ped", "five_markers.map", "dominant.model"});
    const std::string input =
        " --post --ped two_families.ped --map five_markers.map --model dominant.model";
    struct Case {
        std::string arguments;
        int status;
        std::string output;
    };
    // Each case needs only the given substring in the output, not the whole text.
    const std::vector<Case> cases = {
        {"", 255, "Error: Pedigree file is not set\n"},
        {"--ped two_families.ped", 255, "Error: Map file is not set\n"},
        {"--ped two_families.ped --map five_markers.map", 255,
         "Error: Model file or Linkage locus file must be given\n"},
        {"--nosuchoption", 1, "PARSE ERROR"},
        {"--wsize", 1, "PARSE ERROR"},
        {"--steps five", 1, "PARSE ERROR"},
        {"--help", 0, "See ORLEX documentation for full information!"},
        {"--version", 0, "1.0.0"},
        {input, 255, "Error: No analysis selected"},
        {"--sibpair" + input, 0, "Warning: Sib pair linkage analysis (--sibpair) is not available"},
        {"--singlepoint --marker NOPE" + input, 255,
         "Error: Cannot find given marker NOPE (--marker) in the map file five_markers.map\n"},
        {"--singlepoint --phenotype NOPE" + input, 255,
         "Error: Cannot find given phenotype NOPE (--phenotype) in the pedigree file "
         "two_families.ped\n"},
        {"--mspause --map x", 255, "External command: PAUSE"},
    };
    // All cases run one after another in the same directory. Each case sees the same three copied
    // files.
    for (const Case& c : cases) {
        const CommandResult result = orlex(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments << "\n" << result.output;
        EXPECT_TRUE(contains(result.output, c.output)) << c.arguments << "\n" << result.output;
    }
}

// Each of these stops with an "Error: " line before an engine runs and
// leaves the user's files alone.
TEST_F(OrlexRun, BadOptionsAndInputsAreRefused) {
    copyData({"xlinked.ped", "one_marker.map", "xlinked_dominant.model", "xlinked.dat"});
    // A locus file that orlex rejects. Cases name it as "rejected", both with and without a model
    // file.
    writeText("broken.dat", "2 0 1 5\n0 0 0 0\n1 2\n2 2\n");
    // A phenotype column whose values, 0.7 and 1.3, are not affection codes.
    writeText("quantitative.phen", "1 LEVEL\n1 1 0.7\n1 2 1.3\n");
    // Allele 4 of a marker whose locus declares alleles 1 to 3.
    std::string undeclared = readText("xlinked.ped");
    // 24 is the length of the searched text. Only its last allele, 2, becomes 4. If the text were
    // absent, find would return npos and replace would throw.
    undeclared.replace(undeclared.find("1 2 0 0 3 0 0 2 0 2  1 2"), 24, "1 2 0 0 3 0 0 2 0 2  1 4");
    writeText("undeclared.ped", undeclared);
    // A locus file with three loci, while the map has one marker. This is used to check the loci
    // count.
    writeText("three_loci.dat",
              "3 0 1 5\n0 0 0 0\n1 2 3\n1 2\n0.999 0.001\n1\n0 1 1\n0 1\n3 3\n0.3 0.3 0.4\n"
              "3 2\n0.5 0.5\n0 0\n0.5 0.1\n1 0.1 0.45\n");
    // A snapshot of the user's pedigrees. Every refusal must leave it unchanged.
    const std::string userPedigrees = readText("xlinked.ped");
    const std::string base = "--singlepoint --post --xlinked --map one_marker.map ";
    const std::string model = " --model xlinked_dominant.model";
    struct Case {
        std::string arguments;
        std::string error;
    };
    // Each case must stop with status 255 and its own error, before any analysis header.
    const std::vector<Case> cases = {
        {base + "--ped pedfile.dat" + model,
         "Error: Input file pedfile.dat (--ped) is the engine's file pedfile.dat"},
        {"--singlepoint --post --ped xlinked.ped --map ./outfile.dat" + model,
         "Error: Input file ./outfile.dat (--map) is the engine's file outfile.dat"},
        // unknown writes this scratch file, and the clean-up removes it too.
        {base + "--ped countfile.dat" + model,
         "Error: Input file countfile.dat (--ped) is the engine's file countfile.dat"},
        {base + "--ped xlinked.ped --freq m" + model,
         "Error: Unknown allele frequency type \"m\" given with --freq: use a, f or u"},
        {base + "--ped xlinked.ped --freq u" + model,
         "Error: Allele frequency type u takes the marker allele frequencies from a LINKAGE "
         "locus file: give one with --dat"},
        {base + "--ped xlinked.ped --dat three_loci.dat",
         "Error: The LINKAGE locus file three_loci.dat has 3 loci, but the map file "
         "one_marker.map has 1 markers"},
        {base + "--ped xlinked.ped --dat broken.dat",
         "Error: The LINKAGE locus file broken.dat was rejected and no model file was "
         "given: correct the file, or give the disease model with --model"},
        // The engine reads the phenotype as an affection status and crashes.
        {base + "--ped xlinked.ped --phen quantitative.phen" + model,
         "Error: Phenotype LEVEL of person 1 of pedigree 1 is 0.7 (phenotype file "
         "quantitative.phen), but the engine reads it as an affection status: use 1 "
         "(unaffected), 2 (affected) or 0, x, - or . (unknown)"},
        // The engine would take allele 4's frequency from no locus entry.
        {base + "--ped undeclared.ped --freq u --dat xlinked.dat",
         "Error: Pedigree file undeclared.ped, line 2: allele 4 of person 2 of pedigree 1 at "
         "marker M1 is not declared by the LINKAGE locus file xlinked.dat, whose locus of that "
         "marker has the alleles 1 to 3"},
        {base + "--ped xlinked.ped --freq u --dat broken.dat" + model,
         "Error: Allele frequency type u needs the LINKAGE locus file broken.dat, which was "
         "rejected: correct the file, or count the marker allele frequencies from the pedigrees "
         "with --freq a (or --freq f)"},
        {base + "--ped xlinked.ped --freq u --dat missing.dat" + model,
         "Error: Allele frequency type u needs the LINKAGE locus file missing.dat, which could "
         "not be read: correct the file, or count the marker allele frequencies from the "
         "pedigrees with --freq a (or --freq f)"},
    };
    for (const Case& c : cases) {
        // Before each case, any file with an engine name left by an earlier case is removed. It is
        // recreated from xlinked.ped only when this case passes it with --ped, so each case starts
        // from a known directory.
        const std::vector<std::string> userExchangeFiles = {"pedfile.dat", "countfile.dat"};
        for (const std::string& name : userExchangeFiles) {
            // fs::remove reports no error when the file is absent.
            fs::remove(name);
            if (contains(c.arguments, "--ped " + name)) {
                fs::copy_file("xlinked.ped", name);
            }
        }
        const CommandResult result = orlex(c.arguments);
        EXPECT_EQ(result.status, 255) << c.arguments << "\n" << result.output;
        EXPECT_TRUE(contains(result.output, c.error)) << c.arguments << "\n" << result.output;
        EXPECT_FALSE(contains(result.output, "Parametric Linkage analysis")) << c.arguments;
        // When a user's file has an engine file's name, it has to come through both the refusal
        // and orlex's clean-up with its content unchanged.
        for (const std::string& name : userExchangeFiles) {
            if (contains(c.arguments, "--ped " + name)) {
                // Neither the refusal nor the clean-up touched the user's file.
                ASSERT_TRUE(fs::exists(name)) << c.arguments;
                EXPECT_EQ(readText(name), userPedigrees) << c.arguments;
            }
        }
    }
    // The original pedigree file is checked once more, after all cases.
    EXPECT_EQ(readText("xlinked.ped"), userPedigrees);
}

TEST_F(OrlexRun, ExchangeFileLinkedToAnInputIsRefused) {
    copyData({"xlinked.ped", "one_marker.map", "xlinked_dominant.model"});
    const std::string userPedigrees = readText("xlinked.ped");
    fs::create_directory("work");
    // The link in work has the engine's pedfile.dat name but points at the input. The refusal must
    // see through the link to the file it names.
    fs::create_symlink("../xlinked.ped", "work/pedfile.dat");
    fs::current_path("work");
    const CommandResult result = orlex(
        "--singlepoint --post --xlinked --ped ../xlinked.ped --map ../one_marker.map "
        "--model ../xlinked_dominant.model");
    // The working directory is restored before the checks, so the relative path read next refers
    // to the test's own directory.
    fs::current_path("..");
    EXPECT_EQ(result.status, 255) << result.output;
    EXPECT_TRUE(contains(
        result.output, "Error: Input file ../xlinked.ped (--ped) is the engine's file pedfile.dat"))
        << result.output;
    EXPECT_EQ(readText("xlinked.ped"), userPedigrees);
    // The run neither removed nor replaced the user's link.
    EXPECT_TRUE(fs::is_symlink("work/pedfile.dat"));
}

TEST_F(OrlexRun, UnreadableLocusFileFallsBackToTheModelWithAWarning) {
    copyData({"xlinked.ped", "one_marker.map", "xlinked_dominant.model"});
    writeText("broken.dat", "2 0 1 5\n0 0 0 0\n1 2\n2 2\n");
    const CommandResult result = orlex(
        "--singlepoint --post --xlinked --ped xlinked.ped --map one_marker.map "
        "--dat broken.dat --model xlinked_dominant.model");
    ASSERT_EQ(result.status, 0) << result.output;
    // The fallback is announced, and the LOD then matches the model-file run above.
    EXPECT_TRUE(contains(result.output,
                         "Warning: The LINKAGE locus file broken.dat was rejected; building "
                         "it from the model file xlinked_dominant.model instead\n"));
    expectBest(result, "M1", {{6, 1}});
}

// Stand-ins for the MLINK build show how the program meets an engine that
// fails, or that succeeds without leaving results.
TEST_F(OrlexRun, EngineFailuresStopTheRun) {
    copyData({"xlinked.ped", "one_marker.map", "xlinked_dominant.model"});
    // Scripts written here under the engine's name are found before the real build, through
    // extraPath.
    fs::create_directory("fake");
    const std::string arguments =
        "--singlepoint --post --xlinked --ped xlinked.ped --map one_marker.map "
        "--model xlinked_dominant.model";
    struct Case {
        std::string script;
        std::string error;
    };
    // Three failures: a nonzero exit, a success that writes no outfile.dat, and a real run whose
    // result file is cut short.
    const std::vector<Case> cases = {
        {"exit 3", "\n" + std::string(66, '*') +
                       "\nError in executing MLINK: mlinkorlex\n\n"
                       "Something is wrong....\n" +
                       std::string(66, '*') + "\n\nAborting program!\n"},
        {"exit 0", "Error: The engine left no results in outfile.dat for marker M1\n"},
        // Cut at a block boundary: the file reads without a fault.
        {"\"" + test_support::enginePath("mlinkorlex").string() +
             "\" && sed -i '/^THETAS  0.100/,$d' outfile.dat",
         "Error: outfile.dat for marker M1 holds 6 of the 26 recombination fractions that the "
         "engine evaluates (0.5, then 0 to 0.48 by 0.02): the file ends before theta 0.1\n"},
    };
    for (const Case& c : cases) {
        // The script is rewritten for each case, so only that case's behaviour is in effect.
        writeText("fake/mlinkorlex", "#!/bin/sh\n" + c.script + "\n");
        // owner_all replaces the mode with read, write and execute for the owner, so the shell can
        // run the script.
        fs::permissions("fake/mlinkorlex", fs::perms::owner_all);
        const CommandResult result = orlex(arguments, (dir() / "fake").string());
        EXPECT_EQ(result.status, 255) << c.script << "\n" << result.output;
        EXPECT_TRUE(contains(result.output, c.error)) << c.script << "\n" << result.output;
        // A failed engine run must print no result line for the marker.
        EXPECT_FALSE(consoleLine(result.output, "M1").has_value()) << result.output;
        expectNoExchangeFiles();
    }
}

// The user's entries of the engine's names are never overwritten, written
// through or removed: the run stops before its first engine file.
TEST_F(OrlexRun, EngineNamedEntriesInTheWorkingDirectoryStopTheRun) {
    copyData({"xlinked.ped", "one_marker.map", "xlinked_dominant.model"});
    fs::create_directory("elsewhere");
    writeText("elsewhere/notes.txt", "the user's notes\n");
    const std::string arguments =
        "--singlepoint --post --xlinked --ped xlinked.ped --map one_marker.map "
        "--model xlinked_dominant.model";
    struct Case {
        std::string name;
        bool link;
        std::string error;
    };
    // A plain file and two links, with the names of an engine file and a report. Each one must
    // stop the run before the engine writes anything.
    const std::vector<Case> cases = {
        {"datafile.dat", false,
         "Error: datafile.dat already exists in the working directory: the engine would "
         "overwrite it and the clean-up remove it: run in a directory without it, or remove it "
         "with: rm -f datafile.dat\n"},
        {"stream.dat", true, "Error: stream.dat (a link) already exists in the working directory"},
        {"mendel.err", true,
         "Error: mendel.err in the working directory is a link, and the report is never written "
         "through one: run in a directory without it, or remove it\n"},
    };
    for (const Case& c : cases) {
        // The link points at a file elsewhere. Writing through the link would change that file's
        // content.
        if (c.link) {
            fs::create_symlink("elsewhere/notes.txt", c.name);
        } else {
            writeText(c.name, "the user's file\n");
        }
        const CommandResult result = orlex(arguments);
        EXPECT_EQ(result.status, 255) << c.name << "\n" << result.output;
        EXPECT_TRUE(contains(result.output, c.error)) << c.name << "\n" << result.output;
        EXPECT_FALSE(consoleLine(result.output, "M1").has_value()) << result.output;
        // For a link, the target's content is checked. For a plain file, the file's own content is
        // checked.
        EXPECT_EQ(readText(c.link ? "elsewhere/notes.txt" : c.name),
                  c.link ? "the user's notes\n" : "the user's file\n")
            << c.name;
        // The entry keeps its kind: a link stays a link, and a file is not replaced by one.
        EXPECT_EQ(fs::is_symlink(c.name), c.link) << c.name;
        // The entry is removed before the next case, so each case meets only its own entry. For a
        // link, remove deletes the link and not its target.
        fs::remove(c.name);
        expectNoExchangeFiles();
    }
    // An input named like a report is refused like the exchange files.
    fs::copy_file("one_marker.map", "family.err");
    const CommandResult input = orlex(
        "--singlepoint --post --xlinked --ped xlinked.ped --map family.err "
        "--model xlinked_dominant.model");
    EXPECT_EQ(input.status, 255) << input.output;
    EXPECT_TRUE(contains(input.output,
                         "Error: Input file family.err (--map) is the report family.err in the "
                         "working directory"))
        << input.output;
}

// The statistics files are written before the other inputs are read: their
// folder is checked before anything is.
TEST_F(OrlexRun, StatisticsThatCannotBeWrittenStopTheRunBeforeItReads) {
    copyData({"xlinked.ped", "one_marker.map", "xlinked_dominant.model"});
    // --stats with a prefix in a folder that does not exist.
    const CommandResult result = orlex(
        "--singlepoint --stats --prefix no/such/folder/run --post --xlinked --ped xlinked.ped "
        "--map one_marker.map --model xlinked_dominant.model");
    EXPECT_EQ(result.status, 255) << result.output;
    EXPECT_TRUE(contains(result.output,
                         "Error: Output file no/such/folder/run_markerinfo_statistics.info cannot "
                         "be written: the folder no/such/folder does not exist"))
        << result.output;
    // The run stops before the output line containing "prefix: ", so it fails before going
    // further.
    EXPECT_FALSE(contains(result.output, "prefix: ")) << result.output;
    expectNoExchangeFiles();
}

// A marker with one allele more than the engine build holds crashed it;
// now the input is refused before any engine file is written.
TEST_F(OrlexRun, MarkersBeyondTheEngineLimitAreRefusedBeforeTheEngineRuns) {
    copyData({"one_marker.map", "dominant.model"});
    // One allele more than the build's limit, so the error must name both numbers.
    const int alleles = orlexEngineLimits.alleles + 1;
    std::string trios;
    // Each trio pedigree uses up to four new alleles, 4t+1 to 4t+4, capped at the total. For
    // instance, with 9 alleles, t runs from 0 to 2, and the last pedigree uses 9 for all four
    // slots.
    for (int t = 0; 4 * t < alleles; ++t) {
        const auto allele = [&](int i) { return std::to_string(std::min(4 * t + i, alleles)); };
        const std::string pedigree = std::to_string(t + 1);
        // Father 1, mother 2 and child 3 are written as pre-MAKEPED lines. The child gets the
        // father's first allele and the mother's first, so every trio is consistent.
        trios += pedigree + " 1 0 0 1 2 " + allele(1) + " " + allele(2) + "\n" + pedigree +
                 " 2 0 0 2 1 " + allele(3) + " " + allele(4) + "\n" + pedigree + " 3 1 2 1 2 " +
                 allele(1) + " " + allele(3) + "\n";
    }
    writeText("trios.pre", trios);
    const CommandResult result =
        orlex("--singlepoint --ped trios.pre --map one_marker.map --model dominant.model");
    EXPECT_EQ(result.status, 255) << result.output;
    EXPECT_TRUE(contains(result.output,
                         "Error: Marker M1 of pedigree file trios.pre (rare "
                         "alleles merged) has " +
                             std::to_string(alleles) + " alleles, more than the " +
                             std::to_string(orlexEngineLimits.alleles) +
                             " the engine build holds\n"))
        << result.output;
    // No engine error banner: the limit check comes before any engine run.
    EXPECT_FALSE(contains(result.output, "Error in executing")) << result.output;
    expectNoExchangeFiles();
}

// ---------------------------------------------------------------------------
// Liability classes. Each family has an affected father heterozygous 1/2 at
// the marker and an unaffected mother 3/3, both of class 1 (so the father
// carries one trait allele and the mother none). A child whose phenotype has
// probability a when it carries the trait allele and u when it does not
// contributes (1 - theta) a + theta u when it got the father's marker allele
// that goes with the trait allele in the phase considered, and
// theta a + (1 - theta) u otherwise; the two phases are equally likely, so
// Z(theta) = log10(sum over phases of prod f / (2 prod (a + u) / 2)).
// Classes: 1 fully penetrant (0, 1, 1): fully informative; 2 the same
// penetrance 0.5 for every genotype: the child adds nothing; 3 (0, 0.8, 0.8).

struct ClassChild {
    // The marker allele, 1 or 2, that the child got from the heterozygous father.
    int paternalAllele;
    bool affected;
    // Numbered 1 to 3, as in the penetrance table of classFamiliesLod and the locus files.
    int liabilityClass;
};
using ClassFamily = std::vector<ClassChild>;

// Two families. Children of class 2 add nothing to the LOD, and the class 3 and class 1 children
// fix its value.
static const std::vector<ClassFamily> classFamilies = {
    {{1, true, 1},
     {1, true, 1},
     {2, false, 1},
     {2, false, 1},
     {2, true, 1},
     {1, false, 2},
     {2, true, 2},
     {1, true, 3},
     {1, false, 3}},
    {{2, true, 1}, {1, false, 1}, {2, true, 2}, {1, true, 2}, {1, false, 3}, {2, false, 3}},
};

// The locus file declares the three classes with the penetrance rows of the comment above, and a
// marker with three alleles.
static const char* const threeClassLocusFile =
    "2 0 0 5\n0 0.0 0.0 0\n1 2\n1 2\n0.99999 0.00001\n3\n0 1 1\n0.5 0.5 0.5\n0 0.8 0.8\n"
    "3 3\n0.3 0.3 0.4\n0 0\n0.0\n1 0.1 0.45\n";
// The same locus file with only the fully penetrant class.
static const char* const oneClassLocusFile =
    "2 0 0 5\n0 0.0 0.0 0\n1 2\n1 2\n0.99999 0.00001\n1\n0 1 1\n"
    "3 3\n0.3 0.3 0.4\n0 0\n0.0\n1 0.1 0.45\n";

// The engine turns ln likelihoods into LOD scores with ln 10 rounded to
// 2.30259: 2e-6 of a LOD, which shows at 1e-5 once the LOD is below -5.
static constexpr double engineLn10 = 2.30259;

// With oneClass every child counts as class 1.
static double classFamiliesLod(double theta, bool oneClass) {
    // The table gives the probability of being affected: column 0 for a non-carrier and column 1
    // for a carrier. It is indexed by class minus 1.
    const auto penetrance = [](int liabilityClass, bool carrier) {
        const double affected[][2] = {{0.0, 1.0}, {0.5, 0.5}, {0.0, 0.8}};
        return affected[liabilityClass - 1][carrier ? 1 : 0];
    };
    double lod = 0.0;
    for (const ClassFamily& family : classFamilies) {
        double phases = 0.0;
        // This starts at 2, the factor of the two phases. With the per-child (a+u)/2 terms, it
        // forms the denominator 2 prod (a+u)/2 of the comment above.
        double unlinked = 2.0;
        // Each pass takes one paternal allele to be in phase with the trait allele. The two
        // products are summed.
        for (const int traitAllele : {1, 2}) {
            double product = 1.0;
            for (const ClassChild& child : family) {
                // With oneClass, class 1 is used for every child, matching the one-class locus
                // file.
                const int k = oneClass ? 1 : child.liabilityClass;
                const double a = child.affected ? penetrance(k, true) : 1 - penetrance(k, true);
                const double u = child.affected ? penetrance(k, false) : 1 - penetrance(k, false);
                const bool withTrait = child.paternalAllele == traitAllele;
                // For a fully penetrant affected child that carries the in-phase allele, a=1 and
                // u=0, so the factor is 1-theta. A class 2 child gets 0.5 in either phase and 0.5
                // in unlinked, so the two cancel.
                product *= withTrait ? (1 - theta) * a + theta * u : theta * a + (1 - theta) * u;
                // The unlinked product is built on the first pass only, so each child enters it
                // once.
                if (traitAllele == 1) {
                    unlinked *= (a + u) / 2;
                }
            }
            phases += product;
        }
        // The division is by the engine's rounded ln 10 rather than a true log10, so the reference
        // values carry the same rounding as the engine's output.
        lod += std::log(phases / unlinked) / engineLn10;
    }
    return lod;
}

// The families as a pedigree file: post-MAKEPED with pointer columns, or
// pre-MAKEPED; with or without the liability-class column.
static std::string classFamiliesFile(bool postMakeped, bool classColumn) {
    std::ostringstream file;
    const auto line = [&](size_t pedigree, int id, int father, int mother, int firstChild,
                          int nextSib, int sex, bool affected, int liabilityClass,
                          const std::string& genotype) {
        // Each line starts with the pedigree, person, father and mother, with 0 for founders.
        file << pedigree << ' ' << id << ' ' << father << ' ' << mother << ' ';
        if (postMakeped) {
            // The next-sibling pointer is written twice, as paternal and maternal sibling, since
            // all children share both parents. The proband flag is set only for person 1.
            file << firstChild << ' ' << nextSib << ' ' << nextSib << ' ' << sex << ' '
                 << (id == 1 ? 1 : 0) << ' ';
        } else {
            file << sex << ' ';
        }
        // Affection is written as 2 for affected and 1 for unaffected.
        file << (affected ? 2 : 1) << ' ';
        if (classColumn) {
            file << liabilityClass << ' ';
        }
        file << genotype << '\n';
    };
    for (size_t f = 0; f < classFamilies.size(); ++f) {
        const ClassFamily& children = classFamilies[f];
        // The father is affected, of class 1 and heterozygous 1 2. Both parents point to child 3
        // as the first offspring.
        line(f + 1, 1, 0, 0, 3, 0, 1, true, 1, "1 2");
        line(f + 1, 2, 0, 0, 3, 0, 2, false, 1, "3 3");
        for (size_t i = 0; i < children.size(); ++i) {
            const int id = static_cast<int>(i) + 3;
            // Each child points to the next child's id, and the last child points to 0.
            const int next = i + 1 < children.size() ? id + 1 : 0;
            // The children's sexes alternate. Every child carries the father's allele and the
            // mother's allele 3.
            line(f + 1, id, 1, 2, 0, next, 1 + static_cast<int>(i % 2), children[i].affected,
                 children[i].liabilityClass, std::to_string(children[i].paternalAllele) + " 3");
        }
    }
    return file.str();
}

class OrlexLiabilityClasses : public OrlexRun {
  protected:
    void SetUp() override {
        OrlexRun::SetUp();
        copyData({"one_marker.map"});
        writeText("classes.ped", classFamiliesFile(true, true));
        writeText("classes.pre", classFamiliesFile(false, true));
        writeText("one_class.ped", classFamiliesFile(true, false));
        writeText("three_classes.dat", threeClassLocusFile);
        writeText("one_class.dat", oneClassLocusFile);
        // The engine's result file of each run is kept beside the run.
        fs::create_directory("keep");
        // The script runs the real engine with its arguments. It copies outfile.dat aside before
        // orlex's clean-up removes it, then exits with the engine's status, so failures still
        // reach orlex.
        writeText("keep/mlinkorlex", "#!/bin/sh\n\"" +
                                         test_support::enginePath("mlinkorlex").string() +
                                         "\" \"$@\"\nstatus=$?\n"
                                         "cp outfile.dat engine_outfile.dat\nexit $status\n");
        fs::permissions("keep/mlinkorlex", fs::perms::owner_all);
    }

    CommandResult run(const std::string& arguments) const {
        // Every run is single-point on the one-marker map, with the keeping script found first.
        return orlex("--singlepoint --map one_marker.map " + arguments, (dir() / "keep").string());
    }

    // The best point on the engine's grid and every block with theta > 0 of
    // the engine's result file.
    void expectLods(const CommandResult& result, bool oneClass) const {
        // The engine's grid: 0.5, then 0 to 0.48 by 0.02, 26 values in all.
        std::vector<double> thetas = {0.5};
        for (int step = 0; step <= 24; ++step) {
            thetas.push_back(step * 0.02);
        }
        BestPoint best{-std::numeric_limits<double>::infinity(), 0.0};
        for (const double theta : thetas) {
            // Theta 0 is given minus infinity, so it can never become the best point.
            const double lod = theta > 0 ? classFamiliesLod(theta, oneClass)
                                         : -std::numeric_limits<double>::infinity();
            // A later theta replaces the best only when it is more than 1e-9 higher. Among ties,
            // the earlier theta, such as 0.5, is kept.
            if (lod > best.lod + 1e-9) {
                best = {lod, theta};
            }
        }
        const std::optional<BestPoint> line = consoleLine(result.output, "M1");
        ASSERT_TRUE(line.has_value()) << result.output;
        EXPECT_NEAR(line->lod, best.lod, 1e-5);
        EXPECT_NEAR(line->theta, best.theta, 1e-9);

        std::istringstream engineFile(readText("engine_outfile.dat"));
        MLinkMarker marker;
        // Stdout is captured and discarded, so messages printed by the reader do not mix into the
        // test output.
        testing::internal::CaptureStdout();
        const bool read = readTwoPointBlocks(engineFile, "engine_outfile.dat", 2, marker);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(read);
        // The kept file must hold all 26 blocks.
        ASSERT_EQ(marker.getLikelihoodsNames().size(), 26u);
        for (const double theta : thetas) {
            if (theta > 0) {
                // Every block with theta above 0 is compared with the analytic LOD, not only the
                // best one.
                ASSERT_NE(marker.getLikelihoods(theta), nullptr) << theta;
                EXPECT_NEAR(marker.getLikelihoods(theta)->getLodScore(),
                            classFamiliesLod(theta, oneClass), 1e-5)
                    << "theta " << theta;
            }
        }
    }
};

TEST_F(OrlexLiabilityClasses, TheEngineGetsEachPersonsClassAndTheLodsAreAnalytic) {
    const CommandResult result = run("--post --liab --ped classes.ped --dat three_classes.dat");
    ASSERT_EQ(result.status, 0) << result.output;
    expectLods(result, false);
    // The class is the trait's, not a phenotype of its own.
    EXPECT_FALSE(contains(result.output, "Phenotype: LIABILITY_CLASS")) << result.output;
    expectNoExchangeFiles();

    // The same families as one class.
    const CommandResult oneClass = run("--post --ped one_class.ped --dat one_class.dat");
    ASSERT_EQ(oneClass.status, 0) << oneClass.output;
    expectLods(oneClass, true);
    // At theta 0.1 the classes change the LOD by more than 0.1. The first run could therefore not
    // have passed by ignoring them.
    EXPECT_GT(std::abs(classFamiliesLod(0.1, true) - classFamiliesLod(0.1, false)), 0.1);
}

TEST_F(OrlexLiabilityClasses, AConvertedPreMakepedFileGivesTheSameLods) {
    const CommandResult result = run("--liab --ped classes.pre --dat three_classes.dat");
    ASSERT_EQ(result.status, 0) << result.output;
    expectLods(result, false);
    // As with the pre-MAKEPED run without classes, the converted file is removed after the run.
    EXPECT_FALSE(fs::exists("classes.pre.linkage"));
}

TEST_F(OrlexLiabilityClasses, TheModelFileAndTheNuclearFamiliesCarryTheClassesToo) {
    // A model file with three classes, using the same penetrance rows as three_classes.dat.
    writeText("three_classes.model", "0 0.00001 3\n0 1 1\n0.5 0.5 0.5\n0 0.8 0.8\n");
    const CommandResult result =
        run("--post --liab --nuclear --ped classes.ped --model three_classes.model");
    ASSERT_EQ(result.status, 0) << result.output;
    // The split gives each analysis's console line to expectLods on its own. Both calls read the
    // one kept result file.
    const size_t nuclear =
        result.output.find("\nParametric Linkage analysis for nuclear pedigrees\n");
    ASSERT_NE(nuclear, std::string::npos) << result.output;
    // The families are nuclear already: their components give the same LODs,
    // and the result file kept is the nuclear run's.
    expectLods({0, result.output.substr(0, nuclear)}, false);
    expectLods({0, result.output.substr(nuclear)}, false);
}

TEST_F(OrlexLiabilityClasses, ClassesTheTraitLocusDoesNotHaveStopTheRunAtInput) {
    struct Case {
        std::string arguments;
        std::string error;
    };
    // Each case must stop at input with status 255, before any analysis header.
    const std::vector<Case> cases = {
        {"--post --liab --phenotype LIABILITY_CLASS --ped classes.ped --dat three_classes.dat",
         "Error: LIABILITY_CLASS is the liability class of the trait beside it, not a phenotype "
         "to analyse: name an affection phenotype with --phenotype\n"},
        {"--post --ped one_class.ped --dat three_classes.dat",
         "Error: The trait locus of the LINKAGE locus file three_classes.dat declares 3 "
         "liability classes, but the pedigree file one_class.ped is read without a "
         "liability-class column, so its persons are all of 1 liability class\n"},
        // Persons are met in the order of their ids as text: 1, 10, 11, 2, ...
        {"--post --liab --ped classes.ped --dat one_class.dat",
         "Error: Pedigree file classes.ped: person 10 of pedigree 1 has liability class 3, but "
         "the trait locus of the LINKAGE locus file one_class.dat declares 1 liability class\n"},
        {"--liab --ped classes.pre --dat one_class.dat",
         "Error: Pedigree file classes.pre: person 10 of pedigree 1 has liability class 3, but "
         "the trait locus of the LINKAGE locus file one_class.dat declares 1 liability class\n"},
    };
    // All cases use the same files, written once in SetUp.
    for (const Case& c : cases) {
        const CommandResult result = run(c.arguments);
        EXPECT_EQ(result.status, 255) << c.arguments << "\n" << result.output;
        EXPECT_TRUE(contains(result.output, c.error)) << c.arguments << "\n" << result.output;
        EXPECT_FALSE(contains(result.output, "Parametric Linkage analysis")) << c.arguments;
    }
}
