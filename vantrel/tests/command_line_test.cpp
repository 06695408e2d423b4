// The command line of vantrel: what reaches the driver's members, and the
// statuses TCLAP ends the real program with.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_support.h"
#include "vantrel.h"

using test_support::programPath;
using test_support::runCommand;

// Runs the driver's own parser on the given words in this process. The vector is taken by value,
// so the caller's list is not changed. The helper returns whatever parse_cmdline_arguments
// returns, so these in-process tests give only arguments that parse; the rejected ones are tested
// further down through the real program.
static bool parseArguments(Vantrel& vantrel, std::vector<std::string> arguments) {
    // TCLAP treats argv[0] as the program name and does not parse it as an option, so a name is
    // put in front of the options.
    arguments.insert(arguments.begin(), "vantrel");
    // words owns the strings that argv() points into, and it lives until the parse below has
    // returned.
    test_support::Arguments words(std::move(arguments));
    return vantrel.parse_cmdline_arguments(words.argc(), words.argv());
}

// With no options, only the default pedigree file name is set. linkageFormat stays false, so that
// file is taken as pre-makeped, and no analysis switch is on, so run() has no model to fit.
TEST(VantrelCommandLine, NoOptionsReadOnlyThePreMakepedPedigreeFileAndRunNoModel) {
    Vantrel vantrel;
    ASSERT_TRUE(parseArguments(vantrel, {}));

    EXPECT_EQ(vantrel.pedigreeFileName, "vantrel.ped");
    EXPECT_FALSE(vantrel.linkageFormat);
    // Every "given" flag is false together, so no optional file would be read and neither --marker
    // nor --phen restricts the selection.
    EXPECT_FALSE(vantrel.mapFileGiven || vantrel.phenotypeFileGiven || vantrel.modelFileGiven ||
                 vantrel.linkageLocusFileGiven || vantrel.caseFilesGiven ||
                 vantrel.controlFilesGiven || vantrel.markerListFileGiven || vantrel.markerGiven ||
                 vantrel.phenotypeGiven);
    EXPECT_FALSE(vantrel.dominantAnalysis || vantrel.recessiveAnalysis ||
                 vantrel.modelBasedAnalysis);
    EXPECT_EQ(vantrel.outputPrefix, "vantrel");
    // The analysed phenotype and the case/control phenotype both default to DISEASE_LOCUS.
    EXPECT_EQ(vantrel.phenotypeName, "DISEASE_LOCUS");
    EXPECT_EQ(vantrel.caseControlPhenotypeName, "DISEASE_LOCUS");
    // The defaults of absent file options are in force, unread.
    EXPECT_EQ(vantrel.mapFileName, "vantrel.map");
    // The case map and control genotype defaults differ in form ("cases.map" against
    // "controls.dat"). The check pins each one down as it stands.
    EXPECT_EQ(vantrel.caseMapFileName, "cases.map");
    EXPECT_EQ(vantrel.controlGenotypeFileName, "controls.dat");
    // With no marker list, the name is empty rather than a default file name.
    EXPECT_EQ(vantrel.markerListFileName, "");
    // hasDiseasePhenotype starts true without any option.
    EXPECT_TRUE(vantrel.hasDiseasePhenotype);
    EXPECT_FALSE(vantrel.debugGenotypes || vantrel.debugCodominant || vantrel.debugStartValues);
}

