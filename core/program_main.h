// The frame that both programs' main run their driver in: the driver made
// and its phases run with the run's outputs held and memory kept in
// reserve, the way the run ended turned into one of the named statuses, and
// the clean-up that follows every run.
#pragma once

#include <tclap/ArgException.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>

#include "commands.h"
#include "record_memory.h"
#include "replacement_file.h"

namespace TCLAP {
class Arg;
class CmdLine;
}  // namespace TCLAP

// How a run of either program ends, as its process status. Scripts, the
// scan workflow and users' pipelines tell the outcomes apart by these
// numbers. A run ended by a signal that ends runs (SIGTERM, SIGINT, SIGHUP,
// ...) has no status of its own: it removes its temporary files and then
// ends by that signal, as its parent expects. A Ctrl-C while an engine
// program runs ends that program, whose failure fails the run.
enum class ExitStatus : int {
    // Every phase done and every result in place; also after the help or
    // version text.
    success = 0,
    // TCLAP could not read the command line, and said why.
    commandLineError = 1,
    // A phase failed (input refused, an engine run failed, a result that
    // could not be written) or memory ran out; what went wrong is on the
    // console already.
    failure = 255,
};

// Adds the arguments to `cmd` and reads the command line into them. TCLAP
// lists them in its usage text in the reverse order of adding. A command line
// TCLAP cannot read gets its failure text, help and version their texts;
// then the run ends through TCLAP::ExitException, which runProgram turns
// into its status, before any option reaches the driver (so there is
// nothing to clean up and no pause).
void parseCommandLine(TCLAP::CmdLine& cmd, std::initializer_list<TCLAP::Arg*> arguments, int argc,
                      char** argv);

// Prints the line that says memory ran out on a line of its own, as the run
// may have been amid a progress line.
void printOutOfMemory(const std::string& line);

// Runs a program's driver from its making to the end of its run and gives
// main the status to return. `phases` runs the driver's phases, from the
// command line to the result files written; it is false at the first that
// fails, which has said why. The results replace those of an earlier run only
// once every one of them is written and the phases succeeded; `succeeded`
// then has its say. `outOfMemoryLine` names what the run was doing when its
// memory ran out (the driver, when it is null, was not made). The driver
// needs `cleanUp()` and `msPause`.
template <typename Driver>
int runProgram(
    const std::function<bool(Driver&)>& phases,
    const std::function<std::string(const Driver*)>& outOfMemoryLine,
    const std::function<void()>& succeeded = [] {}) {
    ExitStatus status = ExitStatus::failure;
    std::unique_ptr<Driver> driver;
    // Everything that takes memory runs guarded, the driver's making too: a
    // low address-space limit (ulimit -v) may refuse its first records.
    try {
        RunOutputs outputs;
        MemoryReserve::hold();
        driver = std::make_unique<Driver>();
        if (phases(*driver) && outputs.putInPlace()) {
            succeeded();
            status = ExitStatus::success;
        }
    } catch (const std::bad_alloc&) {
        MemoryReserve::release();
        printOutOfMemory(outOfMemoryLine(driver.get()));
    } catch (const TCLAP::ExitException& end) {
        status = end.getExitStatus() == 0 ? ExitStatus::success : ExitStatus::commandLineError;
    }
    if (driver) {
        // The same for both programs, and after a failed phase too: a failed
        // engine run leaves its files behind, and the next run in the folder
        // would refuse to start beside them. Nothing is removed before the
        // driver has made sure that no engine file was the user's.
        driver->cleanUp();
        if (driver->msPause) {
            execute_external_command("PAUSE", true);
        }
        releaseAtExit(driver);
    }
    return static_cast<int>(status);
}
