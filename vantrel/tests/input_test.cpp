// vantrel's input: the pedigree file in both formats with case and control
// singletons in both map layouts, the phenotype file, the marker list, the
// marker and phenotype selection, and the inputs that stop a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "marker_map.h"
#include "records.h"
#include "test_support.h"
#include "vantrel.h"

namespace fs = std::filesystem;
using test_support::readText;
using test_support::writeText;

namespace {

// Two nuclear families of 4 and 3 persons typed at M1, M2 and M3; M3 is
// monomorphic in every file. The same families in both formats.
const char* const preMakeped =
    "1 1 0 0 1 1  1 2  1 3  1 1\n"
    "1 2 0 0 2 1  1 1  2 3  1 1\n"
    "1 3 1 2 1 2  1 1  1 2  1 1\n"
    "1 4 1 2 2 2  2 1  3 3  1 1\n"
    "2 1 0 0 1 1  1 1  2 2  1 1\n"
    "2 2 0 0 2 2  1 2  2 3  1 1\n"
    "2 3 1 2 2 2  1 2  2 2  1 1\n";

// The same seven persons in LINKAGE post-makeped form. After pedigree, person, father and mother
// come first offspring, next paternal sib, next maternal sib, sex and proband. Then come the
// affection status and the genotypes. For example, person 1 1 points to first offspring 3, and
// person 1 3 points to sibling 4 on both sides.
const char* const postMakeped =
    "1 1 0 0 3 0 0 1 1 1  1 2  1 3  1 1\n"
    "1 2 0 0 3 0 0 2 0 1  1 1  2 3  1 1\n"
    "1 3 1 2 0 4 4 1 0 2  1 1  1 2  1 1\n"
    "1 4 1 2 0 0 0 2 0 2  2 1  3 3  1 1\n"
    "2 1 0 0 3 0 0 1 1 1  1 1  2 2  1 1\n"
    "2 2 0 0 3 0 0 2 0 2  1 2  2 3  1 1\n"
    "2 3 1 2 0 0 0 2 0 2  1 2  2 2  1 1\n";

// A map of the markers named, in the own layout or PLINK's four columns.
std::string mapText(const std::vector<std::string>& markers, bool plink) {
    // The own layout starts with a header line; the PLINK layout has none.
    std::string text = plink ? "" : "CHROMOSOME haldane MARKER\n";
    for (std::size_t i = 0; i < markers.size(); ++i) {
        // Positions grow with the marker's index: M1 at 0 cM, M2 at 10 and M3 at 20, with PLINK
        // base-pair positions 0, 1000 and 2000.
        const std::string cM = std::to_string(10 * i);
        // PLINK's column order is chromosome, marker, cM, base pair. The own layout is chromosome,
        // cM, marker.
        text += plink ? "1 " + markers[i] + " " + cM + " " + std::to_string(1000 * i) + "\n"
                      : "1 " + cM + " " + markers[i] + "\n";
    }
    return text;
}

// post picks fam.ped with --post instead of fam.pre; plink picks the four-column map with
// --plinkmap.
struct Layout {
    const char* name;
    bool post;
    bool plink;
};

// Names each parameter in test output instead of printing its bytes.
void PrintTo(const Layout& layout, std::ostream* os) {
    *os << layout.name;
}

// Each test runs in a temporary working directory from TempDirTest and gets a fresh vantrel, so no
// state or file carries over from one test to the next.
class VantrelInputTest : public test_support::TempDirTest {
  protected:
    // The base SetUp runs first, so the files below are written into the test's own directory.
    void SetUp() override {
        TempDirTest::SetUp();
        writeText("fam.pre", preMakeped);
        writeText("fam.ped", postMakeped);
        writeText("fam.map", mapText({"M1", "M2", "M3"}, false));
        writeText("dominant.model", "0 0.001 1\n0 1 1\n");
    }

    // Parses the arguments (after the program name) and reads the input,
    // keeping what was printed.
    bool read(std::vector<std::string> arguments) { return read(vantrel, std::move(arguments)); }

    // read_input_files runs only when parsing succeeded. Capture always ends with
    // GetCapturedStdout, so output holds the messages of whichever step stopped. The result is
    // true only if both steps succeed.
    bool read(Vantrel& into, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "vantrel");
        test_support::Arguments words(std::move(arguments));
        testing::internal::CaptureStdout();
        const bool parsed = into.parse_cmdline_arguments(words.argc(), words.argv());
        const bool read = parsed && into.read_input_files();
        output = testing::internal::GetCapturedStdout();
        return read;
    }