// Each option appears once, with a value that no other option takes. A value that lands in the
// wrong member therefore fails one of the equalities below.
TEST(VantrelCommandLine, EveryOptionReachesItsMember) {
    Vantrel vantrel;
    ASSERT_TRUE(parseArguments(vantrel, {"--mspause",
                                         "--verbose",
                                         "--skipmendelerrors",
                                         "--forceloopbreak",
                                         "--xlinked",
                                         "--phen",
                                         "T2",
                                         "--marker",
                                         "M7",
                                         "--rec",
                                         "--prefix",
                                         "run1",
                                         "--cclinkage",
                                         "--liabclass",
                                         "--post",
                                         "--plinkmap",
                                         "--ccphen",
                                         "CC",
                                         "--casemap",
                                         "c.map",
                                         "--casegt",
                                         "c.gt",
                                         "--controlmap",
                                         "k.map",
                                         "--controlgt",
                                         "k.gt",
                                         "--markerlist",
                                         "list.txt",
                                         "-f",
                                         "p.phen",
                                         "-k",
                                         "p.model",
                                         "-m",
                                         "p.map",
                                         "-d",
                                         "p.dat",
                                         "-p",
                                         "p.ped",
                                         "-g",
                                         "sv"}));

    // The nine switch members are checked in one conjunction. A failure shows only that at least
    // one of them stayed false, not which one.
    EXPECT_TRUE(vantrel.msPause && vantrel.verbose && vantrel.skipMendelErrors &&
                vantrel.forceLoopBreak && vantrel.xlinked && vantrel.singletonLinkageFormat &&
                vantrel.liabilityClass && vantrel.linkageFormat && vantrel.plinkMapFormat);
    EXPECT_TRUE(vantrel.phenotypeGiven && vantrel.markerGiven);
    EXPECT_EQ(vantrel.phenotypeName, "T2");
    EXPECT_EQ(vantrel.markerName, "M7");
    // --rec on its own turns on the recessive analysis and neither of the other two.
    EXPECT_TRUE(vantrel.recessiveAnalysis);
    EXPECT_FALSE(vantrel.dominantAnalysis || vantrel.modelBasedAnalysis);
    EXPECT_EQ(vantrel.outputPrefix, "run1");
    EXPECT_EQ(vantrel.caseControlPhenotypeName, "CC");
    // Both case files and both control files are given, so both flags are set. The ACaseMapAlone
    // test shows that a map without its genotype file is not enough.
    EXPECT_TRUE(vantrel.caseFilesGiven && vantrel.controlFilesGiven);
    EXPECT_EQ(vantrel.caseMapFileName, "c.map");
    EXPECT_EQ(vantrel.caseGenotypeFileName, "c.gt");
    EXPECT_EQ(vantrel.controlMapFileName, "k.map");
    EXPECT_EQ(vantrel.controlGenotypeFileName, "k.gt");
    EXPECT_TRUE(vantrel.markerListFileGiven);
    EXPECT_EQ(vantrel.markerListFileName, "list.txt");
    EXPECT_TRUE(vantrel.phenotypeFileGiven && vantrel.modelFileGiven && vantrel.mapFileGiven &&
                vantrel.linkageLocusFileGiven);
    EXPECT_EQ(vantrel.phenotypeFileName, "p.phen");
    EXPECT_EQ(vantrel.modelFileName, "p.model");
    EXPECT_EQ(vantrel.mapFileName, "p.map");
    EXPECT_EQ(vantrel.linkageLocusFileName, "p.dat");
    EXPECT_EQ(vantrel.pedigreeFileName, "p.ped");
    // The debug value "sv" turns on only the start-value switch; the other two stay off.
    EXPECT_TRUE(vantrel.debugStartValues);
    EXPECT_FALSE(vantrel.debugGenotypes || vantrel.debugCodominant);
}

// --all turns on all three analyses. Giving --dom as well changes nothing.
TEST(VantrelCommandLine, AllRunsEveryModelWhateverElseIsGiven) {
    Vantrel vantrel;
    ASSERT_TRUE(parseArguments(vantrel, {"--all", "--dom"}));
    EXPECT_TRUE(vantrel.dominantAnalysis && vantrel.recessiveAnalysis &&
                vantrel.modelBasedAnalysis);
}

// The debug value "all" sets all three debug members at once.
TEST(VantrelCommandLine, DebugAllSetsEveryDebugSwitch) {
    Vantrel vantrel;
    ASSERT_TRUE(parseArguments(vantrel, {"--debug", "all"}));
    EXPECT_TRUE(vantrel.debugGenotypes && vantrel.debugCodominant && vantrel.debugStartValues);
}

// The map names are stored, but without --casegt and --controlgt neither "files given" flag is
// set, so no singleton file would be read.
TEST(VantrelCommandLine, ACaseMapAloneReadsNoCaseFiles) {
    Vantrel vantrel;
    ASSERT_TRUE(parseArguments(vantrel, {"--casemap", "c.map", "--controlmap", "k.map"}));
    EXPECT_FALSE(vantrel.caseFilesGiven || vantrel.controlFilesGiven);
    EXPECT_EQ(vantrel.caseMapFileName, "c.map");
}

// Through the real program: TCLAP ends the process itself.
struct StatusCase {
    // Becomes the test's name through the generator in INSTANTIATE_TEST_SUITE_P, so it must be a
    // unique identifier of letters, digits and underscores.
    const char* name;
    // Appended after the program path and a single space, with no quoting, so each case must be
    // plain shell words.
    const char* arguments;
    // The exit status the process must end with.
    int status;
    // Text that must appear somewhere in the program's output, not the whole output.
    const char* output;
};

// googletest finds this overload by argument-dependent lookup. It prints a parameter by its name
// instead of dumping the struct's bytes.
static void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

class VantrelProgramStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(VantrelProgramStatus, EndsWithTclapsStatusAndText) {
    const StatusCase& c = GetParam();
    // Runs the built vantrel binary, so TCLAP's exit() ends that child process and not the test.
    const test_support::CommandResult run =
        runCommand(programPath("vantrel").string() + " " + c.arguments);
    // On a mismatch, the whole captured output is printed to help diagnosis.
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
}

// Help and version end with status 0. A debug value outside gt|all|cdl|sv, an unknown option and
// an option with no value each end with status 1 and TCLAP's own message.
INSTANTIATE_TEST_SUITE_P(
    Statuses, VantrelProgramStatus,
    ::testing::Values(
        StatusCase{"DebugValueOutsideTheList", "--debug xx", 1,
                   "Value 'xx' does not meet constraint: gt|all|cdl|sv"},
        StatusCase{"UnknownOption", "--singlepoint", 1, "Couldn't find match for argument"},
        StatusCase{"MissingValue", "--prefix", 1, "Missing a value for this argument!"},
        StatusCase{"Help", "--help", 0, "See vantrel documentation for full information!"},
        StatusCase{"Version", "--version", 0, "1.0.0"}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return info.param.name; });
