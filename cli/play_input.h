// What --play needs before the stream starts: the inputs opened and checked, and what the session plays
// and the summary tells of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/raw_input.h"
#include "cli/sound_file.h"
#include "session/session_stream.h"

namespace cli {

struct PlayInput {
    std::string path;
    std::uint64_t repeat = 1;
    OpenedInput opened;           // opened.error is the usage error if it did not open
    RawInput* raw = nullptr;      // the stdin source, inside opened.source
    std::uint32_t frameRate = 0;  // requested: --frame-rate, else the file's
};

// One board's inputs, in the order of --play; with several (or a repeat count) the player that queues
// them back to back.
struct PlayInputs {
    std::vector<PlayInput> inputs;
    std::unique_ptr<TSamplePlayer> player;
    std::string error;  // the usage error, if one did not open or they do not go together
};

PlayInputs OpenPlayInputs(const CliOptions& options);

// The inputs as the session's word source (they outlive the stream).
session::PlayedSource PlayedSourceOf(PlayInputs& inputs, const CliOptions& options);

}  // namespace cli
