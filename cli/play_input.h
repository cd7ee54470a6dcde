// What --play needs before the stream starts: the input opened and checked, and what the session plays
// and the summary tells of it.
#pragma once

#include <cstdint>
#include <string>

#include "cli/cli_options.h"
#include "cli/raw_input.h"
#include "cli/sound_file.h"
#include "session/session_stream.h"

namespace cli {

struct PlayInput {
    std::string path;
    OpenedInput opened;           // opened.error is the usage error if it did not open
    RawInput* raw = nullptr;      // the stdin source, inside opened.source
    std::uint32_t frameRate = 0;  // requested: --frame-rate, else the file's
};

PlayInput OpenPlayInput(const CliOptions& options);

// The input as the session's word source (the input outlives the stream).
session::PlayedSource PlayedSourceOf(const PlayInput& input, bool loop);

}  // namespace cli
