// dacstream-cli: the stream of the window's Go and Stop, from a shell.
#include <iostream>

#include "cli/run_cli.h"
#include "cli/terminal.h"

int main(int argc, char* argv[]) {
    // Before any other thread: every thread then has the stop signals blocked.
    const auto stops = cli::TakeStopSignals();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return cli::RunCli(args, std::cout, std::cerr, {*stops, cli::StderrIsTerminal()});
}
