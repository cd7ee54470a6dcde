// Which boards stream in this process through the session layer: a board streams for one stream at a
// time, and a second one is refused before it touches the board.
#pragma once

#include <cstdint>

namespace session {

// Claims the board for a stream; false if another stream has it. Any thread.
bool ClaimBoard(std::int64_t board);
void ReleaseBoard(std::int64_t board);
bool BoardClaimed(std::int64_t board);

}  // namespace session
