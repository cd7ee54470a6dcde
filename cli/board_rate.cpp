/*
 * Turns a requested word rate into the divisor the board would use and back into the rate it
 * actually clocks, and builds the usage texts for rates it cannot meet. FitRate does the
 * arithmetic. FitFrameRate multiplies a frame rate by the channel count, runs the product through
 * FitRate and accepts it only within kFrameRateToleranceppm; otherwise its error names the nearest
 * frame rates. ReadBaseClock supplies the base clock that every other function takes as input.
 */
#include "cli/board_rate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "board/dac_registers.h"
#include "board/korvex.h"
#include "stream/rounding.h"

namespace cli {
namespace {

// The board must come this close to the requested rate of played frames.
constexpr double kFrameRateToleranceppm = 10000;

// Formats with one decimal, so 47619.047 becomes "47619.0 words/s"; NearestRatesText gives each
// rate in a pair its own unit.
std::string RateText(double hz) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f words/s", hz);
    return text;
}

std::string FramesText(double hz) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", hz);
    return text;
}

// The frame rates that the divisors on either side of the quotient give, fastest last.
std::string NearestFrameRates(std::uint32_t baseClock, double wordRate, int channels) {
    // Brackets the quotient like NearestRatesText, then divides each rate by the channel count.
    // Example: base clock 1000000, word rate 88200 and 2 channels give divisors 11 and 12, so
    // "41666.667 or 45454.545 frames/s".
    const double quotient = baseClock / wordRate;
    const double below = std::max(1.0, std::floor(quotient)), above = std::max(1.0, std::ceil(quotient));
    const double faster = baseClock / below / channels, slower = baseClock / above / channels;
    if (faster == slower) return FramesText(faster) + " frames/s";
    return FramesText(slower) + " or " + FramesText(faster) + " frames/s";
}

}  // namespace

std::uint32_t ReadBaseClock(std::int32_t board) { return PIO_In32(board, dac::RegBaseClock); }

RateFit FitRate(std::uint32_t baseClock, double requestedHz) {
    RateFit fit;
    // One test rejects zero, negative and NaN rates, because NaN compares false; the fit then
    // keeps divisor 0.
    if (!(requestedHz > 0)) return fit;
    const long double quotient = static_cast<long double>(baseClock) / static_cast<long double>(requestedHz);
    // A divisor is written in 32 bits; a quotient beyond it cannot be clocked.
    if (!(quotient < 4294967295.5L)) return fit;
    // Example: base clock 1000000 and 48000 Hz give a quotient of 20.833, divisor 21, 47619.048 Hz
    // achieved and about -7936.5 ppm. A base clock of 0 gives divisor 0, which the next line
    // catches.
    fit.divisor = static_cast<std::uint32_t>(stream::RoundHalfEven(quotient));
    if (fit.divisor == 0) return fit;
    fit.achievedHz = static_cast<double>(static_cast<long double>(baseClock) / fit.divisor);
    fit.errorPpm = (fit.achievedHz - requestedHz) / requestedHz * 1e6;
    return fit;
}

std::string NearestRatesText(std::uint32_t baseClock, double requestedHz) {
    // A rate above the base clock gives a quotient below 1, so both divisors clamp to 1 and only
    // the base clock itself is named.
    if (baseClock == 0 || !(requestedHz > 0)) return {};
    const double quotient = static_cast<double>(baseClock) / requestedHz;
    // The divisors on either side of the quotient, at least 1 (the fastest the board can go).
    const double below = std::max(1.0, std::floor(quotient));
    const double above = std::max(1.0, std::ceil(quotient));
    const double faster = baseClock / below, slower = baseClock / above;
    // A whole quotient gives equal divisors, so only one rate is printed.
    if (below == above || faster == slower) return RateText(faster);
    return RateText(slower) + " or " + RateText(faster);
}

std::string RateAboveClockText(std::uint32_t rate, std::uint32_t baseClock) {
    if (rate <= baseClock) return {};
    return std::to_string(rate) + " words/s is above the board's base clock of " + std::to_string(baseClock) +
           " counts/s, its fastest rate (divisor 1)";
}

FrameRateFit FitFrameRate(std::uint32_t baseClock, std::int32_t board, std::uint32_t frameRate,
                          int channels) {
    FrameRateFit result;
    const double wordRate = static_cast<double>(frameRate) * channels;
    result.fit = FitRate(baseClock, wordRate);
    // Refuses when no divisor exists, when the achieved rate is off by more than 10000 ppm (1 %),
    // or when the word rate cannot be returned in 32 bits.
    if (result.fit.divisor == 0 || std::abs(result.fit.errorPpm) > kFrameRateToleranceppm ||
        wordRate > UINT32_MAX) {
        const std::string asked = "a frame rate of " + std::to_string(frameRate) + " x " +
                                  std::to_string(channels) + " channel" + (channels == 1 ? "" : "s") + " (" +
                                  FramesText(wordRate) + " words/s)";
        const std::string nearest = NearestFrameRates(baseClock, wordRate, channels);
        result.error = asked + " is not within 1 % of a rate that board " + std::to_string(board) +
                       " can clock (base clock " + std::to_string(baseClock) + " Hz)" +
                       (nearest.empty() || baseClock == 0 ? "" : "; the nearest: " + nearest);
        return result;
    }
    // Reached only at or below UINT32_MAX, so the cast keeps the exact product of frame rate and
    // channels.
    result.wordRate = static_cast<std::uint32_t>(wordRate);
    return result;
}

}  // namespace cli
