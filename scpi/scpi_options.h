// The command line of dacstream-scpi, parsed with CLI11.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scpi/listen_address.h"
#include "scpi/volt_range.h"

namespace scpi {

inline constexpr const char* kProgramName = "dacstream-scpi";

struct ScpiOptions {
    // Where to listen; the loopback addresses 127.0.0.1 and ::1 on port 5025 when none is given.
    std::vector<ListenAddress> addresses;
    bool defaultAddresses = true;
    // The boards served, in the order given; the k-th is served on each address's port + k.
    std::vector<std::int32_t> boards{0};
    VoltRange range;
    bool commands = false;  // print the command table and exit
};

// Either the options to serve with, or the exit status and the texts to print instead: the help or the
// version on stdout (status 0), or one line on stderr for a usage error (status 2).
struct ParsedScpiCommandLine {
    std::optional<ScpiOptions> options;
    int status = 0;
    std::string out;
    std::string err;
};

// args are the arguments without the program name.
ParsedScpiCommandLine ParseScpiCommandLine(const std::vector<std::string>& args, const std::string& version);

}  // namespace scpi
