#include "stream/stream_state.h"

#include "board/dac_registers.h"
#include "board/korvex.h"
#include "stream/rounding.h"

TStreamState StreamState;

std::uint32_t RateDivisor(std::uint32_t baseClock, std::uint32_t sampleRate) {
    // A rate of 0 would divide by zero; the window never sets one, and no divisor is the safe answer.
    if (sampleRate == 0) return 0;
    const long double quotient = static_cast<long double>(baseClock) / static_cast<long double>(sampleRate);
    return static_cast<std::uint32_t>(stream::RoundHalfEven(quotient));
}

void TStreamState::SetRate() {
    const auto divisor =
        RateDivisor(BaseClock.load(std::memory_order_relaxed), SampleRate.load(std::memory_order_relaxed));
    PIO_Out32(BoardIndex.load(std::memory_order_relaxed), dac::RegRateDivisor, divisor);
    LastDivisor.store(divisor, std::memory_order_relaxed);
}
