#include <ctime>
#include <iostream>
#include <memory>
#include <new>

#include "commands.h"
#include "orlex.h"
#include "record_memory.h"
#include "replacement_file.h"
#include "utilities.h"

int main(int argc, char** argv) {
    std::cout << Orlex::welcome();
    const std::time_t start = std::time(nullptr);

    int exitValue = -1;
    std::unique_ptr<Orlex> orlex;
    // Everything that takes memory runs guarded: the driver and its store
    // take their first record region, which a low address-space limit
    // (ulimit -v) already refuses.
    try {
        // Results replace those of an earlier run only once every one of
        // them is written.
        RunOutputs outputs;
        MemoryReserve::hold();
        orlex = std::make_unique<Orlex>();
        if (orlex->parse(argc, argv) && orlex->readInputFiles() && orlex->run() &&
            orlex->writeResults() && outputs.putInPlace()) {
            std::cout << "\nElapsed time: "
                      << secondsToCorrectTimeFormat(std::difftime(std::time(nullptr), start))
                      << std::endl;
            exitValue = 0;
        }
    } catch (const std::bad_alloc&) {
        MemoryReserve::release();
        // On a line of its own: the run may have been amid a progress line.
        std::cout << '\n'
                  << (orlex ? outOfMemoryMessage(*orlex->pedigrees) : outOfMemoryMessage())
                  << std::endl;
    }
    if (!orlex) {
        return exitValue;
    }
    // Also after a failed step: a failed engine run leaves its files behind.
    orlex->cleanUp();
    if (orlex->msPause) {
        execute_external_command("PAUSE", true);
    }
    releaseAtExit(orlex);
    return exitValue;
}
