// The highest rate that this machine and board stream cleanly: the cosine at each rate of a rising
// ladder, a few short runs per rate with the ordinary start and stop, a rate counted clean when most of
// its runs had no dry wake-up. What a front end shows of it is its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "session/session_stream.h"

namespace session {

// The ladder starts here and climbs to the base clock.
inline constexpr std::uint32_t kLadderStartHz = 125000;

// Rates the board clocks exactly (base clock / a whole divisor), from kLadderStartHz (or the base clock,
// if lower) up to the base clock, each about twice the one before; rising, without repeats.
std::vector<std::uint32_t> RateLadder(std::uint32_t baseClock);

struct MaxRateSettings {
    std::int64_t board = 0;
    std::uint32_t amplitude = 0;
    std::uint32_t samples = 0;
    int runs = 3;
    std::chrono::milliseconds runTime{3000};
    // The search ends after this many unclean rates in a row.
    int uncleanToEnd = 2;
};

// One rate's runs.
struct RateTrial {
    std::uint32_t rate = 0;
    int runs = 0;                           // runs that streamed their whole time
    int cleanRuns = 0;                      // of those, runs with no dry wake-up
    std::uint64_t dryWakeups = 0;           // every run together
    std::optional<double> closestMarginUs;  // the lowest fill at a wake-up, in microseconds, of all runs
    std::optional<double> refillP99Us;      // the highest of the runs' refill p99
    bool clean() const { return runs > 0 && cleanRuns * 2 > runs; }
};

struct MaxRateResult {
    std::uint32_t baseClock = 0;
    std::vector<RateTrial> trials;  // in the order run; a trial cut by a stop request is left out
    std::optional<std::uint32_t> highestClean;
    std::optional<std::uint32_t> recommended;  // the clean rate one step below the highest, or it if lowest
    bool stopped = false;                      // a stop request ended the search
};

// Runs the search. waitForStop(timeout) waits up to timeout for a stop request and says whether one came;
// onTrial is told each finished rate. Throws Error as Stream::Start does, for the first run's start (a
// later refusal ends the search with what it has).
MaxRateResult FindMaxRate(const MaxRateSettings& settings,
                          const std::function<bool(std::chrono::milliseconds)>& waitForStop,
                          const std::function<void(const RateTrial&)>& onTrial = {});

}  // namespace session
