#include <iostream>
#include <string>

#include "program_main.h"
#include "vantrel.h"

int main(int argc, char** argv) {
    std::cout << Vantrel::welcome();
    return runProgram<Vantrel>(
        [argc, argv](Vantrel& vantrel) {
            // A lost report fails the run, and a failed run keeps the
            // results of the one before.
            return vantrel.parse_cmdline_arguments(argc, argv) && vantrel.read_input_files() &&
                   vantrel.run() && vantrel.write_result_files() && !vantrel.reportFileLost();
        },
        [](const Vantrel* vantrel) {
            return vantrel && vantrel->pedigrees ? outOfMemoryMessage(*vantrel->pedigrees)
                                                 : outOfMemoryMessage();
        });
}