    // Keeps only run()'s messages, replacing those of the read.
    bool run() {
        testing::internal::CaptureStdout();
        const bool ran = vantrel.run();
        output = testing::internal::GetCapturedStdout();
        return ran;
    }

    // A substring test, so a check may give part of a message or several lines joined by line
    // feeds.
    bool printed(const std::string& text) const { return output.find(text) != std::string::npos; }

    // Tests that need a second independent run build another Vantrel and pass it to read(into,
    // ...), so flags from the first parse do not carry over.
    Vantrel vantrel;
    std::string output;
};

// ---- Pedigrees with cases and controls, in every format and layout

class VantrelLayoutTest : public VantrelInputTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(VantrelLayoutTest, CasesAndControlsBecomeDummyPedigreesBesideTheFamilies) {
    const Layout& layout = GetParam();
    // The main map is rewritten in the layout under test; the fixture's default is the own layout.
    writeText("fam.map", mapText({"M1", "M2", "M3"}, layout.plink));
    // The case map lists the same markers as the main map, in the same order.
    writeText("cases.map", mapText({"M1", "M2", "M3"}, layout.plink));
    // The control map names its markers in another order than the main map.
    writeText("controls.map", mapText({"M2", "M1"}, layout.plink));
    // In each singleton file here, the first line equals the number of markers in its map (3 for
    // cases, 2 for controls). Each person line is an id, a sex, then one genotype pair per map
    // marker in that map's order. For example, control c has "2 3" at M2 and "1 1" at M1.
    writeText("cases.gt", "3\na 1 1 2 1 3 1 1\nb 2 2 2 3 3 1 1\n");
    writeText("controls.gt", "2\nc 1 2 3 1 1\nd 2 2 2 1 2\ne 1 3 3 2 2\n");
    std::vector<std::string> arguments{"-p",           layout.post ? "fam.ped" : "fam.pre",
                                       "-m",           "fam.map",
                                       "--casemap",    "cases.map",
                                       "--casegt",     "cases.gt",
                                       "--controlmap", "controls.map",
                                       "--controlgt",  "controls.gt",
                                       "--ccphen",     "DISEASE_LOCUS"};
    if (layout.post) {
        arguments.push_back("--post");
    }
    if (layout.plink) {
        arguments.push_back("--plinkmap");
    }

    // Any read failure prints the captured messages.
    ASSERT_TRUE(read(arguments)) << output;

    Pedigrees& store = *vantrel.pedigrees;
    // Cases a (male) and b (female) pair up; controls c and d pair up and e
    // gets a dummy spouse: 2 families + 1 + 2 dummy pedigrees of 3 persons.
    EXPECT_EQ(store.caseSingletonCount, 2);
    // Controls c (male) and d (female) pair into one dummy pedigree; e, a male, needs a dummy
    // spouse of his own.
    EXPECT_EQ(store.controlSingletonCount, 3);
    EXPECT_EQ(store.getCaseControlPedigreeCount("case"), 1u);
    EXPECT_EQ(store.getCaseControlPedigreeCount("control"), 2u);
    // 2 families plus 1 case and 2 control dummy pedigrees gives 5.
    EXPECT_EQ(store.pedigreeTree->count, 5);
    // 7 family persons plus 3 dummy pedigrees of 3 persons each gives 16.
    EXPECT_EQ(store.getPedigreePersonCount(), 7 + 3 * 3);
    // What the detail file reports of the families alone.
    const int dummies = static_cast<int>(store.getCaseControlPedigreeCount("case") +
                                         store.getCaseControlPedigreeCount("control"));
    // Taking the 3 dummy pedigrees away from 5 leaves the 2 families.
    EXPECT_EQ(store.pedigreeTree->count - dummies, 2);
    // 16 persons less 3 × 3 dummies leaves the 7 family persons.
    EXPECT_EQ(store.getPedigreePersonCount() - 3 * dummies, 7);

