/*
 * Holds the process-wide stream record and turns the base clock and sample rate into the rate
 * divisor written to the board.
 */
#include "stream/stream_state.h"

#include "board/board_clock.h"
#include "board/dac_registers.h"
#include "board/korvex.h"

TStreamState StreamState;

std::uint32_t RateDivisor(std::uint32_t baseClock, std::uint32_t sampleRate) {
    return board::TBoardClock(baseClock).DivisorFor(sampleRate);
}

void TStreamState::SetRate() {
    const auto divisor =
        RateDivisor(BaseClock.load(std::memory_order_relaxed), SampleRate.load(std::memory_order_relaxed));
    PIO_Out32(BoardIndex.load(std::memory_order_relaxed), dac::RegRateDivisor, divisor);
    // Recorded right after the write because stream reports take the divisor from this record
    // rather than reading it back from the board.
    LastDivisor.store(divisor, std::memory_order_relaxed);
}
