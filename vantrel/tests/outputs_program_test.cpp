// What vantrel does with its output files when they would destroy an input
// or could not be kept (the run is refused before the engine starts, naming
// what is in the way), and with the engine's files after a failed run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run_files.h"
#include "test_support.h"
#include "text_files.h"

namespace fs = std::filesystem;
using test_support::CommandResult;
using test_support::contains;
using test_support::entriesOf;
using test_support::readText;
using test_support::writeText;

namespace {

const std::vector<std::string> resultFiles = {"vantrel.out", "vantrel_tbl.out"};
const std::string chartFile = "vantrel_dominant.ps";

struct InputKind {
    std::string option;  // as the messages name it
    std::string given;   // as the command line gives it
    std::string file;    // the file of an ordinary run, "" when it has none
};

const std::vector<InputKind> inputKinds = {
    {"--pedigreefile", "-p", "families.ped"},
    {"--mapfile", "-m", "markers.map"},
    {"--controlmap", "--controlmap", "markers.map"},
    {"--controlgt", "--controlgt", "controls.gt"},
    {"--casemap", "--casemap", "markers.map"},
    {"--casegt", "--casegt", "cases.gt"},
    {"--modelfile", "-k", "dominant.model"},
    {"--markerlist", "--markerlist", ""},
    {"--phenotypefile", "-f", ""},
    {"--datafile", "-d", ""},
};

class VantrelOutputs : public test_support::TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        test_support::copySourceFiles("examples", {"families.ped", "markers.map", "dominant.model",
                                                   "cases.gt", "controls.gt"});
        writeText("markers.txt", "D1S103\n");
        test_support::writeRecordingEngine("fake", {"ilinkvant", "unknownvant"},
                                           dir() / "engine_ran");
    }

    // The example's arguments, the input of `kind` under `name` when given.
    static std::string arguments(const InputKind* kind = nullptr, const std::string& name = "") {
        std::string text = "--dom --post";
        for (const InputKind& input : inputKinds) {
            if (kind != nullptr && kind->option == input.option) {
                text += " " + input.given + " " + name;
            } else if (!input.file.empty()) {
                text += " " + input.given + " " + input.file;
            }
        }
        return text;
    }

    CommandResult run(const std::string& arguments) const {
        return test_support::runProgram("vantrel", arguments, (dir() / "fake").string());
    }
};

// The chart's name depends on the phenotypes read, so it is checked once
// they are known: only inputs that read as they should get that far.
TEST_F(VantrelOutputs, AnOutputNamedLikeAnyInputIsRefusedAndTheInputKept) {
    std::vector<std::string> outputs = resultFiles;
    outputs.push_back(chartFile);
    const std::vector<std::string> entries = entriesOf(".");
    for (const std::string& name : outputs) {
        for (const InputKind& kind : inputKinds) {
            if (name == chartFile &&
                (kind.option == "--phenotypefile" || kind.option == "--datafile")) {
                continue;
            }
            const std::string source = kind.file.empty() ? "markers.txt" : kind.file;
            fs::copy_file(source, name);
            const CommandResult result = run(arguments(&kind, name));
            EXPECT_EQ(result.status, 255) << name << " " << kind.option << "\n" << result.output;
            EXPECT_TRUE(contains(result.output, "Error: Output file " + name +
                                                    " is the input file " + name + " (" +
                                                    kind.option +
                                                    "), which writing the results "
                                                    "would destroy"))
                << name << " " << kind.option << "\n"
                << result.output;
            EXPECT_EQ(readText(name), readText(source)) << name << " " << kind.option;
            fs::remove(name);
            EXPECT_EQ(entriesOf("."), entries) << name << " " << kind.option;
        }
    }
    EXPECT_FALSE(fs::exists("engine_ran"));
}

TEST_F(VantrelOutputs, AnOutputThatCouldNotBeKeptIsRefusedBeforeTheEngineStarts) {
    std::vector<std::string> outputs = resultFiles;
    outputs.push_back(chartFile);
    for (const std::string& name : outputs) {
        for (const std::string kind : {"link", "folder", "read-only"}) {
            if (kind == "folder") {
                fs::create_directory(name);
            } else if (kind == "read-only") {
                writeText(name, "the earlier results\n");
                fs::permissions(name, static_cast<fs::perms>(0444));
            } else {
                fs::create_symlink("/dev/full", name);
            }
            const std::vector<std::string> entries = entriesOf(".");
            const CommandResult result = run(arguments());
            EXPECT_EQ(result.status, 255) << name << " " << kind << "\n" << result.output;
            EXPECT_TRUE(contains(result.output, "Error: Output file " + name + " "))
                << name << " " << kind << "\n"
                << result.output;
            EXPECT_EQ(entriesOf("."), entries) << name << " " << kind;
            if (kind == "read-only") {
                EXPECT_EQ(readText(name), "the earlier results\n") << name;
            }
            fs::remove(name);
        }
    }
    // A missing output folder, found before any input is read.
    const CommandResult missing = run(arguments() + " --prefix nodir/run");
    EXPECT_EQ(missing.status, 255) << missing.output;
    EXPECT_TRUE(
        contains(missing.output,
                 "Error: Output file nodir/run.out cannot be written: the folder nodir does "
                 "not exist, and the run would lose its results\n"))
        << missing.output;
    EXPECT_FALSE(contains(missing.output, "Done reading input files.")) << missing.output;
    EXPECT_FALSE(fs::exists("engine_ran"));
}

// Two phenotypes whose names differ only in case would share a chart file:
// refused before the engine starts, as a run that lost a chart would keep
// none of its results.
TEST_F(VantrelOutputs, PhenotypesThatWouldShareAChartAreRefusedBeforeTheEngineStarts) {
    writeText("case.phen", "2 Asthma asthma\n1 1 2 1\n1 2 1 1\n");
    const std::vector<std::string> entries = entriesOf(".");
    const CommandResult result = run(arguments() + " -f case.phen --ccphen Asthma");
    EXPECT_EQ(result.status, 255) << result.output;
    EXPECT_TRUE(contains(result.output,
                         "Error: The Dominant charts of phenotypes Asthma and asthma would both be "
                         "written to vantrel_asthma_dominant.ps: give one of them another name\n"))
        << result.output;
    EXPECT_EQ(entriesOf("."), entries);
    EXPECT_FALSE(fs::exists("engine_ran"));
}

// A run that fails once the engine has run leaves none of the engine's
// files, as orlex does: the next run in the folder needs no clean-up and
// reaches the engine again.
TEST_F(VantrelOutputs, AFailedRunLeavesNoEngineFileAndTheNextRunNeedsNoCleanUp) {
    const std::vector<std::string> userFiles = {"cases.gt",    "controls.gt", "dominant.model",
                                                "engine_ran",  "fake",        "families.ped",
                                                "markers.map", "markers.txt"};
    const CommandResult failed = run(arguments());
    ASSERT_EQ(failed.status, 255) << failed.output;
    ASSERT_TRUE(fs::exists("engine_ran"));
    EXPECT_EQ(entriesOf("."), userFiles) << failed.output;

    fs::remove("engine_ran");
    const CommandResult again = run(arguments());
    EXPECT_EQ(again.status, 255) << again.output;
    EXPECT_FALSE(contains(again.output, "already exist")) << again.output;
    EXPECT_TRUE(fs::exists("engine_ran")) << again.output;
    EXPECT_EQ(entriesOf("."), userFiles) << again.output;
}

}  // namespace
