// zkacquire: the command line of the framework host (see ../README.md).
#include "Commands.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    zkacquire::MainEnvironment environment;
    environment.filterDriverLog = true;
    // A rewritten progress line only where the image lines do not land on
    // it: stderr on a terminal, stdout elsewhere (a file, a pipe).
    environment.stderrIsTerminal = ::isatty(2) == 1 && ::isatty(1) != 1;
    const int code = zkacquire::Main(args, std::cout, std::cerr, environment);
    std::cout.flush();
    return code;
}
