// dacstream-scpi: the boards as SCPI instruments on port 5025.
#include <iostream>

#include "scpi/run_scpi.h"

int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return scpi::RunScpi(args, std::cout, std::cerr);
}
