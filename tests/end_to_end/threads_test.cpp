// --threads: every analysis of both programs gives the same result files,
// charts and console text (dates apart) at 1, 2 and 8 threads, on a small
// study with a looped pedigree; a failed engine run and a run ended by a
// signal while jobs run side by side end as the serial run does, and no
// job's hidden folder outlives the run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::CommandResult;
using test_support::contains;
using test_support::readText;

struct Analysis {
    std::string label;
    std::string program;
    std::string arguments;
};

// Three families without loops and one whose mother's parents are first
// cousins, four markers.
const std::vector<Analysis> analyses = {
    {"OrlexTwoPointHlodNuclearAndMultipoint", "orlex",
     "--singlepoint --hlod --nuclear --multipoint --wsize 2 --byfamily --singlepointcurves "
     "--post --ped looped_study.ped --map looped_study.map --model dominant.model"},
    {"VantrelEveryModel", "vantrel",
     "--dom --rec --model -k dominant.model --post -m looped_study.map -p looped_study.ped"},
};

// The run's dates and its elapsed time are the only texts that may differ.
std::string withoutDates(const std::string& text) {
    static const std::regex date(R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4})");
    static const std::regex elapsed(R"(Elapsed time: [^\n]*)");
    return std::regex_replace(std::regex_replace(text, date, "DATE"), elapsed, "Elapsed");
}

// Every entry of the folder but the inputs, with its text, dates left out.
std::map<std::string, std::string> resultsIn(const fs::path& folder) {
    std::map<std::string, std::string> results;
    for (const std::string& name : test_support::entriesOf(folder)) {
        if (name.rfind("looped_study", 0) != 0 && name != "dominant.model" &&
            name != "console.err") {
            results[name] = fs::is_directory(folder / name) ? "(folder)"
                                                            : withoutDates(readText(folder / name));
        }
    }
    return results;
}

class Threads : public test_support::TempDirTest {
  protected:
    // A folder with the study, in which the program runs with the threads
    // and the stand-in engines of the extra path; the run's standard output.
    CommandResult runIn(const fs::path& folder, const Analysis& analysis, int threads,
                        const std::string& extraPath = "") const {
        fs::create_directories(folder);
        for (const char* name : {"looped_study.ped", "looped_study.map"}) {
            fs::copy_file(test_support::sourcePath("tests/end_to_end/data") / name, folder / name,
                          fs::copy_options::overwrite_existing);
        }
        fs::copy_file(test_support::sourcePath("examples/dominant.model"),
                      folder / "dominant.model", fs::copy_options::overwrite_existing);
        const std::string path = (extraPath.empty() ? "" : "'" + extraPath + "':") + "'" +
                                 std::string(ORLEX_PROGRAM_DIR) + "':'" +
                                 std::string(ORLEX_ENGINE_BIN_DIR) + "':\"$PATH\"";
        return test_support::runCommand("cd '" + folder.string() + "' && PATH=" + path + " '" +
                                            test_support::programPath(analysis.program).string() +
                                            "' --threads " + std::to_string(threads) + " " +
                                            analysis.arguments + " </dev/null 2>console.err",
                                        false);
    }
};

TEST_F(Threads, EveryAnalysisGivesTheSameFilesAndConsoleAtAnyCount) {
    for (const Analysis& analysis : analyses) {
        const fs::path serial = dir() / (analysis.label + "_1");
        const CommandResult inTurn = runIn(serial, analysis, 1);
        ASSERT_EQ(inTurn.status, 0) << analysis.label << "\n" << inTurn.output;
        const auto expected = resultsIn(serial);
        ASSERT_GE(expected.size(), 4U) << analysis.label;
        for (const int threads : {2, 8}) {
            const fs::path folder = dir() / (analysis.label + "_" + std::to_string(threads));
            const CommandResult apart = runIn(folder, analysis, threads);
            EXPECT_EQ(apart.status, 0) << analysis.label << " " << threads << "\n" << apart.output;
            EXPECT_EQ(withoutDates(apart.output), withoutDates(inTurn.output))
                << analysis.label << " " << threads;
            // Every result file and chart, and no hidden job folder.
            EXPECT_EQ(resultsIn(folder), expected) << analysis.label << " " << threads;
        }
    }
}

