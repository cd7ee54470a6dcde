// What --play needs before the stream starts: the input opened and checked, and the board's rate for it
// (the tool's one read of register 0x0C); after the stream, the summary's source.
#pragma once

#include <cstdint>
#include <string>

#include "board/board_clock.h"
#include "cli/cli_options.h"
#include "cli/raw_input.h"
#include "cli/sound_file.h"
#include "summary/stream_summary.h"

namespace cli {

struct PlayInput {
    std::string path;
    OpenedInput opened;           // opened.error is the usage error if it did not open
    RawInput* raw = nullptr;      // the stdin source, inside opened.source
    std::uint32_t frameRate = 0;  // requested: --frame-rate, else the file's
    std::uint32_t wordRate = 0;   // frame rate x channels, once FitPlayRate has accepted it
    board::TRateFit fit;
};

PlayInput OpenPlayInput(const CliOptions& options);

// Reads the board's base clock and fits the word rate; the usage error if the board cannot come within 1 %
// of it, naming the nearest frame rates it can do, else empty.
std::string FitPlayRate(std::int32_t board, PlayInput& input);

summary::PlayedSource PlayedSourceOf(const PlayInput& input, const TStreamReport& stream, bool loop);

}  // namespace cli