    // Genotypes land on the main map's marker of the same name.
    const Pedigree* control = store.pedigreeTree->find("800000");
    // Case pedigrees carry id 900000 and control pedigrees 800000. The first male of a pair is
    // person "1".
    ASSERT_NE(control, nullptr);
    const Person* c = control->getPerson("1");
    ASSERT_NE(c, nullptr);
    // Asserts before dereferencing, so a missing marker fails the test instead of crashing it.
    ASSERT_NE(c->getMarker("0"), nullptr);
    // A person's markers are keyed from "0" in main-map order: "0" is M1 and "1" is M2. Control
    // c's M1 pair "1 1" and M2 pair "2 3" land there even though the control map lists M2 first.
    EXPECT_EQ(c->getMarker("0")->getAllele(0), "1");
    EXPECT_EQ(c->getMarker("1")->getAllele(1), "3");
    const Pedigree* cases = store.pedigreeTree->find("900000");
    ASSERT_NE(cases, nullptr);
    // A case singleton gets value 2 at the phenotype named by --ccphen.
    EXPECT_EQ(cases->getPerson("1")->getPhenotype("DISEASE_LOCUS")->getValue(), "2");
    EXPECT_EQ(cases->getPerson("2")->getMarker("1")->getAllele(0), "3");

    // The driver and the store share one locus-file object, compared by pointer.
    EXPECT_EQ(vantrel.linkageLocusFile, store.linkageLocusFile);
    // A trait locus plus the three markers of the main map gives 4 loci.
    EXPECT_EQ(vantrel.linkageLocusFile->getNumberOfLoci(), 4);
    EXPECT_TRUE(store.useNewAlleleNames);
    EXPECT_TRUE(printed("Done reading input files.\nOutput file prefix: vantrel\n")) << output;
    // Only the engine's converted file of this run is removed.
    EXPECT_FALSE(fs::exists("fam.pre.linkage"));
    // Exactly one of the two format notes is printed, according to --post.
    EXPECT_EQ(printed("(Pedigree file in LINKAGE format)"), layout.post);
    EXPECT_EQ(printed("(Pedigree file in pre-makeped format)"), !layout.post);
}

// All four combinations of pedigree format and map layout.
INSTANTIATE_TEST_SUITE_P(FormatsAndLayouts, VantrelLayoutTest,
                         ::testing::Values(Layout{"PreMakepedOwnMap", false, false},
                                           Layout{"PreMakepedPlinkMap", false, true},
                                           Layout{"PostMakepedOwnMap", true, false},
                                           Layout{"PostMakepedPlinkMap", true, true}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             // These names become the instantiated test names.
                             return info.param.name;
                         });

// With --cclinkage, the singleton genotype file is read as pedigree lines: pedigree, person,
// parents, sex, affection, then genotypes.
TEST_F(VantrelInputTest, SingletonFilesInLinkageLayoutAreReadWithCclinkage) {
    writeText("controls.map", mapText({"M1", "M2"}, false));
    writeText("controls.ped", "7 1 0 0 1 1  1 2  2 3\n8 1 0 0 2 1  2 2  3 3\n");

    ASSERT_TRUE(read({"-p", "fam.pre", "-m", "fam.map", "--controlmap", "controls.map",
                      "--controlgt", "controls.ped", "--cclinkage"}))
        << output;

    const Pedigrees& store = *vantrel.pedigrees;
    // Both lines of controls.ped count as singletons, and the male and female pair into a single
    // dummy pedigree.
    EXPECT_EQ(store.controlSingletonCount, 2);
    EXPECT_EQ(store.getCaseControlPedigreeCount("control"), 1u);
    const Person* female = store.pedigreeTree->find("800000")->getPerson("2");
    ASSERT_NE(female, nullptr);
    // The singleton keeps its source pedigree and person, joined as "8.1", while it sits as person
    // "2" of the dummy pedigree.
    EXPECT_EQ(female->singletonId, "8.1");
    // Her M2 pair "3 3" lands on marker "1", the main map's M2.
    EXPECT_EQ(female->getMarker("1")->getAllele(0), "3");
}

// ---- Marker and phenotype selection

TEST_F(VantrelInputTest, EveryPolymorphicMarkerOfTheMapIsSelected) {
    // Without --marker or --markerlist, every marker of the map is a candidate.
    ASSERT_TRUE(read({"-p", "fam.pre", "-m", "fam.map"})) << output;

    testing::internal::CaptureStdout();
    // Capture is restarted so that only selectMarkers' warnings are checked.
    const std::vector<int> markers = vantrel.selectMarkers();
    output = testing::internal::GetCapturedStdout();

    // selectMarkers numbers markers from 1 (M1 is 1, M2 is 2), unlike a person's marker keys,
    // which start at "0". M3 is left out because every genotype at M3 is "1 1".
    EXPECT_EQ(markers, (std::vector<int>{1, 2}));
    // Each skipped monomorphic marker is recorded by name.
    EXPECT_EQ(vantrel.monomorphicMarkers, std::vector<std::string>{"M3"});
    EXPECT_TRUE(printed("Warning: Marker M3 has less than 2 alleles...skipping.\n")) << output;
}

