/*
 * Turns requested word or frame rates into what a board can clock, and into the texts that say so.
 * The base clock is read from the board's register, TBoardClock::Fit picks a divisor, and a rate
 * more than 1 % (10000 ppm) off is refused while one more than 0.1 % off is noted. FitFrameRate
 * multiplies a frame rate by the channel count, refuses it or notes it, and returns the integer
 * word rate.
 */
#include "session/board_rate.h"

#include <cmath>
#include <cstdio>

#include "board/dac_registers.h"
#include "board/korvex.h"

namespace session {
namespace {

// The board must come this close to the requested rate of played frames.
constexpr double kRateTolerancePpm = 10000;
// A rate further than this from the one asked for is said at the start (0.1 %).
constexpr double kRateMismatchPpm = 1000;

std::string FramesText(double hz) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", hz);
    return text;
}

// The frame rates that the divisors on either side of the quotient give, fastest last.
std::string NearestFrameRates(const board::TBoardClock& clock, double wordRate, int channels) {
    const board::TBoardClock::TNeighbours rates = clock.Neighbours(wordRate);
    // Word rates divide into frame rates by the channel count: neighbours of 125000 and 100000
    // words/s on 4 channels give 31250 and 25000 frames/s.
    const double faster = rates.faster / channels, slower = rates.slower / channels;
    // One rate is shown when both divisors give the same frame rate.
    if (faster == slower) return FramesText(faster) + " frames/s";
    return FramesText(slower) + " or " + FramesText(faster) + " frames/s";
}

}  // namespace

board::TBoardClock ReadBoardClock(std::int64_t board) {
    // One 32-bit read of the base clock register; every fit afterwards works from this value.
    return board::TBoardClock(PIO_In32(board, dac::RegBaseClock));
}

std::string RateAboveClockText(std::uint32_t rate, const board::TBoardClock& clock) {
    // Divisor 1 gives the base clock itself, so a rate equal to it passes and only a faster one is
    // refused.
    if (rate <= clock.BaseClock()) return {};
    return std::to_string(rate) + " words/s is above the board's base clock of " +
           std::to_string(clock.BaseClock()) + " counts/s, its fastest rate (divisor 1)";
}

std::string RateOutOfReachText(std::uint32_t rate, const board::TBoardClock& clock, std::int64_t board) {
    const board::TRateFit fit = clock.Fit(rate);
    // In reach only when Fit found a divisor and the error is at most 10000 ppm; a zero divisor
    // means no fit at all.
    if (fit.divisor != 0 && !(std::abs(fit.errorPpm) > kRateTolerancePpm)) return {};
    const std::string nearest = clock.NearestRatesText(rate);
    return std::to_string(rate) + " words/s is not within 1 % of a rate that board " + std::to_string(board) +
           " can clock (base clock " + std::to_string(clock.BaseClock()) + " Hz)" +
           (nearest.empty() ? "" : "; the nearest: " + nearest);
}

std::string RateMismatchText(std::uint32_t rate, const board::TBoardClock& clock) {
    const board::TRateFit fit = clock.Fit(rate);
    if (!(std::abs(fit.errorPpm) > kRateMismatchPpm)) return {};
    char percent[32];
    // ppm divided by 1e4 gives percent: 2500 ppm prints "+0.25 %".
    std::snprintf(percent, sizeof percent, "%+.2f %%", fit.errorPpm / 1e4);
    const std::uint32_t baseClock = clock.BaseClock();
    return "the board clocks " + std::to_string(baseClock) + " / " + std::to_string(fit.divisor) + " = " +
           board::TBoardClock::WordRateText(baseClock / static_cast<double>(fit.divisor)) + ", " + percent +
           " from the " + std::to_string(rate) + " asked for";
}

FrameRateFit FitFrameRate(const board::TBoardClock& clock, std::int64_t board, std::uint32_t frameRate,
                          int channels) {
    FrameRateFit result;
    // Computed in double, so frameRate × channels cannot wrap in 32 bits before the UINT32_MAX
    // check below; 31250 × 4 gives 125000.
    const double wordRate = static_cast<double>(frameRate) * channels;
    result.fit = clock.Fit(wordRate);
    // Refused when there is no divisor, when the error is beyond 1 %, or when the word rate does
    // not fit in 32 bits.
    if (result.fit.divisor == 0 || std::abs(result.fit.errorPpm) > kRateTolerancePpm ||
        wordRate > UINT32_MAX) {
        const std::uint32_t baseClock = clock.BaseClock();
        const std::string asked = "a frame rate of " + std::to_string(frameRate) + " x " +
                                  std::to_string(channels) + " channel" + (channels == 1 ? "" : "s") + " (" +
                                  FramesText(wordRate) + " words/s)";
        const std::string nearest = NearestFrameRates(clock, wordRate, channels);
        result.error = asked + " is not within 1 % of a rate that board " + std::to_string(board) +
                       " can clock (base clock " + std::to_string(baseClock) + " Hz)" +
                       (nearest.empty() || baseClock == 0 ? "" : "; the nearest: " + nearest);
        return result;
    }
    // The product of two integers, at most UINT32_MAX after the check above, so the cast keeps it
    // exactly.
    result.wordRate = static_cast<std::uint32_t>(wordRate);
    // A rate within 0.1 % gets no note; error stays empty in either case.
    if (std::abs(result.fit.errorPpm) > kRateMismatchPpm) {
        char achieved[96];
        // The achieved word rate divided by the channel count gives the frame rate actually
        // played, with the signed error in ppm.
        std::snprintf(achieved, sizeof achieved, "%.1f frames/s (%d channel%s), %+.1f ppm",
                      result.fit.achievedHz / channels, channels, channels == 1 ? "" : "s",
                      result.fit.errorPpm);
        result.note = "the board clocks " + std::to_string(clock.BaseClock()) + " / " +
                      std::to_string(result.fit.divisor) + " = " + achieved + " from the " +
                      std::to_string(frameRate) + " asked for";
    }
    return result;
}

}  // namespace session
