#include "cli/find_max_rate.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "session/max_rate.h"
#include "stream/board_list.h"

namespace cli {
namespace {

std::string Message(const std::string& text) { return std::string(kProgramName) + ": " + text + "\n"; }

std::string Cell(const std::optional<double>& us) {
    if (!us) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f us", *us);
    return text;
}

std::string Row(const session::RateTrial& trial) {
    char text[160];
    std::snprintf(text, sizeof text, "%10u  %4d  %5d  %12llu  %14s  %10s  %s\n", trial.rate, trial.runs,
                  trial.cleanRuns, static_cast<unsigned long long>(trial.dryWakeups),
                  Cell(trial.closestMarginUs).c_str(), Cell(trial.refillP99Us).c_str(),
                  trial.clean() ? "clean" : "underruns");
    return text;
}

nlohmann::ordered_json OrNull(const std::optional<double>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json OrNull(const std::optional<std::uint32_t>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

int FindMaxRate(const CliOptions& options, std::ostream& out, std::ostream& err, const CliContext& context) {
    session::MaxRateSettings settings;
    settings.board = options.boards.front();
    settings.amplitude = options.amplitude;
    settings.samples = options.waveSamples;
    settings.runs = options.findRuns;
    settings.runTime = std::chrono::milliseconds(std::llround(options.findSeconds * 1000));
    if (const auto missing = MissingBoardText(options.boards.front())) {
        err << Message(*missing);
        return kExitNoBoard;
    }
    if (!options.json) {
        out << "   words/s  runs  clean  dry wake-ups  closest margin  refill p99\n" << std::flush;
    }
    session::MaxRateResult result;
    try {
        result = session::FindMaxRate(
            settings, [&context](std::chrono::milliseconds timeout) { return context.stops.Wait(timeout); },
            [&](const session::RateTrial& trial) {
                if (!options.json) out << Row(trial) << std::flush;
            });
    } catch (const session::Error& error) {
        err << Message(error.what());
        return error.kind == session::Error::Kind::BoardMissing ? kExitNoBoard : kExitFailed;
    }
    if (options.json) {
        nlohmann::ordered_json rates = nlohmann::ordered_json::array();
        for (const session::RateTrial& trial : result.trials) {
            rates.push_back({{"rate", trial.rate},
                             {"runs", trial.runs},
                             {"clean_runs", trial.cleanRuns},
                             {"clean", trial.clean()},
                             {"dry_wakeups", trial.dryWakeups},
                             {"closest_margin_us", OrNull(trial.closestMarginUs)},
                             {"refill_p99_us", OrNull(trial.refillP99Us)}});
        }
        const nlohmann::ordered_json object = {{"board", settings.board},
                                               {"base_clock", result.baseClock},
                                               {"runs_per_rate", settings.runs},
                                               {"run_seconds", options.findSeconds},
                                               {"rates", rates},
                                               {"highest_clean_rate", OrNull(result.highestClean)},
                                               {"recommended_rate", OrNull(result.recommended)},
                                               {"stopped", result.stopped}};
        out << object.dump() << "\n";
    } else {
        if (result.highestClean) {
            out << "highest clean rate: " << *result.highestClean << " words/s\n"
                << "recommended rate: " << *result.recommended << " words/s\n";
        }
    }
    out << std::flush;
    if (result.stopped) err << Message("search stopped by a stop request; the rates above were measured");
    if (!result.highestClean && !result.stopped) {
        err << Message("no rate streamed cleanly, not even " + std::to_string(session::kLadderStartHz) +
                       " words/s");
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace cli