// The engine fails at the third marker only, whose two alleles set it apart
// in the datafile: the markers before it are shown as in turn, and the run
// fails with the serial run's error box and Error line and leaves no
// results. MLINK fails on its own; UNKNOWN meets a sex code of 3 in the third
// pedigree, where its workers share the pedigrees at more than one thread.
TEST_F(Threads, AFailedEngineRunEndsTheRunAsInTurn) {
    const Analysis analysis{"TwoPoint", "orlex", analyses[0].arguments};
    const struct {
        const char* program;
        const char* fault;
        const char* says;  // in the error box
        const char* error;
    } cases[] = {
        {"mlinkorlex", "echo 'engine fault' >&2; exit 3", "engine fault",
         "Error: The engine program mlinkorlex ended with status 3"},
        {"unknownorlex",
         "[ \"$1\" = -l ] || { awk '$1 == 3 && !done { $8 = 3; done = 1 } { print }' pedfile.dat "
         ">pedfile.new && mv pedfile.new pedfile.dat; }",
         "UNKNOWN will exit politely",
         "Error: The engine program unknownorlex ended with status 1"},
    };
    for (const auto& c : cases) {
        const fs::path failing = dir() / c.program / "failing";
        test_support::wrapEngineProgram(
            failing, c.program,
            std::string("if grep -q '^3 2' datafile.dat; then ") + c.fault + "; fi");
        const CommandResult inTurn = runIn(dir() / c.program / "serial", analysis, 1, failing);
        EXPECT_EQ(inTurn.status, 255) << inTurn.output;
        EXPECT_TRUE(contains(inTurn.output, "D1S102")) << inTurn.output;
        EXPECT_TRUE(contains(inTurn.output, c.says)) << inTurn.output;
        EXPECT_TRUE(contains(inTurn.output, c.error)) << inTurn.output;
        for (const int threads : {2, 8}) {
            const fs::path folder = dir() / c.program / ("apart_" + std::to_string(threads));
            const CommandResult apart = runIn(folder, analysis, threads, failing);
            EXPECT_EQ(apart.status, 255) << c.program << " " << threads << "\n" << apart.output;
            EXPECT_EQ(apart.output, inTurn.output) << c.program << " " << threads;
            // Neither results nor engine files nor job folders.
            EXPECT_EQ(resultsIn(folder), (std::map<std::string, std::string>{}))
                << c.program << " " << threads;
        }
    }
}

// SIGTERM to the run while its jobs' engines compute: every job and engine
// is stopped, their folders are removed, and the run ends by the signal
// without results, as a serial run does.
TEST_F(Threads, ARunEndedBySignalWhileJobsComputeLeavesNothingBehind) {
    const Analysis analysis = analyses[1];
    // Each engine run names the run's process (its job's parent) and marks
    // if it was not stopped within three seconds.
    const fs::path marks = dir() / "marks";
    fs::create_directories(marks);
    test_support::wrapEngineProgram(
        dir() / "slow", "unknownvant",
        "awk '/^PPid/ { print $2 }' /proc/$PPID/status > '" + (marks / "run.pid").string() +
            ".'$$\nmv '" + (marks / "run.pid").string() + ".'$$ '" + (marks / "run.pid").string() +
            "'\nsleep 3\ntouch '" + (marks / "outlived").string() + "'");
    CommandResult ended;
    std::thread run(
        [&] { ended = runIn(dir() / "study", analysis, 4, (dir() / "slow").string()); });
    for (int i = 0; i < 200 && !fs::exists(marks / "run.pid"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string pid = readText(marks / "run.pid");
    if (!pid.empty()) {
        ::kill(static_cast<pid_t>(std::stol(pid)), SIGTERM);
    }
    run.join();
    ASSERT_FALSE(pid.empty());
    EXPECT_EQ(ended.status, 128 + SIGTERM) << ended.output;
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_FALSE(fs::exists(marks / "outlived"));
    EXPECT_EQ(resultsIn(dir() / "study"), (std::map<std::string, std::string>{}));
}

TEST_F(Threads, NoCoreAtAllIsRefused) {
    for (const Analysis& analysis :
         {Analysis{"orlex", "orlex", "--singlepoint"}, Analysis{"vantrel", "vantrel", "--dom"}}) {
        const std::string& program = analysis.program;
        const CommandResult refused = runIn(dir() / program, analysis, 0);
        EXPECT_EQ(refused.status, 255) << program << "\n" << refused.output;
        EXPECT_TRUE(contains(refused.output, "Error: --threads 0 asks for no core at all"))
            << program << "\n"
            << refused.output;
    }
}

}  // namespace
