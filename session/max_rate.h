// The highest rate that this machine and board stream cleanly: a source (the cosine, generated waves or a
// played file) at each rate of a rising ladder, a few short runs per rate with the ordinary start and stop,
// a rate counted clean when most of its runs had no dry wake-up; beside each run, the machine's own
// wake-up, and from it the highest rate the machine could keep fed. What a front end shows of it is its
// own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/thread_priority.h"
#include "session/session_stream.h"

namespace session {

// The ladder starts here and climbs to the base clock.
inline constexpr std::uint32_t kLadderStartHz = 125000;

// Rates the board clocks exactly (base clock / a whole divisor), from kLadderStartHz (or the base clock,
// if lower) up to the base clock, each about twice the one before; rising, without repeats.
std::vector<std::uint32_t> RateLadder(std::uint32_t baseClock);

struct MaxRateSettings {
    std::int64_t board = 0;
    // What streams, at each rate of the ladder in words per second: the cosine (its rate not used), the
    // generated waves (their frequencies held, at a frame rate of the rate / the channels), or a played
    // source (source alone: no player of the front end's) from its first frame in each run, looped, at a
    // frame rate of the rate / its channels.
    WordSource source = CosineSource{};
    int runs = 3;
    std::chrono::milliseconds runTime{3000};
    // The search ends after this many unclean rates in a row.
    int uncleanToEnd = 2;
    // The board's almost-empty level in words, for the machine's limit; 0: a quarter of the FIFO that the
    // streams found (the driver tells no level).
    std::uint32_t almostEmptyWords = 0;
};

// One rate's runs.
struct RateTrial {
    std::uint32_t rate = 0;
    int runs = 0;                           // runs that streamed their whole time
    int cleanRuns = 0;                      // of those, runs with no dry wake-up
    std::uint64_t dryWakeups = 0;           // every run together
    std::optional<double> closestMarginUs;  // the lowest fill at a wake-up, in microseconds, of all runs
    std::optional<double> refillP99Us;      // the highest of the runs' refill p99
    // The machine's wake-up beside each run: the p99.9 lateness of each run's probe that started.
    std::vector<double> machineWakeP999Us;
    // The source cannot stream at this rate (a generated wave above half its frame rate, played frames the
    // board cannot clock): the start's refusal, and no run. Neither clean nor counted as unclean.
    std::optional<std::string> skipped;
    bool clean() const { return runs > 0 && cleanRuns * 2 > runs; }
    // The median of the runs' p99.9; none without a figure.
    std::optional<double> MachineWakeP999Us() const;
};

// The machine's own wake-up over the whole search, and the rate it bounds.
struct MachineLimit {
    std::optional<double> wakeP999Us;  // the median of every run's p99.9
    std::size_t runs = 0;              // runs with a figure
    platform::PriorityGrant priority;  // what the probe was granted
    bool realTime = false;             // it ran under the real-time policy (as the streaming thread asks)
    std::int32_t fifoWords = 0;        // as the streams found it
    std::uint32_t almostEmptyWords = 0;
    bool almostEmptyGiven = false;              // given in the settings, not a quarter of the FIFO
    std::optional<double> limitHz;              // the level over the median p99.9, in words per second
    std::optional<double> highestCleanOfLimit;  // the highest clean rate over the limit
};

struct MaxRateResult {
    std::uint32_t baseClock = 0;
    std::vector<RateTrial> trials;  // in the order run; a trial cut by a stop request is left out
    std::optional<std::uint32_t> highestClean;
    std::optional<std::uint32_t> recommended;  // the clean rate one step below the highest, or it if lowest
    bool stopped = false;                      // a stop request ended the search
    // A later start that the board refused ended the search: its text.
    std::optional<std::string> failed;
    MachineLimit machine;
};

// Runs the search. waitForStop(timeout) waits up to timeout for a stop request and says whether one came;
// onTrial is told each finished or skipped rate. Throws Error as Stream::Start does, for the first run's
// start, or the lowest rate's refusal when the source can stream at none (a later refusal ends the search
// with what it has); std::invalid_argument for a played source with a player of its own or one that
// cannot go back to its first frame.
MaxRateResult FindMaxRate(const MaxRateSettings& settings,
                          const std::function<bool(std::chrono::milliseconds)>& waitForStop,
                          const std::function<void(const RateTrial&)>& onTrial = {});

}  // namespace session
