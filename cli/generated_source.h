// --wave and --at as the session's word source, for a stream and for the search alike.
#pragma once

#include "cli/cli_options.h"
#include "session/session_stream.h"

namespace cli {

// The source at --rate; its checks at the frame rate name the option. options outlives the source.
session::GeneratedSource GeneratedSourceOf(const CliOptions& options);

}  // namespace cli
