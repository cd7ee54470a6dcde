// The virtual boards as the tests set them up, and the figures that follow from the board's defaults: a
// test that names kWordsToFirstIrq cannot drift from what the board does.
#pragma once

#include <cstdint>

#include "virtual_board/korvex_virtual.h"

namespace virtual_boards {

// The default FIFO, and its almost-empty level (a quarter of it when the config gives 0).
inline constexpr std::uint32_t kFifoWords = KVX_DEFAULT_FIFO_WORDS;
inline constexpr std::uint32_t kAlmostEmptyLevel = kFifoWords / 4;
// Words played from a full FIFO until the fill is below the level and the interrupt comes: 6145.
inline constexpr std::uint32_t kWordsToFirstIrq = kFifoWords - kAlmostEmptyLevel + 1;

// The window's sample rate at start, and the divisor it gives on the default base clock: 4000.
inline constexpr std::uint32_t kSampleRate = 10000;
inline constexpr std::uint32_t kDivisor = KVX_DEFAULT_BASE_CLOCK / kSampleRate;
// Base-clock counts from the clock's start to the first interrupt at that divisor.
inline constexpr std::uint64_t kCountsToFirstIrq = std::uint64_t{kWordsToFirstIrq} * kDivisor;

struct Setup {
    std::int32_t boards = 1;
    std::uint32_t fifoWords = kFifoWords;
    std::uint32_t almostEmpty = 0;  // 0: a quarter of the FIFO
    std::uint32_t baseClock = KVX_DEFAULT_BASE_CLOCK;
    // In manual time the board's clock moves only by KVX_AdvanceTime, so the test decides every tick.
    bool manualTime = true;
};

// Replaces the boards by new ones as set up; KVX_Configure's result (0, or nonzero with nothing changed).
inline std::int32_t Configure(const Setup& setup = {}) {
    const KVX_Config config{setup.boards, setup.fifoWords, setup.almostEmpty, setup.baseClock};
    const std::int32_t result = KVX_Configure(&config);
    if (result == 0 && setup.manualTime) {
        for (std::int32_t board = 0; board < setup.boards; ++board) KVX_SetManualTime(board, 1);
    }
    return result;
}

}  // namespace virtual_boards
