#include "program_main.h"

#include <tclap/CmdLine.h>

#include <iostream>

void parseCommandLine(TCLAP::CmdLine& cmd, std::initializer_list<TCLAP::Arg*> arguments, int argc,
                      char** argv) {
    for (TCLAP::Arg* argument : arguments) {
        cmd.add(argument);
    }
    // Left to itself, TCLAP ends the process inside the parse.
    cmd.setExceptionHandling(false);
    try {
        cmd.parse(argc, argv);
    } catch (TCLAP::ArgException& fault) {
        // Prints TCLAP's failure text and throws its ExitException.
        cmd.getOutput()->failure(cmd, fault);
    }
}

void printOutOfMemory(const std::string& line) {
    std::cout << '\n' << line << std::endl;
}
