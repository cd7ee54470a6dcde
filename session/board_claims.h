// Which boards stream in this process through the session layer, and on which stream: a board streams for
// one stream at a time, and a second one is refused before it touches the board.
#pragma once

#include <cstdint>

class TStream;

namespace session {

// Claims the board for the stream; false if another stream has it. Any thread.
bool ClaimBoard(std::int64_t board, TStream& stream);
void ReleaseBoard(std::int64_t board);
bool BoardClaimed(std::int64_t board);
// The stream that has the board, if any: for tests and tools that watch a stream from outside its front
// end. Valid while that stream runs.
TStream* StreamOn(std::int64_t board);

}  // namespace session
