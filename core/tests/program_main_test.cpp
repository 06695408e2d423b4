#include "program_main.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "replacement_file.h"
#include "test_support.h"
#include "text_files.h"

namespace {

using test_support::readText;
using test_support::writeText;

// What the stand-in driver did, in order.
std::vector<std::string> events;
bool makingFails = false;

struct StandInDriver {
    StandInDriver() {
        if (makingFails) {
            throw std::bad_alloc();
        }
    }
    void cleanUp() const { events.emplace_back("clean-up"); }
    bool msPause = false;
};

class ProgramMainTest : public test_support::TempDirTest {};

// Every way a run ends: the status, whether the result written by the
// phases replaced the earlier one, what the console got and what ran.
TEST_F(ProgramMainTest, EveryEndingGivesItsStatusAndKeepsTheEarlierResultsUnlessAllWentWell) {
    struct Ending {
        const char* name;
        bool makingFails;
        // Run after the result is written (held for the run).
        std::function<bool()> lastPhase;
        ExitStatus status;
        const char* result;
        const char* console;
        std::vector<std::string> events;
    };
    const std::vector<Ending> endings = {
        {"every phase done",
         false,
         [] { return true; },
         ExitStatus::success,
         "new\n",
         "",
         {"phases", "succeeded", "clean-up"}},
        {"a phase failed",
         false,
         [] { return false; },
         ExitStatus::failure,
         "earlier\n",
         "",
         {"phases", "clean-up"}},
        {"memory ran out",
         false,
         []() -> bool { throw std::bad_alloc(); },
         ExitStatus::failure,
         "earlier\n",
         "\nError: out of memory in the phases\n",
         {"phases", "clean-up"}},
        {"memory ran out making the driver",
         true,
         [] { return true; },
         ExitStatus::failure,
         "earlier\n",
         "\nError: out of memory before the driver\n",
         {}},
        {"command line refused",
         false,
         []() -> bool { throw TCLAP::ExitException(1); },
         ExitStatus::commandLineError,
         "earlier\n",
         "",
         {"phases", "clean-up"}},
        {"help shown",
         false,
         []() -> bool { throw TCLAP::ExitException(0); },
         ExitStatus::success,
         "earlier\n",
         "",
         {"phases", "clean-up"}},
    };
    for (const Ending& ending : endings) {
        writeText("result.out", "earlier\n");
        events.clear();
        makingFails = ending.makingFails;
        testing::internal::CaptureStdout();
        const int status = runProgram<StandInDriver>(
            [&ending](StandInDriver& /*driver*/) {
                events.emplace_back("phases");
                holdRunOutputs({"result.out"});
                return writeTextFile("result.out", "new\n") && ending.lastPhase();
            },
            [](const StandInDriver* driver) {
                return driver ? "Error: out of memory in the phases"
                              : "Error: out of memory before the driver";
            },
            [] { events.emplace_back("succeeded"); });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), ending.console) << ending.name;
        EXPECT_EQ(status, static_cast<int>(ending.status)) << ending.name;
        EXPECT_EQ(readText("result.out"), ending.result) << ending.name;
        EXPECT_EQ(events, ending.events) << ending.name;
        EXPECT_EQ(test_support::entriesOf("."), std::vector<std::string>{"result.out"})
            << ending.name;
    }
    makingFails = false;
}

}  // namespace