TEST_F(VantrelInputTest, TwoPhenotypesOfThePhenotypeFileAreAnalysedAfterTheAffectionStatus) {
    // Every run analyses a phenotype as an affection status.
    writeText("fam.phen",
              "2 T1 T2\n"
              "1 1 2 1\n1 2 1 2\n1 3 x 1\n1 4 1 2\n"
              "2 1 2 1\n2 2 2 2\n2 3 0 0\n");

    ASSERT_TRUE(read({"-p", "fam.pre", "-m", "fam.map", "-f", "fam.phen"})) << output;

    // The affection status comes first, then the phenotype file's columns in their file order.
    EXPECT_EQ(vantrel.selectPhenotypes(), (std::vector<std::string>{"DISEASE_LOCUS", "T1", "T2"}));
    const Person* person = vantrel.pedigrees->pedigreeTree->find("1")->getPerson("4");
    // Values are matched to persons by pedigree and person id. Person 1 4 has T1 = 1 and T2 = 2.
    EXPECT_EQ(person->getPhenotype("T2")->getValue(), "2");
    EXPECT_EQ(person->getPhenotype("T1")->getValue(), "1");

    // Setting the members directly after the read mimics --phen T2, and only that phenotype is
    // selected.
    vantrel.phenotypeGiven = true;
    vantrel.phenotypeName = "T2";
    EXPECT_EQ(vantrel.selectPhenotypes(), std::vector<std::string>{"T2"});
}

// Reading succeeds; the missing phenotype is found only by run(), which then fails.
TEST_F(VantrelInputTest, APhenotypeOptionThatNamesNoPhenotypeFindsNothing) {
    ASSERT_TRUE(read({"-p", "fam.pre", "-m", "fam.map", "--phen", "BMI"})) << output;

    // run() returns false once nothing is left to analyse.
    EXPECT_FALSE(run());
    EXPECT_TRUE(
        printed("Error: Phenotype BMI not found!\nError: No phenotypes to orlex...! None of "
                "the pedigree file fam.pre is left to analyse\n"))
        << output;
}

// With --liabclass, the column after affection is read as the liability class. Naming that column
// with --phen is refused by run(), not by the read.
TEST_F(VantrelInputTest, TheLiabilityClassAloneLeavesNoPhenotypeAndIsAnError) {
    writeText("liab.pre",
              "1 1 0 0 1 1 1  1 2  1 3  1 1\n"
              "1 2 0 0 2 1 1  1 1  2 3  1 1\n"
              "1 3 1 2 1 2 1  1 1  1 2  1 1\n");
    // Reading must succeed so that the refusal below comes from run().
    ASSERT_TRUE(read(
        {"-p", "liab.pre", "-m", "fam.map", "--liabclass", "--phen", "LIABILITY_CLASS", "--dom"}))
        << output;

    EXPECT_FALSE(run());
    EXPECT_TRUE(printed("Error: LIABILITY_CLASS is the liability class")) << output;
    EXPECT_TRUE(printed("...aborting program due to errors!")) << output;
}

// run() still succeeds and announces the optimiser when no analysis is switched on, and it prints
// no error.
TEST_F(VantrelInputTest, NoModelSwitchSelectsAndAnalysesNothing) {
    ASSERT_TRUE(read({"-p", "fam.pre", "-m", "fam.map"})) << output;

    EXPECT_TRUE(run()) << output;
    EXPECT_TRUE(printed("Using NLopt's BOBYQA optimiser for the likelihood maximization!\n"))
        << output;
    EXPECT_FALSE(printed("Error")) << output;
}

// --marker restricts the selection to M3, which is monomorphic, so the selection is empty and
// run() stops.
TEST_F(VantrelInputTest, AllMarkersMonomorphicLeavesNothingToAnalyse) {
    ASSERT_TRUE(read({"-p", "fam.pre", "-m", "fam.map", "--marker", "M3", "--dom"})) << output;

    EXPECT_FALSE(run());
    EXPECT_TRUE(
        printed("has less than 2 alleles...skipping.\nError: No markers to orlex...! None of the "
                "selected markers is left to analyse (see the lines above)\n\n"
                "...aborting program due to errors!\n"))
        << output;
}

