// A run replaces the results of the run before all together or not at all:
// a run that fails after some of its files were computed (its statistics),
// or that is ended by a signal while the engine runs, leaves the earlier
// results byte for byte and no temporary file; two outputs of one run that
// reach one file are refused before anything runs. Both programs, with the
// real engine.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "replacement_file.h"
#include "run_files.h"
#include "test_support.h"
#include "text_files.h"
#include "utilities.h"

namespace fs = std::filesystem;
using test_support::CommandResult;
using test_support::contains;
using test_support::readText;
using test_support::writeText;

namespace {

// The entries of the working directory and their texts, the engine's
// exchange files aside: a run ended by a signal leaves those for a look at
// what went wrong, and the next run names them.
std::map<std::string, std::string> folderContents() {
    std::map<std::string, std::string> contents;
    for (const std::string& name : test_support::entriesOf(".")) {
        const auto& engineFiles = engineFileNames();
        if (std::find(engineFiles.begin(), engineFiles.end(), name) == engineFiles.end() &&
            name != "wrapped") {
            contents[name] = fs::is_directory(name) ? "(folder)" : readText(name);
        }
    }
    return contents;
}

struct Program {
    std::string name;
    // Of a run whose results the next run replaces, but for the pedigree
    // file, which the results' headers name.
    std::string arguments;
    std::string engine;  // the engine program it starts first
    std::vector<std::string> results;
};

const std::string orlexInputs = " --post --map markers.map --ped ";
const std::vector<Program> programs = {
    {"orlex",
     "--stats --singlepoint --prefix study" + orlexInputs,
     "mlinkorlex",
     {"study_singlepoint.out", "study_summary.out", "study_pedigree_statistics.info",
      "study_markerinfo_statistics.info", "study_genotype_statistics.info"}},
    {"vantrel",
     "--dom --post -m markers.map -p ",
     "unknownvant",
     {"vantrel.out", "vantrel_tbl.out", "vantrel_dominant.ps"}},
};

void PrintTo(const Program& program, std::ostream* out) {
    *out << program.name;
}

class WholeResults : public test_support::TempDirTest,
                     public ::testing::WithParamInterface<Program> {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        test_support::copySourceFiles("examples",
                                      {"families.ped", "markers.map", "dominant.model"});
        fs::copy_file("families.ped", "second.ped");
    }

    // A first run with the dominant model; returns what the folder holds.
    std::map<std::string, std::string> earlierResults() const {
        const Program& program = GetParam();
        const std::string model = program.name == "orlex" ? " --model " : " -k ";
        const CommandResult first = test_support::runProgram(
            program.name, program.arguments + "families.ped" + model + "dominant.model");
        EXPECT_EQ(first.status, 0) << first.output;
        for (const std::string& result : program.results) {
            EXPECT_TRUE(fs::exists(result)) << result << "\n" << first.output;
        }
        return folderContents();
    }

    // The second run: the pedigrees under another name and another
    // analysis, so that every result file, statistics included, would differ.
    std::string secondRun() const {
        const Program& program = GetParam();
        const std::string model = program.name == "orlex" ? " --model " : " -k ";
        return test_support::programPath(program.name).string() + " " + program.arguments +
               "second.ped" + model + "dominant.model" +
               (program.name == "orlex" ? " --hlod" : " --rec");
    }
};

TEST_P(WholeResults, ARunWhoseEngineCannotStartLeavesTheEarlierResults) {
    const auto before = earlierResults();
    // This package's programs, but not the engine's folder.
    const CommandResult failed =
        test_support::runCommand("PATH=/usr/bin:/bin " + secondRun() + " </dev/null");
    EXPECT_EQ(failed.status, 255) << failed.output;
    EXPECT_TRUE(contains(failed.output, "\nError: ")) << failed.output;
    if (GetParam().name == "orlex") {
        // The statistics were computed before the engine was needed.
        EXPECT_TRUE(contains(failed.output, "Reading pedigree file")) << failed.output;
    }
    EXPECT_EQ(folderContents(), before);
}

// A scheduler's SIGTERM to the program, and a Ctrl-C at the terminal (SIGINT
// to the program's whole process group, engine included), while the engine
// runs.
TEST_P(WholeResults, ARunEndedBySignalWhileTheEngineRunsLeavesTheEarlierResults) {
    const auto before = earlierResults();
    struct Ending {
        std::string label;
        std::string engineCommands;  // run by the engine's stand-in first
        int status;
    };
    const std::vector<Ending> endings = {
        {"SIGTERM", "kill -TERM $PPID\nsleep 2\nexit 1", 128 + 15},
        {"SIGINT", "kill -INT 0\nsleep 2\nexit 1", 255},
    };
    for (const Ending& ending : endings) {
        test_support::wrapEngineProgram("wrapped", GetParam().engine, ending.engineCommands);
        // In a session of its own, the run is a foreground job's group.
        const CommandResult ended = test_support::runCommand(
            "PATH=" + (dir() / "wrapped").string() + ":" + fs::path(ORLEX_ENGINE_BIN_DIR).string() +
            ":/usr/bin:/bin setsid " + secondRun() + " </dev/null");
        EXPECT_EQ(ended.status, ending.status) << ending.label << "\n" << ended.output;
        EXPECT_EQ(folderContents(), before) << ending.label << "\n" << ended.output;
        for (const std::string& name : engineFileNames()) {
            fs::remove(name);
        }
    }
}

