// workflow/Snakefile runs a scan as one Snakemake job per block of markers and
// gathers the blocks' tables: what it gathers must be what one whole run over
// all markers writes, a failed block must gather nothing, and a rerun must run
// only what did not end well.
#include "test_support.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using test_support::contains;
using test_support::readText;
using test_support::runShell;

// A text as a JSON string (Snakemake reads a JSON config file as YAML).
std::string json(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

struct Scan {
    std::string program;
    std::vector<std::string> options;
    std::string out = "scan";
    int blockSize = 1;
};

void writeConfig(const Scan& scan) {
    std::string options;
    for (const std::string& option : scan.options) {
        options += (options.empty() ? "" : ", ") + json(option);
    }
    test_support::writeText("config.json",
                            "{\"program\": " + json(scan.program) + ", \"options\": [" + options +
                                "], \"out\": " + json(scan.out) + ", \"block_size\": " +
                                std::to_string(scan.blockSize) + ", \"threads\": 2}\n");
}

test_support::CommandResult snakemake(const std::string& target = "") {
    const std::string snakefile = test_support::sourcePath("workflow/Snakefile").string();
    return runShell("snakemake " + target + " --snakefile '" + snakefile +
                    "' --configfile config.json --cores 4 --keep-going 2>&1");
}

// The lines of a result file from the first line that starts with the marker
// text on (above it stand the input paths and the date, which differ between
// a block's run and the whole run).
std::vector<std::string> linesFrom(const std::string& path, const std::string& start) {
    std::istringstream text(readText(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        if (!lines.empty() || line.rfind(start, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Runs the whole study in a folder of its own and returns its folder.
std::string wholeRun(const Scan& scan) {
    std::string arguments;
    for (const std::string& option : scan.options) {
        arguments += " '" + option + "'";
    }
    std::filesystem::create_directory("whole");
    const auto run = runShell("cd whole && " + scan.program + arguments + " > log");
    EXPECT_EQ(run.status, 0) << readText("whole/log");
    return "whole";
}

struct GatherCase {
    std::string label;
    Scan scan;
    std::string map;
    std::vector<std::pair<std::string, std::string>> tables;  // file, first line compared
    int blocks;
};

void PrintTo(const GatherCase& gatherCase, std::ostream* out) {
    *out << gatherCase.label;
}

class WorkflowTest : public test_support::TempDirTest,
                     public ::testing::WithParamInterface<GatherCase> {};

TEST_P(WorkflowTest, GatheredTablesEqualOneWholeRun) {
    const GatherCase& c = GetParam();
    test_support::copySourceFolder("examples");
    test_support::writeText("scan.map", c.map);
    Scan scan = c.scan;
    for (std::string& option : scan.options) {  // the whole run works in a folder below
        if (std::filesystem::exists(option)) {
            option = std::filesystem::absolute(option).string();
        }
    }
    writeConfig(scan);
    const auto run = snakemake();
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists("scan/run-00" + std::to_string(c.blocks)));
    EXPECT_FALSE(std::filesystem::exists("scan/run-00" + std::to_string(c.blocks + 1)));

    const std::string whole = wholeRun(scan);
    for (const auto& [name, start] : c.tables) {
        const auto expected = linesFrom(whole + "/" + name, start);
        ASSERT_GE(expected.size(), 4u) << name;
        EXPECT_EQ(linesFrom("scan/" + name, start), expected) << name;
    }
}

const std::string oneChromosome =
    "CHROMOSOME haldane MARKER\n1 0.0 D1S101\n1 12.5 D1S102\n1 30.0 D1S103\n";
const std::string twoChromosomes =
    "CHROMOSOME haldane MARKER\n1 0.0 D1S101\n2 12.5 D2S102\n2 30.0 D2S103\n";

INSTANTIATE_TEST_SUITE_P(
    Scans, WorkflowTest,
    ::testing::Values(
        GatherCase{
            "OrlexTwoPointHeterogeneityAndNuclear",
            {"orlex",
             {"--singlepoint", "--hlod", "--nuclear", "--post", "--ped", "families.ped", "--map",
              "scan.map", "--model", "dominant.model", "--phen", "phenotypes.phen"}},
            oneChromosome,
            {{"orlex_singlepoint.out", "Phenotype: "},
             {"orlex_singlepoint_nuc.out", "Phenotype: "},
             {"orlex_summary.out", "Phenotype: "}},
            3},
        // One block per chromosome: multipoint windows never cross a block.
        GatherCase{"OrlexMultipointPerChromosome",
                   {"orlex",
                    {"--singlepoint", "--multipoint", "--wsize", "2", "--post", "--ped",
                     "families.ped", "--map", "scan.map", "--model", "dominant.model"},
                    "scan",
                    0},
                   twoChromosomes,
                   {{"orlex_singlepoint.out", "Phenotype: "}, {"orlex_summary.out", "Phenotype: "}},
                   2},
        GatherCase{"VantrelTwoModels",
                   {"vantrel",
                    {"--post", "--pedigreefile", "families.ped", "--mapfile", "scan.map",
                     "--modelfile", "dominant.model", "--dom", "--model"},
                    "scan",
                    2},
                   oneChromosome,
                   {{"vantrel.out", "LOD SCORE statistics"}, {"vantrel_tbl.out", "# VANTREL"}},
                   2}),
    [](const ::testing::TestParamInfo<GatherCase>& info) { return info.param.label; });

class WorkflowFailureTest : public test_support::TempDirTest {};

// A block that fails (here one whose folder holds an engine file, which orlex
// refuses to meet) leaves the other blocks' results, names its log and
// gathers nothing; once mended, a rerun runs that block alone.
TEST_F(WorkflowFailureTest, AFailedBlockGathersNothingAndARerunRunsOnlyIt) {
    test_support::copySourceFolder("examples");
    writeConfig({"orlex",
                 {"--singlepoint", "--post", "--ped", "families.ped", "--map", "markers.map",
                  "--model", "dominant.model"}});
    ASSERT_EQ(snakemake("scan/plan.json").status, 0);
    test_support::writeText("scan/run-002/outfile.dat", "left by someone\n");

    const auto failed = snakemake();
    EXPECT_NE(failed.status, 0);
    EXPECT_TRUE(contains(failed.output, "run-002/orlex.log")) << failed.output;
    EXPECT_TRUE(std::filesystem::exists("scan/run-001/orlex_singlepoint.out"));
    EXPECT_TRUE(std::filesystem::exists("scan/run-003/orlex_singlepoint.out"));
    EXPECT_FALSE(std::filesystem::exists("scan/orlex_singlepoint.out"));

    const auto firstLog = std::filesystem::last_write_time("scan/run-001/orlex.log");
    std::filesystem::remove("scan/run-002/outfile.dat");
    const auto rerun = snakemake();
    ASSERT_EQ(rerun.status, 0) << rerun.output;
    EXPECT_EQ(std::filesystem::last_write_time("scan/run-001/orlex.log"), firstLog);
    EXPECT_TRUE(std::filesystem::exists("scan/run-002/orlex_singlepoint.out"));
    EXPECT_EQ(linesFrom("scan/orlex_singlepoint.out", "Phenotype: ").size(), 5u);
}

// Folder and file names that a shell would run or split are handed on as
// words, never run.
TEST_F(WorkflowFailureTest, AnyNameIsHandedOnAndNeverRun) {
    test_support::copySourceFolder("examples");
    const std::string odd = "My $(touch PWNED) 'q\"uo`touch PWNED`te";
    std::filesystem::create_directory(odd);
    std::filesystem::copy_file("families.ped", odd + "/-families.ped");
    writeConfig({"orlex",
                 {"--singlepoint", "--post", "--ped", odd + "/-families.ped", "--map",
                  "markers.map", "--model", "dominant.model", "--prefix", "-study"},
                 odd + "/scan"});
    const auto run = snakemake();
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(std::filesystem::exists("PWNED"));
    EXPECT_FALSE(std::filesystem::exists(odd + "/PWNED"));
    EXPECT_EQ(linesFrom(odd + "/scan/-study_singlepoint.out", "Phenotype: ").size(), 5u);
}

}  // namespace
