#include "cli/board_rate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "board/dac_registers.h"
#include "board/korvex.h"
#include "stream/rounding.h"

namespace cli {
namespace {

std::string RateText(double hz) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f words/s", hz);
    return text;
}

}  // namespace

std::uint32_t ReadBaseClock(std::int32_t board) { return PIO_In32(board, dac::RegBaseClock); }

RateFit FitRate(std::uint32_t baseClock, double requestedHz) {
    RateFit fit;
    if (!(requestedHz > 0)) return fit;
    const long double quotient = static_cast<long double>(baseClock) / static_cast<long double>(requestedHz);
    // A divisor is written in 32 bits; a quotient beyond it cannot be clocked.
    if (!(quotient < 4294967295.5L)) return fit;
    fit.divisor = static_cast<std::uint32_t>(stream::RoundHalfEven(quotient));
    if (fit.divisor == 0) return fit;
    fit.achievedHz = static_cast<double>(static_cast<long double>(baseClock) / fit.divisor);
    fit.errorPpm = (fit.achievedHz - requestedHz) / requestedHz * 1e6;
    return fit;
}

std::string NearestRatesText(std::uint32_t baseClock, double requestedHz) {
    if (baseClock == 0 || !(requestedHz > 0)) return {};
    const double quotient = static_cast<double>(baseClock) / requestedHz;
    // The divisors on either side of the quotient, at least 1 (the fastest the board can go).
    const double below = std::max(1.0, std::floor(quotient));
    const double above = std::max(1.0, std::ceil(quotient));
    const double faster = baseClock / below, slower = baseClock / above;
    if (below == above || faster == slower) return RateText(faster);
    return RateText(slower) + " or " + RateText(faster);
}

}  // namespace cli
