// A front end's one look at the board before the start sequence: its base clock, read once from register
// 0x0C, and how close the board's divisor can bring a requested word rate. Shared by dacstream-cli and the
// Python module (a position-independent library of its own).
#pragma once

#include <cstdint>
#include <string>

namespace cli {

// Reads register 0x0C of the board: clock counts per second. The tool's only register access before the
// start sequence.
std::uint32_t ReadBaseClock(std::int32_t board);

// A word rate as the board can clock it: the divisor the stream start would write (Round(base clock ÷
// rate), as RateDivisor computes it) and the rate that divisor gives.
struct RateFit {
    std::uint32_t divisor = 0;  // 0: the board cannot clock this rate (the clock would stop)
    double achievedHz = 0;      // base clock ÷ divisor; 0 for a divisor of 0
    double errorPpm = 0;        // (achieved − requested) ÷ requested × 10^6
};
RateFit FitRate(std::uint32_t baseClock, double requestedHz);

// The rates the board can clock next to a requested one (the divisors on either side of the quotient),
// for a usage error: "9995.0 or 10005.0 words/s". Empty for a base clock of 0.
std::string NearestRatesText(std::uint32_t baseClock, double requestedHz);

// A cosine rate above the base clock, which no divisor can clock: the text after the setting's name
// ("N words/s is above the board's base clock ..."); empty for a rate the board can clock.
std::string RateAboveClockText(std::uint32_t rate, std::uint32_t baseClock);

// The rate check of played frames: frame rate x channels words per second must come within 1 % of a rate
// that the board clocks.
struct FrameRateFit {
    RateFit fit;
    std::uint32_t wordRate = 0;  // frame rate x channels, once accepted
    std::string error;           // why not, naming the nearest frame rates; empty once accepted
};
FrameRateFit FitFrameRate(std::uint32_t baseClock, std::int32_t board, std::uint32_t frameRate, int channels);

}  // namespace cli
