#include "program_main.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "replacement_file.h"
#include "test_support.h"
#include "text_files.h"

namespace {

using test_support::readText;
using test_support::writeText;

// What the stand-in driver did, in order, each followed by a blank.
std::string events;
bool makingFails = false;

struct StandInDriver {
    StandInDriver() {
        if (makingFails) {
            throw std::bad_alloc();
        }
    }
    // Appends to events so the test can see clean-up run after the phases in every ending where a
    // driver was made.
    void cleanUp() const { events += "clean-up "; }
    bool msPause = false;
};

// How the phases end once they have written their result.
enum class Last { done, failed, outOfMemory, refused, help };

// Maps an ending to what the phases yield: done gives true and failed gives false, both as return
// values; the other endings throw exceptions for runProgram to handle. Out of memory throws
// bad_alloc, a refused command line throws TCLAP::ExitException with status 1, and help throws it
// with status 0.
bool endPhases(Last last) {
    switch (last) {
        case Last::done:
            return true;
        case Last::failed:
            return false;
        case Last::outOfMemory:
            throw std::bad_alloc();
        case Last::refused:
            throw TCLAP::ExitException(1);
        case Last::help:
            throw TCLAP::ExitException(0);
    }
    return false;
}

class ProgramMainTest : public test_support::TempDirTest {};

// Every way a run ends: the status, whether the result written by the
// phases replaced the earlier one, what the console got and what ran.
TEST_F(ProgramMainTest, EveryEndingGivesItsStatusAndKeepsTheEarlierResultsUnlessAllWentWell) {
    struct Ending {
        const char* name;
        bool makingFails;
        Last last;
        ExitStatus status;
        const char* result;
        const char* console;
        const char* events;
    };
    const std::vector<Ending> endings = {
        {"every phase done", false, Last::done, ExitStatus::success, "new\n", "",
         "phases succeeded clean-up "},
        {"a phase failed", false, Last::failed, ExitStatus::failure, "earlier\n", "",
         "phases clean-up "},
        {"memory ran out", false, Last::outOfMemory, ExitStatus::failure, "earlier\n",
         "\nError: out of memory in the phases\n", "phases clean-up "},
        {"memory ran out making the driver", true, Last::done, ExitStatus::failure, "earlier\n",
         "\nError: out of memory before the driver\n", ""},
        {"command line refused", false, Last::refused, ExitStatus::commandLineError, "earlier\n",
         "", "phases clean-up "},
        {"help shown", false, Last::help, ExitStatus::success, "earlier\n", "", "phases clean-up "},
    };
    for (const Ending& ending : endings) {
        writeText("result.out", "earlier\n");
        events.clear();
        makingFails = ending.makingFails;
        testing::internal::CaptureStdout();
        const int status = runProgram<StandInDriver>(
            [&ending](StandInDriver& /*driver*/) {
                events += "phases ";
                holdRunOutputs({"result.out"});
                // The write comes first, so the new text is already on disk when endPhases picks
                // the ending; the test then reads whether that text was kept.
                return writeTextFile("result.out", "new\n") && endPhases(ending.last);
            },
            [](const StandInDriver* driver) {
                return driver ? "Error: out of memory in the phases"
                              : "Error: out of memory before the driver";
            },
            [] { events += "succeeded "; });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), ending.console) << ending.name;
        EXPECT_EQ(status, static_cast<int>(ending.status)) << ending.name;
        EXPECT_EQ(readText("result.out"), ending.result) << ending.name;
        EXPECT_EQ(events, ending.events) << ending.name;
        // After every ending, result.out must be the only entry in the working directory.
        EXPECT_EQ(test_support::entriesOf("."), std::vector<std::string>{"result.out"})
            << ending.name;
    }
    makingFails = false;
}

}  // namespace
