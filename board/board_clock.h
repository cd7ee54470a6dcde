// A board's sample clock as a value: its base clock, and everything that follows from it and a divisor
// (the divisor for a rate, the rate of a divisor, how far that is from the rate asked for, how long a
// number of words takes to play out). One place for these, so that every front end's figures agree.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace board {

// A real rate as the board can clock it.
struct TRateFit {
    std::uint32_t divisor = 0;  // 0: the board cannot clock this rate (the clock would stop)
    double achievedHz = 0;      // base clock / divisor; 0 for a divisor of 0
    double errorPpm = 0;        // (achieved - requested) / requested x 10^6
};

class TBoardClock {
  public:
    constexpr TBoardClock() = default;
    constexpr explicit TBoardClock(std::uint32_t baseClock) : baseClock_(baseClock) {}

    // Counts per second, as register 0x0C gives it.
    constexpr std::uint32_t BaseClock() const { return baseClock_; }

    // Round(base clock / rate) as extended reals, halves to even, low 32 bits: what the stream writes to
    // register 0x08. 0 for a rate of 0, which would divide by zero (no divisor is the safe answer).
    std::uint32_t DivisorFor(std::uint32_t sampleRate) const {
        if (sampleRate == 0) return 0;
        const long double quotient =
            static_cast<long double>(baseClock_) / static_cast<long double>(sampleRate);
        // The program never leaves the rounding mode's round-to-nearest-even.
        return static_cast<std::uint32_t>(std::llrint(quotient));
    }

    // The divisor for a real rate, as DivisorFor rounds it, and the rate it gives; a quotient beyond 32
    // bits, or a rate of 0 or less, fits no divisor.
    TRateFit Fit(double requestedHz) const {
        TRateFit fit;
        if (!(requestedHz > 0)) return fit;
        const long double quotient =
            static_cast<long double>(baseClock_) / static_cast<long double>(requestedHz);
        if (!(quotient < 4294967295.5L)) return fit;
        fit.divisor = static_cast<std::uint32_t>(std::llrint(quotient));
        if (fit.divisor == 0) return fit;
        fit.achievedHz = static_cast<double>(static_cast<long double>(baseClock_) / fit.divisor);
        fit.errorPpm = ErrorPpm(fit.achievedHz, requestedHz);
        return fit;
    }

    // Base clock / divisor in words per second; none for a divisor of 0 (the clock stopped).
    std::optional<double> RateHz(std::uint32_t divisor) const {
        if (divisor == 0) return std::nullopt;
        return static_cast<double>(baseClock_) / divisor;
    }
    // The same in extended precision, for the window's texts, which show what the board does to the last
    // digit.
    std::optional<long double> ExactRateHz(std::uint32_t divisor) const {
        if (divisor == 0) return std::nullopt;
        return static_cast<long double>(baseClock_) / divisor;
    }
    // The board's rate for a requested one: the rate of DivisorFor(sampleRate).
    std::optional<long double> ExactRateFor(std::uint32_t sampleRate) const {
        return ExactRateHz(DivisorFor(sampleRate));
    }

    // Seconds that `words` take to play out at the divisor: words x divisor / base clock. Only with a base
    // clock other than 0.
    double PlayOutSeconds(std::uint64_t words, std::uint32_t divisor) const {
        return static_cast<double>(words) * divisor / baseClock_;
    }

    // (rate - reference) / reference x 10^6.
    static double ErrorPpm(double rateHz, double referenceHz) {
        return (rateHz - referenceHz) / referenceHz * 1e6;
    }

    // The rates of the divisors on either side of the quotient for a requested rate, each at least 1 (the
    // fastest the board goes): the slower first.
    struct TNeighbours {
        double slower = 0, faster = 0;
        bool same = false;  // one divisor only (an exact quotient, or both sides at divisor 1)
    };
    TNeighbours Neighbours(double requestedHz) const {
        const double quotient = static_cast<double>(baseClock_) / requestedHz;
        const double below = std::max(1.0, std::floor(quotient));
        const double above = std::max(1.0, std::ceil(quotient));
        TNeighbours rates;
        rates.faster = baseClock_ / below;
        rates.slower = baseClock_ / above;
        rates.same = below == above || rates.faster == rates.slower;
        return rates;
    }

    // The rates the board can clock next to a requested one, for a usage error: "9995.0 or 10005.0
    // words/s". Empty for a base clock of 0 or a rate of 0 or less.
    std::string NearestRatesText(double requestedHz) const {
        if (baseClock_ == 0 || !(requestedHz > 0)) return {};
        const TNeighbours rates = Neighbours(requestedHz);
        if (rates.same) return WordRateText(rates.faster);
        return WordRateText(rates.slower) + " or " + WordRateText(rates.faster);
    }

    // A rate as the texts give it: "10005.0 words/s".
    static std::string WordRateText(double hz) {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f words/s", hz);
        return text;
    }

  private:
    std::uint32_t baseClock_ = 0;
};

}  // namespace board