// Child 1 4 cannot have allele 3 at M1: neither parent carries it.
static std::string withMendelianError(std::string pedigree, const std::string& genotypes) {
    // Finds the line of person 1 4 by its leading words, then the first occurrence of genotypes
    // after it, and puts "3 1" there. Neither parent carries allele 3 at M1. If either search
    // fails, replace gets npos and throws std::out_of_range. The pedigree is taken by value and
    // returned changed.
    const std::string person = "1 4 1 2 ";
    const std::size_t line = pedigree.find(person);
    const std::size_t alleles = pedigree.find(genotypes, line);
    return pedigree.replace(alleles, genotypes.size(), "3 1");
}

// The pedigree is read in LINKAGE form (--post), where the error does not stop the read.
TEST_F(VantrelInputTest, MarkersWithMendelianErrorsAreAnalysedUnlessSkippingIsAsked) {
    writeText("fam.ped", withMendelianError(postMakeped, "2 1"));

    ASSERT_TRUE(read({"-p", "fam.ped", "--post", "-m", "fam.map"})) << output;
    // Without --skipmendelerrors, M1 is kept despite the error and nothing is recorded.
    EXPECT_EQ(vantrel.selectMarkers(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(vantrel.mendelErrorMarkers.empty());

    // A second driver is used so that the first one's selection state is not reused.
    Vantrel skipping;
    ASSERT_TRUE(read(skipping, {"-p", "fam.ped", "--post", "-m", "fam.map", "--skipmendelerrors"}))
        << output;
    EXPECT_TRUE(printed("Skipping markers with Mendelian erros.\n")) << output;
    testing::internal::CaptureStdout();
    // With skipping, only M2 (index 2) is left.
    EXPECT_EQ(skipping.selectMarkers(), std::vector<int>{2});
    output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(skipping.mendelErrorMarkers, std::vector<std::string>{"M1"});
    EXPECT_TRUE(printed("Warning: Marker M1 has Mendelian errors...skipping.\n")) << output;
}

// The pre-makeped file is converted before reading, and there the same error fails the read unless
// skipping is asked for.
TEST_F(VantrelInputTest, APreMakepedFileWithMendelianErrorsIsConvertedOnlyWhenSkipping) {
    writeText("fam.pre", withMendelianError(preMakeped, "2 1"));

    EXPECT_FALSE(read({"-p", "fam.pre", "-m", "fam.map"}));
    EXPECT_TRUE(printed("You may like to use option '--skipmendelerrors', but with caution!\n"))
        << output;
    EXPECT_TRUE(printed("...aborting program due to errors!")) << output;

    Vantrel skipping;
    ASSERT_TRUE(read(skipping, {"-p", "fam.pre", "-m", "fam.map", "--skipmendelerrors"})) << output;
    // With skipping, both families are read after conversion.
    EXPECT_EQ(skipping.pedigrees->pedigreeTree->count, 2);
    // The converted file is removed after a successful read.
    EXPECT_FALSE(fs::exists("fam.pre.linkage"));
}

// ---- The marker list file

TEST_F(VantrelInputTest, TheMarkerListTakesTheFirstWordOfEachLineAndItsLastLineWithoutLineFeed) {
    // The list mixes a line with trailing words, a blank line, leading spaces and a last line with
    // no line feed.
    writeText("list.txt", "M2 first word only\n\n   M9\nM1");

    ASSERT_TRUE(read({"-p", "fam.pre", "-m", "fam.map", "--markerlist", "list.txt"})) << output;
    // Three names are read, the blank line gives none, and M9 is kept even though the map lacks
    // it.
    EXPECT_EQ(vantrel.markerListNames, (std::vector<std::string>{"M2", "M9", "M1"}));
    EXPECT_TRUE(printed("Reading marker list file: list.txt\ncontained 3 markers...\n...done\n"))
        << output;

    testing::internal::CaptureStdout();
    const std::vector<int> markers = vantrel.selectMarkers();
    output = testing::internal::GetCapturedStdout();
    // The selection follows the list's order, M2 (2) then M1 (1), and drops M9 with a warning.
    EXPECT_EQ(markers, (std::vector<int>{2, 1}));
    EXPECT_TRUE(
        printed("Marker list file in use!\n"
                "Warning: Marker 'M9' not in map file...SKIPPING!\n"))
        << output;
}

// With both options given, only the --marker name is selected.
TEST_F(VantrelInputTest, TheMarkerOptionWinsOverTheMarkerList) {
    writeText("list.txt", "M1\n");

    ASSERT_TRUE(
        read({"-p", "fam.pre", "-m", "fam.map", "--markerlist", "list.txt", "--marker", "M2"}))
        << output;
    // M2 alone (index 2), not the listed M1.
    EXPECT_EQ(vantrel.selectMarkers(), std::vector<int>{2});
}

// An unreadable list fails the read even though --marker would override it.
TEST_F(VantrelInputTest, AnUnreadableMarkerListStopsTheRun) {
    EXPECT_FALSE(
        read({"-p", "fam.pre", "-m", "fam.map", "--markerlist", "missing.txt", "--marker", "M1"}));
    EXPECT_TRUE(
        printed("Error: Unable to open file missing.txt for reading.\n"
                "Error in reading marker list file\n\n\n"
                "...aborting program due to errors!\n"))
        << output;
}

// ---- Inputs that stop the run at input

// Everything in the working directory, by name.
static std::vector<std::string> directoryEntries() {
    // Sorted, because directory_iterator's order is unspecified and the two snapshots are compared
    // as vectors.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The map file is given the name of a file the engine writes. The snapshot before the read lets
// the test show that the refusal creates and removes nothing.
TEST_F(VantrelInputTest, AnInputNamedLikeAnEngineFileIsRefusedBeforeAnythingIsWritten) {
    fs::rename("fam.map", "pedfile.dat");
    const std::vector<std::string> before = directoryEntries();

    // Refused at read time, before any model would run.
    EXPECT_FALSE(read({"-p", "fam.pre", "-m", "pedfile.dat", "--dom"}));

    EXPECT_TRUE(
        printed("Error: Input file pedfile.dat (--mapfile) is the engine's file "
                "pedfile.dat"))
        << output;
    EXPECT_TRUE(printed("...aborting program due to errors!")) << output;
    // The directory holds exactly the same entries as before the read.
    EXPECT_EQ(directoryEntries(), before);
    // The map file's content is untouched.
    EXPECT_EQ(readText("pedfile.dat"), mapText({"M1", "M2", "M3"}, false));
}

// A pre-existing fam.pre.linkage stops the read before conversion, and both user files keep their
// content.
TEST_F(VantrelInputTest, FilesOfTheUsersNamedLikeThoseTheRunWritesAreKept) {
    writeText("fam.pre.linkage", "the user's own file\n");
    writeText("fam.pre.trimmed", "another of the user's files\n");

    EXPECT_FALSE(read({"-p", "fam.pre", "-m", "fam.map"}));

    EXPECT_TRUE(printed("Error: fam.pre.linkage already exists in the working directory"))
        << output;
    EXPECT_TRUE(printed("...aborting program due to errors!")) << output;
    EXPECT_EQ(readText("fam.pre.linkage"), "the user's own file\n");
    EXPECT_EQ(readText("fam.pre.trimmed"), "another of the user's files\n");

    // The .linkage file is removed, so the next refusal comes from final.dat. fam.pre.trimmed is
    // still there and does not stop that run.
    fs::remove("fam.pre.linkage");
    writeText("final.dat", "an earlier run's estimates\n");
    Vantrel again;
    EXPECT_FALSE(read(again, {"-p", "fam.pre", "-m", "fam.map"}));
    EXPECT_TRUE(printed("Error: final.dat already exists in the working directory")) << output;
    EXPECT_EQ(readText("final.dat"), "an earlier run's estimates\n");
    // The refused run removes nothing of the working directory.
    again.cleanUp();
    EXPECT_TRUE(fs::exists("final.dat"));
}

// A user's fam.pre.trimmed does not stop a successful run and survives the removal of the
// converted file.
TEST_F(VantrelInputTest, OnlyTheConvertedFileOfThisRunIsRemoved) {
    writeText("fam.pre.trimmed", "the user's own file\n");

    ASSERT_TRUE(read({"-p", "fam.pre", "-m", "fam.map"})) << output;

    EXPECT_FALSE(fs::exists("fam.pre.linkage"));
    EXPECT_EQ(readText("fam.pre.trimmed"), "the user's own file\n");
}

// The message gives both the locus file's count and the map's marker count.
TEST_F(VantrelInputTest, ALocusFileWithoutALocusPerMarkerIsRefusedWithBothCounts) {
    // A trait locus and one marker: the map has three markers.
    writeText("two.dat",
              "2 0 0 5\n0 0.0 0.0 0\n1 2\n"
              "1 2\n0.999 0.001\n1\n0 1 1\n"
              "3 2\n0.5 0.5\n"
              "0 0\n0.1\n1 0.1 0.45\n");

    // -d with --model makes the locus file the model source, so its locus count is checked against
    // the map.
    EXPECT_FALSE(read({"-p", "fam.pre", "-m", "fam.map", "-d", "two.dat", "--model"}));

    EXPECT_TRUE(
        printed("Error: The LINKAGE locus file two.dat has 2 loci, but the map has 3 "
                "markers"))
        << output;
    EXPECT_TRUE(printed("...aborting program due to errors!")) << output;

    // A trait locus and the three markers: the file becomes the run's model.
    writeText("four.dat",
              "4 0 0 5\n0 0.0 0.0 0\n1 2 3 4\n"
              "1 2\n0.99 0.01\n1\n0 0.8 0.8\n"
              "3 2\n0.5 0.5\n3 3\n0.2 0.3 0.5\n3 1\n1.0\n"
              "0 0\n0.1 0.1 0.1\n1 0.1 0.45\n");
    // A fresh driver, so the refused run's state is not reused.
    Vantrel fourLoci;
    ASSERT_TRUE(read(fourLoci, {"-p", "fam.pre", "-m", "fam.map", "-d", "four.dat", "--model"}))
        << output;
    // The locus file read with -d is the same object the store uses.
    EXPECT_EQ(fourLoci.linkageLocusFile, fourLoci.pedigrees->linkageLocusFile);
    // The marker's frequencies are counted in the data: M2's alleles 1, 2
    // and 3 occur 2, 7 and 5 times in 14.
    EXPECT_DOUBLE_EQ(fourLoci.linkageLocusFile->getLocus(2)->getAlleleFrequency(2), 5.0 / 14);
    // The trait locus keeps the frequency declared in the file rather than one counted from the
    // data.
    EXPECT_EQ(fourLoci.linkageLocusFile->getLocus(0)->getAlleleFrequency(1), 0.01);
}

// A non-numeric field makes the model file unreadable, and the read fails.
TEST_F(VantrelInputTest, AModelFileThatCannotBeReadStopsTheRun) {
    writeText("broken.model", "0 zero 1\n");

    // --model is given so that the model file is actually read.
    EXPECT_FALSE(read({"-p", "fam.pre", "-m", "fam.map", "-k", "broken.model", "--model"}));

    EXPECT_TRUE(printed("Error: Reading the model file broken.model failed\n")) << output;
    EXPECT_TRUE(printed("...aborting program due to errors!")) << output;
}

// The joint program reads X-linked pedigrees through the store's reader,
// which refuses a heterozygous male.
TEST_F(VantrelInputTest, XLinkedDataRefuseAHeterozygousMale) {
    EXPECT_FALSE(read({"-p", "fam.pre", "-m", "fam.map", "--xlinked", "--dom"}));
    EXPECT_TRUE(
        printed("Error: Pedigree file fam.pre, line 1: person 1 of pedigree 1 is a male "
                "heterozygous (1/2) at marker M1 (marker_index: 0) of X-linked data\n"))
        << output;
}

// --model with neither -k nor -d is refused at read time.
TEST_F(VantrelInputTest, TheModelBasedAnalysisNeedsAModelOrALocusFile) {
    EXPECT_FALSE(read({"-p", "fam.pre", "-m", "fam.map", "--model"}));

    EXPECT_TRUE(
        printed("Error: If you wish to do model-based Vantrel analysis, you have to use "
                "model-file or Linkage datafile!\n\n\n"
                "...aborting program due to errors!\n"))
        << output;
}

TEST_F(VantrelInputTest, XLinkedModelBasedAnalysisNeedsMalePenetrances) {
    // Males carry one X: each is homozygous at every marker.
    writeText("fam.pre",
              "1 1 0 0 1 1  1 1  3 3  1 1\n"
              "1 2 0 0 2 1  1 1  2 3  1 1\n"
              "1 3 1 2 1 2  1 1  2 2  1 1\n"
              "1 4 1 2 2 2  1 1  3 3  1 1\n"
              "2 1 0 0 1 1  1 1  2 2  1 1\n"
              "2 2 0 0 2 2  1 2  2 3  1 1\n"
              "2 3 1 2 2 2  1 2  2 2  1 1\n");
    // The same model file that --dom accepts is refused for --model on X-linked data.
    EXPECT_FALSE(
        read({"-p", "fam.pre", "-m", "fam.map", "-k", "dominant.model", "--xlinked", "--model"}));
    EXPECT_TRUE(
        printed("Error: X-linked data (--xlinked) need a sex-linked disease model with "
                "male penetrances, and the model file dominant.model has none\n"))
        << output;

    // The dominant and recessive runs build a trait locus of their own.
    Vantrel dominant;
    // --dom accepts dominant.model on the same X-linked data.
    EXPECT_TRUE(read(
        dominant, {"-p", "fam.pre", "-m", "fam.map", "-k", "dominant.model", "--xlinked", "--dom"}))
        << output;

    // xlinked.model has one more line than dominant.model and is accepted for --model.
    writeText("xlinked.model", "1 0.001 1\n0 1 1\n0 1\n");
    Vantrel sexLinked;
    EXPECT_TRUE(read(sexLinked, {"-p", "fam.pre", "-m", "fam.map", "-k", "xlinked.model",
                                 "--xlinked", "--model"}))
        << output;
}

// The trait locus from the model file must declare enough liability classes for every class found
// in the pedigree column.
TEST_F(VantrelInputTest, TheModelsLiabilityClassesMustAgreeWithTheLiabilityColumn) {
    // Person 1 3 is of class 2.
    writeText("liab.pre",
              "1 1 0 0 1 1 1  1 2  1 3  1 1\n"
              "1 2 0 0 2 1 1  1 1  2 3  1 1\n"
              "1 3 1 2 1 2 2  1 1  1 2  1 1\n");
    // A model with two liability classes.
    writeText("two.model", "0 0.001 2\n0 1 1\n0 0.5 0.5\n");

    // dominant.model declares 1 liability class, but person 1 3 has class 2, so the read is
    // refused.
    EXPECT_FALSE(read(
        {"-p", "liab.pre", "-m", "fam.map", "--liabclass", "-k", "dominant.model", "--model"}));
    EXPECT_TRUE(
        printed("Error: Pedigree file liab.pre: person 3 of pedigree 1 has liability "
                "class 2, but the trait locus of the model file dominant.model declares 1 "
                "liability class"))
        << output;
    EXPECT_TRUE(printed("...aborting program due to errors!")) << output;

    Vantrel twoClasses;
    // two.model's two classes cover class 2, so the read succeeds.
    EXPECT_TRUE(read(twoClasses, {"-p", "liab.pre", "-m", "fam.map", "--liabclass", "-k",
                                  "two.model", "--model"}))
        << output;
    // The dominant run's own trait locus has one class and no class column.
    Vantrel dominant;
    // With --dom, the trait locus is built by the program, so the model file's class count is not
    // applied.
    EXPECT_TRUE(read(dominant, {"-p", "liab.pre", "-m", "fam.map", "--liabclass", "-k",
                                "dominant.model", "--dom"}))
        << output;
}

}  // namespace

// vantrel's engine build holds more alleles per marker than orlex's: a marker
// within its limit is read, one allele more is refused before any engine run.
TEST_F(VantrelInputTest, MarkersAreCheckedAgainstTheJointProgramsEngineLimits) {
    // Builds ceil(alleles/4) trio families. Family t gives its father alleles 4t+1 and 4t+2 and
    // its mother 4t+3 and 4t+4, each capped at alleles. The child takes the father's first allele
    // and the mother's first allele, so the data stay Mendelian. Every allele from 1 to alleles
    // appears. For alleles = 6, family 2's parents are "5 6" and "6 6", and the child is "5 6".
    const auto familiesWith = [](int alleles) {
        std::string text;
        for (int t = 0; 4 * t < alleles; ++t) {
            const auto allele = [&](int i) { return std::to_string(std::min(4 * t + i, alleles)); };
            const std::string id = std::to_string(t + 1);
            text += id + " 1 0 0 1 2 " + allele(1) + " " + allele(2) + "\n" + id + " 2 0 0 2 1 " +
                    allele(3) + " " + allele(4) + "\n" + id + " 3 1 2 1 2 " + allele(1) + " " +
                    allele(3) + "\n";
        }
        return text;
    };
    writeText("one.map", mapText({"M1"}, false));
    // The test only makes sense if the joint program's limit is the larger of the two.
    ASSERT_GT(vantrelEngineLimits.alleles, orlexEngineLimits.alleles);

    // Exactly the limit is accepted.
    writeText("within.pre", familiesWith(vantrelEngineLimits.alleles));
    EXPECT_TRUE(read({"-p", "within.pre", "-m", "one.map", "--dom"})) << output;

    // One allele more than the limit.
    writeText("beyond.pre", familiesWith(vantrelEngineLimits.alleles + 1));
    Vantrel beyond;
    EXPECT_FALSE(read(beyond, {"-p", "beyond.pre", "-m", "one.map", "--dom"}));
    // The refusal names the limit in its message.
    EXPECT_TRUE(printed("more than the " + std::to_string(vantrelEngineLimits.alleles) +
                        " the engine build holds"))
        << output;
    EXPECT_TRUE(printed("...aborting program due to errors!")) << output;
}
