// --find-max-rate: the highest rate that the board streams cleanly on this machine, as a table or JSON.
#pragma once

#include <ostream>

#include "cli/cli_options.h"
#include "cli/run_cli.h"

namespace cli {

// The search on options' one board with the cosine, the --wave channels or the --play file: a row per rate as
// it finishes (or one JSON object at the end) on out, messages on err. A stop request ends the current run
// the ordinary way and prints what was found. Returns the exit status: 0, or 1 when no rate was clean, or the
// start's refusal.
int FindMaxRate(const CliOptions& options, std::ostream& out, std::ostream& err, const CliContext& context);

}  // namespace cli
