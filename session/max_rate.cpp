#include "session/max_rate.h"

#include <algorithm>
#include <cmath>

#include "session/board_rate.h"

namespace session {
namespace {

// How often a run looks at its stream while it waits for its time or a stop request.
constexpr std::chrono::milliseconds kRunSlice{100};

using Clock = std::chrono::steady_clock;

// One run at rate: started, watched for its time unless a stop request or its own end comes first, then
// stopped the ordinary way. Its figures go into trial; false if a stop request cut it.
bool Run(const MaxRateSettings& settings, std::uint32_t rate,
         const std::function<bool(std::chrono::milliseconds)>& waitForStop, RateTrial& trial) {
    Stream stream;
    stream.Start(settings.board, CosineSource{settings.amplitude, rate, settings.samples});
    const auto end = Clock::now() + settings.runTime;
    bool stopped = false;
    for (auto now = Clock::now(); now < end && !stream.EndedByItself(); now = Clock::now()) {
        const auto slice = std::min(kRunSlice, std::chrono::ceil<std::chrono::milliseconds>(end - now));
        stream.Deliver();
        if (waitForStop(slice)) {
            stopped = true;
            break;
        }
    }
    // A second request cuts the drain short.
    const auto summary = stream.Stop(summary::kEndedSecondsElapsed,
                                     [&waitForStop] { return waitForStop(std::chrono::milliseconds(0)); });
    if (stopped || !summary) return false;
    const TStreamReport& report = summary->stream;
    ++trial.runs;
    const bool endedCleanly = !report.Ended || !report.Ended->ByItself;
    if (report.Worker.DryWakeups == 0 && endedCleanly) ++trial.cleanRuns;
    trial.dryWakeups += report.Worker.DryWakeups;
    if (report.Margin.MinMicroseconds)
        trial.closestMarginUs = std::min(trial.closestMarginUs.value_or(*report.Margin.MinMicroseconds),
                                         *report.Margin.MinMicroseconds);
    if (report.Margin.RefillP99Us)
        trial.refillP99Us = std::max(trial.refillP99Us.value_or(0.0), *report.Margin.RefillP99Us);
    return true;
}

}  // namespace

std::vector<std::uint32_t> RateLadder(std::uint32_t baseClock) {
    std::vector<std::uint32_t> ladder;
    if (baseClock == 0) return ladder;
    // Divisors from the one nearest the start downwards, each about half the one before, down to 1.
    std::uint64_t divisor = std::max<std::uint64_t>(1, baseClock / std::min(baseClock, kLadderStartHz));
    for (;;) {
        const auto rate = static_cast<std::uint32_t>(std::llround(static_cast<double>(baseClock) / divisor));
        if (ladder.empty() || rate > ladder.back()) ladder.push_back(rate);
        if (divisor == 1) break;
        divisor = std::max<std::uint64_t>(1, (divisor + 1) / 2);
    }
    return ladder;
}

MaxRateResult FindMaxRate(const MaxRateSettings& settings,
                          const std::function<bool(std::chrono::milliseconds)>& waitForStop,
                          const std::function<void(const RateTrial&)>& onTrial) {
    MaxRateResult result;
    result.baseClock = ReadBoardClock(settings.board).BaseClock();
    int uncleanInARow = 0;
    for (const std::uint32_t rate : RateLadder(result.baseClock)) {
        RateTrial trial;
        trial.rate = rate;
        for (int run = 0; run < settings.runs && !result.stopped; ++run) {
            try {
                if (!Run(settings, rate, waitForStop, trial)) result.stopped = true;
            } catch (const Error&) {
                if (result.trials.empty() && trial.runs == 0) throw;
                result.stopped = true;
            }
        }
        if (result.stopped) break;
        result.trials.push_back(trial);
        if (onTrial) onTrial(trial);
        if (trial.clean()) {
            uncleanInARow = 0;
        } else if (++uncleanInARow >= settings.uncleanToEnd) {
            break;
        }
    }
    // The highest clean rate, and the clean one below it as the one to use with room to spare.
    for (std::size_t i = 0; i < result.trials.size(); ++i) {
        if (!result.trials[i].clean()) continue;
        result.recommended = result.highestClean.value_or(result.trials[i].rate);
        result.highestClean = result.trials[i].rate;
    }
    return result;
}

}  // namespace session
