// The body of dacstream-scpi: serves the boards until a stop signal, then stops every stream it started.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace scpi {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // an address could not be listened on
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoBoard = 3;

// Runs the server with args (without the program name): the listening addresses on out, the connections
// and messages on err. Returns the exit status.
int RunScpi(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace scpi
