#include <iostream>
#include <memory>
#include <new>

#include "commands.h"
#include "record_memory.h"
#include "replacement_file.h"
#include "vantrel.h"

int main(int argc, char** argv) {
    std::cout << Vantrel::welcome();

    int exitValue = -1;
    std::unique_ptr<Vantrel> vantrel;
    // Everything that takes memory runs guarded, the driver's making too: a
    // low address-space limit (ulimit -v) may refuse it.
    try {
        // Results replace those of an earlier run only once every one of
        // them is written.
        RunOutputs outputs;
        MemoryReserve::hold();
        vantrel = std::make_unique<Vantrel>();
        if (vantrel->parse_cmdline_arguments(argc, argv) && vantrel->read_input_files() &&
            vantrel->run()) {
            const bool written = vantrel->write_result_files();
            // A lost report fails the run, and a failed run keeps the
            // results of the one before.
            exitValue = written && !vantrel->reportFileLost() && outputs.putInPlace() ? 0 : -1;
        }
    } catch (const std::bad_alloc&) {
        MemoryReserve::release();
        // On a line of its own: the run may have been amid a progress line.
        std::cout << '\n'
                  << (vantrel && vantrel->pedigrees ? outOfMemoryMessage(*vantrel->pedigrees)
                                                    : outOfMemoryMessage())
                  << std::endl;
    }
    if (!vantrel) {
        return exitValue;
    }
    // After a failed step too, so that the next run in the folder needs no
    // clean-up: what the engine said is on the console already.
    vantrel->cleanUp();
    if (vantrel->msPause) {
        execute_external_command("PAUSE", true);
    }
    return exitValue;
}
