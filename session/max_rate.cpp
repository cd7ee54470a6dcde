#include "session/max_rate.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "platform/wakeup_probe.h"
#include "session/board_rate.h"

namespace session {
namespace {

// How often a run looks at its stream while it waits for its time or a stop request.
constexpr std::chrono::milliseconds kRunSlice{100};

using Clock = std::chrono::steady_clock;

std::optional<double> Median(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The settings' source at rate words per second; a played source back at its first frame.
WordSource SourceAt(const WordSource& source, std::uint32_t rate) {
    if (const auto* cosine = std::get_if<CosineSource>(&source)) {
        CosineSource at = *cosine;
        at.rate = rate;
        return at;
    }
    if (const auto* generated = std::get_if<GeneratedSource>(&source)) {
        GeneratedSource at = *generated;
        at.rate = rate;
        return at;
    }
    PlayedSource at = std::get<PlayedSource>(source);
    // The last run's player, and with it its reader thread, is gone: the source is this thread's again.
    if (!at.source->Rewind())
        throw std::invalid_argument("the played input cannot go back to its first frame for another run");
    at.loop = true;
    at.frameRate = static_cast<std::uint32_t>(
        std::max(1.0, std::round(static_cast<double>(rate) / at.source->Channels())));
    return at;
}

// Refusals that say the source cannot stream at this rate, not that the board cannot stream at all.
bool RefusesTheRate(const Error& error) {
    return error.kind == Error::Kind::WaveSetting || error.kind == Error::Kind::FrameRate ||
           error.kind == Error::Kind::RateAboveClock || error.kind == Error::Kind::RateOutOfReach;
}

// One run at rate: started, watched for its time unless a stop request or its own end comes first, then
// stopped the ordinary way; the machine's wake-up probe runs beside it from the start to the stop. Its
// figures go into trial and machine; false if a stop request cut it.
bool Run(const MaxRateSettings& settings, std::uint32_t rate,
         const std::function<bool(std::chrono::milliseconds)>& waitForStop, RateTrial& trial,
         MachineLimit& machine) {
    Stream stream;
    stream.Start(settings.board, SourceAt(settings.source, rate));
    std::optional<platform::TWakeupProbe> probe;
    try {
        probe.emplace();
    } catch (const std::system_error&) {
        // No thread for it: this run has no figure of the machine's, and the stream goes on.
    }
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
    const platform::WakeupFigures woke = probe ? probe->Finish() : platform::WakeupFigures{};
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
    if (woke.p999Us) {
        trial.machineWakeP999Us.push_back(*woke.p999Us);
        if (machine.runs++ == 0) {
            machine.priority = woke.priority;
            machine.realTime = woke.realTime;
        }
    }
    if (machine.fifoWords == 0) machine.fifoWords = report.Board.FIFOSize;
    return true;
}

// The limit from every run's figures, and the highest clean rate against it.
void Conclude(const MaxRateSettings& settings, MaxRateResult& result) {
    std::vector<double> all;
    for (const RateTrial& trial : result.trials)
        all.insert(all.end(), trial.machineWakeP999Us.begin(), trial.machineWakeP999Us.end());
    MachineLimit& machine = result.machine;
    machine.wakeP999Us = Median(all);
    machine.almostEmptyGiven = settings.almostEmptyWords > 0;
    machine.almostEmptyWords = machine.almostEmptyGiven ? settings.almostEmptyWords
                                                        : static_cast<std::uint32_t>(machine.fifoWords / 4);
    if (machine.wakeP999Us && *machine.wakeP999Us > 0 && machine.almostEmptyWords > 0) {
        machine.limitHz = machine.almostEmptyWords / (*machine.wakeP999Us * 1e-6);
        if (result.highestClean) machine.highestCleanOfLimit = *result.highestClean / *machine.limitHz;
    }
}

}  // namespace

std::optional<double> RateTrial::MachineWakeP999Us() const { return Median(machineWakeP999Us); }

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
    if (const auto* played = std::get_if<PlayedSource>(&settings.source);
        played != nullptr && (played->player != nullptr || played->source == nullptr))
        throw std::invalid_argument("the search plays a source of its own: one played source, no player");
    MaxRateResult result;
    result.baseClock = ReadBoardClock(settings.board).BaseClock();
    std::optional<Error> firstSkip;
    bool anyRun = false;
    int uncleanInARow = 0;
    for (const std::uint32_t rate : RateLadder(result.baseClock)) {
        RateTrial trial;
        trial.rate = rate;
        for (int run = 0; run < settings.runs && !result.stopped && !result.failed && !trial.skipped; ++run) {
            try {
                if (!Run(settings, rate, waitForStop, trial, result.machine)) result.stopped = true;
                anyRun = true;
            } catch (const Error& error) {
                if (trial.runs == 0 && RefusesTheRate(error)) {
                    trial.skipped = error.what();
                    if (!firstSkip) firstSkip = error;
                } else if (!anyRun) {
                    throw;
                } else {
                    result.failed = error.what();
                }
            }
        }
        if (result.stopped || (result.failed && trial.runs == 0)) break;
        result.trials.push_back(trial);
        if (onTrial) onTrial(trial);
        if (result.failed) break;
        if (trial.skipped) continue;
        if (trial.clean()) {
            uncleanInARow = 0;
        } else if (++uncleanInARow >= settings.uncleanToEnd) {
            break;
        }
    }
    if (!anyRun && firstSkip && !result.stopped) throw *firstSkip;
    // The highest clean rate, and the clean one below it as the one to use with room to spare.
    for (std::size_t i = 0; i < result.trials.size(); ++i) {
        if (!result.trials[i].clean()) continue;
        result.recommended = result.highestClean.value_or(result.trials[i].rate);
        result.highestClean = result.trials[i].rate;
    }
    Conclude(settings, result);
    return result;
}

}  // namespace session
