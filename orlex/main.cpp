/*
 * Prints the banner, then hands runProgram three callbacks: the chain of parsing, reading input,
 * running and writing results, which stops at the first step that returns false; an out-of-memory
 * message that names the pedigree store when an Orlex exists; and the elapsed-time report.
 */
#include <ctime>
#include <iostream>
#include <string>

#include "orlex.h"
#include "program_main.h"
#include "utilities.h"

int main(int argc, char** argv) {
    std::cout << Orlex::welcome();
    const std::time_t start = std::time(nullptr);
    return runProgram<Orlex>(
        [argc, argv](Orlex& orlex) {
            return orlex.parse(argc, argv) && orlex.readInputFiles() && orlex.run() &&
                   orlex.writeResults();
        },
        [](const Orlex* orlex) {
            return orlex ? outOfMemoryMessage(*orlex->pedigrees) : outOfMemoryMessage();
        },
        [start] {
            std::cout << "\nElapsed time: "
                      << secondsToCorrectTimeFormat(std::difftime(std::time(nullptr), start))
                      << std::endl;
        });
}