// A run killed outright (SIGKILL, as an out-of-memory killer or a scheduler
// does) while the engine runs leaves hidden temporaries of its results (for
// orlex its statistics, written before the engine). The next run, once the
// engine files the killed run left are removed as its refusal says, removes
// them and leaves a user's hidden file of a like name.
TEST_P(WholeResults, TheNextRunRemovesTheTemporariesOfARunKilledOutright) {
    const Program& program = GetParam();
    earlierResults();
    test_support::wrapEngineProgram("wrapped", program.engine, "kill -KILL $PPID\nexit 1");
    // In turn, the engine's parent is the run itself (side by side, a job
    // of it, whose end the run survives).
    const CommandResult killed = test_support::runCommand(
        "PATH=" + (dir() / "wrapped").string() + ":" + fs::path(ORLEX_ENGINE_BIN_DIR).string() +
        ":/usr/bin:/bin setsid " + secondRun() + " --threads 1 </dev/null");
    EXPECT_NE(killed.status, 0) << killed.output;
    fs::remove_all("wrapped");
    const auto temporaries = [] {
        std::vector<std::string> names = test_support::entriesOf(".");
        names.erase(
            std::remove_if(names.begin(), names.end(),
                           [](const std::string& name) { return !isRunTemporaryName(name); }),
            names.end());
        return names;
    };
    if (program.name == "orlex") {
        EXPECT_FALSE(temporaries().empty()) << killed.output;
    } else {
        // vantrel writes its results after the engine: one from a run
        // killed while writing them.
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            ReplacementFile result;
            static_cast<void>(result.open(program.results[0]));
            ::raise(SIGKILL);
        }
        ASSERT_EQ(::waitpid(writer, nullptr, 0), writer);
        EXPECT_EQ(temporaries().size(), 1u);
    }
    const std::string usersFile = "." + program.results[0] + ".AbC123";
    writeText(usersFile, "the user's\n");
    for (const std::string& name : engineFileNames()) {
        fs::remove(name);
    }

    earlierResults();
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_EQ(readText(usersFile), "the user's\n");
}

// Results a user linked together would be written one over the other.
TEST_P(WholeResults, TwoOutputsReachingOneFileAreRefusedBeforeAnythingRuns) {
    const Program& program = GetParam();
    const std::string& first = program.results[0];
    const std::string& second = program.results[1];
    struct Link {
        std::string label;
        bool hard;
    };
    for (const Link& link : {Link{"hard link", true}, Link{"symbolic link", false}}) {
        writeText(first, "a result the user keeps\n");
        if (link.hard) {
            fs::create_hard_link(first, second);
        } else {
            fs::create_symlink(first, second);
        }
        const auto before = folderContents();
        test_support::writeRecordingEngine("fake", {program.engine}, dir() / "engine_ran");
        const std::string model = program.name == "orlex" ? " --model " : " -k ";
        const CommandResult refused = test_support::runProgram(
            program.name, program.arguments + "families.ped" + model + "dominant.model",
            (dir() / "fake").string());
        EXPECT_EQ(refused.status, 255) << link.label << "\n" << refused.output;
        EXPECT_TRUE(contains(refused.output, "Error: Output files " + first + " and " + second +
                                                 " both reach the file " +
                                                 fs::canonical(first).string() +
                                                 ", so one would replace the other"))
            << link.label << "\n"
            << refused.output;
        EXPECT_FALSE(fs::exists("engine_ran")) << link.label;
        fs::remove_all("fake");
        EXPECT_EQ(folderContents(), before) << link.label;
        fs::remove(first);
        fs::remove(second);
    }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, WholeResults, ::testing::ValuesIn(programs),
                         [](const ::testing::TestParamInfo<Program>& info) {
                             return info.param.name;
                         });

// A model file of zero bytes has no line end: both programs refuse it at
// the bound of a line, naming it, instead of reading it whole.
class ModelWithoutLineEnds : public test_support::TempDirTest {};

TEST_F(ModelWithoutLineEnds, IsRefusedByBothProgramsNamingTheFileAndLine) {
    test_support::copySourceFiles("examples", {"families.ped", "markers.map"});
    {
        std::ofstream junk("junk.bin", std::ios::binary);
        junk << std::string(std::size_t{8} << 20, '\0');
    }
    for (const std::string& command :
         {"orlex --singlepoint --model junk.bin" + orlexInputs + "families.ped",
          std::string("vantrel --dom --post -p families.ped -m markers.map -k junk.bin")}) {
        const CommandResult refused = test_support::runShell(command + " > log");
        const std::string log = readText("log");
        EXPECT_EQ(refused.status, 255) << command << "\n" << log;
        EXPECT_TRUE(contains(log,
                             "Reading model file: junk.bin..failed\nError: model file "
                             "junk.bin, line 1: the line is longer than " +
                                 std::to_string(longestInputWord) + " characters"))
            << command << "\n"
            << log;
    }
}

}  // namespace
