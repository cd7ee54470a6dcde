// A front end's one look at the board before the start sequence: its base clock, read once from register
// 0x0C, and whether the rate asked for is one the board can clock.
#pragma once

#include <cstdint>
#include <string>

#include "board/board_clock.h"

namespace session {

// Reads register 0x0C of the board: the session's only register access before the start sequence.
board::TBoardClock ReadBoardClock(std::int64_t board);

// A cosine rate above the base clock, which no divisor can clock: the text after the setting's name
// ("N words/s is above the board's base clock ..."); empty for a rate the board can clock.
std::string RateAboveClockText(std::uint32_t rate, const board::TBoardClock& clock);

// One rule for every source's rate: the board must come within 1 % of it, or the start is refused; more
// than 0.1 % off, the start says once what the board clocks instead.

// A cosine rate that no divisor comes within 1 % of: the text after the setting's name, naming the nearest
// rates; empty for a rate within it.
std::string RateOutOfReachText(std::uint32_t rate, const board::TBoardClock& clock, std::int64_t board);

// A cosine rate that the board's divisors miss by more than 0.1 %: what the board clocks instead, to be
// said once (the stream goes on all the same); empty for a rate within it.
std::string RateMismatchText(std::uint32_t rate, const board::TBoardClock& clock);

// The rate check of played frames: frame rate x channels words per second must come within 1 % of a rate
// that the board clocks.
struct FrameRateFit {
    board::TRateFit fit;
    std::uint32_t wordRate = 0;  // frame rate x channels, once accepted
    std::string error;           // why not, naming the nearest frame rates; empty once accepted
    std::string note;            // accepted, but more than 0.1 % off: what the board clocks instead
};
FrameRateFit FitFrameRate(const board::TBoardClock& clock, std::int64_t board, std::uint32_t frameRate,
                          int channels);

}  // namespace session
