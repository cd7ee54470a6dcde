// The body of dacstream-cli, callable in-process: the tests run it on the virtual board.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/stop_signals.h"

namespace cli {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // a FIFO write, the interrupt wait or the streaming thread failed
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoBoard = 3;

struct CliContext {
    StopSignals& stops;
    // Whether to keep a status line on err while streaming (err is a terminal).
    bool progress = false;
};

// Runs the tool with args (without the program name): the summary and lists on out, messages on err.
// Returns the exit status. Whatever happens, the board is left untouched or as the stop sequence leaves
// it, with the clock off.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CliContext& context);

}  // namespace cli
