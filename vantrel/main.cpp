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
            // The engine's files are of no use after a failed write either.
            vantrel->cleanUp();
        }
    } catch (const std::bad_alloc&) {
        MemoryReserve::release();
        // On a line of its own: the run may have been amid a progress line.
        std::cout << '\n'
                  << (vantrel && vantrel->pedigrees ? outOfMemoryMessage(*vantrel->pedigrees)
                                                    : outOfMemoryMessage())
                  << std::endl;
        if (vantrel) {
            vantrel->cleanUp();
        }
    }
    if (vantrel && vantrel->msPause) {
        execute_external_command("PAUSE", true);
    }
    return exitValue;
}
