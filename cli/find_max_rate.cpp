/*
 * Runs the rate search for one board and reports the result. FindMaxRate turns the options into
 * search settings and picks the word source: the first --play entry, the --wave generator, or the
 * cosine. It checks that the board is present, then calls session::FindMaxRate with two callbacks:
 * one waits on the stop signals, the other prints a table row as each rate finishes. Afterwards it
 * prints either one JSON object or the verdict and the machine's wake-up lines, and turns a stop,
 * a failure or the lack of any clean rate into messages and an exit status.
 */
#include "cli/find_max_rate.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cli/generated_source.h"
#include "cli/play_input.h"
#include "platform/scheduling_text.h"
#include "session/max_rate.h"
#include "stream/board_list.h"

namespace cli {
namespace {

// A plain error line with the program's name in front and no pointer to the help, unlike
// UsageLine.
std::string Message(const std::string& text) { return std::string(kProgramName) + ": " + text + "\n"; }

// A measurement in microseconds to one decimal, so 12.345 prints as "12.3 us"; an absent one
// prints as "-", so the column is never empty.
std::string Cell(const std::optional<double>& us) {
    if (!us) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f us", *us);
    return text;
}

// One line of the table whose header FindMaxRate prints, with field widths that line up with the
// header's columns.
std::string Row(const session::RateTrial& trial) {
    char text[192];
    // A skipped rate shows the reason in place of all its measurements.
    if (trial.skipped) {
        std::snprintf(text, sizeof text, "%10u  skipped: ", trial.rate);
        return text + *trial.skipped + "\n";
    }
    // The columns are the rate, runs, clean runs, dry wake-ups, closest margin, refill p99 and
    // machine p99.9, then the verdict.
    std::snprintf(text, sizeof text, "%10u  %4d  %5d  %12llu  %14s  %10s  %13s  %s\n", trial.rate, trial.runs,
                  trial.cleanRuns, static_cast<unsigned long long>(trial.dryWakeups),
                  Cell(trial.closestMarginUs).c_str(), Cell(trial.refillP99Us).c_str(),
                  Cell(trial.MachineWakeP999Us()).c_str(), trial.clean() ? "clean" : "underruns");
    return text;
}

// How the sleeper ran: under the real-time policy, as the streaming thread asks, or as a normal thread.
std::string SleeperText(const session::MachineLimit& machine) {
    const std::string granted = platform::SchedulingText(machine.priority);
    return machine.realTime ? "a sleeper at " + granted : "a sleeper as a normal thread, " + granted;
}

// The machine's wake-up and the limit it sets, after the verdict.
std::string MachineLines(const session::MaxRateResult& result) {
    const session::MachineLimit& machine = result.machine;
    // With no wake-up measured there is no limit either, so this is the only line.
    if (!machine.wakeP999Us) return "machine's wake-up: not measured (no sleeper ran)\n";
    const std::string p999 = Cell(machine.wakeP999Us);
    // The plural follows the count, for example "the median of 3 runs" but "the median of 1 run".
    std::string lines = "machine's wake-up p99.9: " + p999 + " (the median of " +
                        std::to_string(machine.runs) + " run" + (machine.runs == 1 ? "" : "s") + "; " +
                        SleeperText(machine) + ", every 1 ms)\n";
    if (!machine.limitHz) return lines;
    // When --almost-empty was not given, the text names the default. A 4096-word FIFO, for
    // example, adds ", a quarter of the 4096-word FIFO".
    const std::string level =
        "almost-empty level " + std::to_string(machine.almostEmptyWords) + " words" +
        (machine.almostEmptyGiven ? ""
                                  : ", a quarter of the " + std::to_string(machine.fifoWords) + "-word FIFO");
    char text[32];
    // The limit is rounded to whole words per second.
    std::snprintf(text, sizeof text, "%.0f", *machine.limitHz);
    lines += "machine's limit: " + std::string(text) + " words/s (" + level + ", / " + p999 + ")";
    // A fraction of the limit with two decimals, for example "0.85 of it".
    if (machine.highestCleanOfLimit) {
        std::snprintf(text, sizeof text, "%.2f", *machine.highestCleanOfLimit);
        lines += "; the highest clean rate is " + std::string(text) + " of it";
    }
    return lines + "\n";
}

// An absent value becomes JSON null, so every key appears in every object whether or not it was
// measured.
nlohmann::ordered_json OrNull(const std::optional<double>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json OrNull(const std::optional<std::uint32_t>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json OrNull(const std::optional<std::string>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// "sleeper" is null when no run took place, just as the text output says that no sleeper ran.
nlohmann::ordered_json MachineJson(const session::MachineLimit& machine) {
    return {{"wake_p999_us", OrNull(machine.wakeP999Us)},
            {"runs", machine.runs},
            {"sleeper", machine.runs > 0 ? nlohmann::ordered_json(platform::SchedulingText(machine.priority))
                                         : nlohmann::ordered_json(nullptr)},
            {"real_time", machine.realTime},
            {"fifo_words", machine.fifoWords},
            {"almost_empty_words", machine.almostEmptyWords},
            {"almost_empty_given", machine.almostEmptyGiven},
            {"limit_rate", OrNull(machine.limitHz)},
            {"highest_clean_of_limit", OrNull(machine.highestCleanOfLimit)}};
}

// ordered_json keeps the keys in the order written here. "rates" lists the trials in the order in
// which the search ran them.
std::string Json(const CliOptions& options, const session::MaxRateSettings& settings,
                 const session::MaxRateResult& result, const char* source) {
    nlohmann::ordered_json rates = nlohmann::ordered_json::array();
    for (const session::RateTrial& trial : result.trials) {
        rates.push_back({{"rate", trial.rate},
                         {"runs", trial.runs},
                         {"clean_runs", trial.cleanRuns},
                         {"clean", trial.clean()},
                         {"dry_wakeups", trial.dryWakeups},
                         {"closest_margin_us", OrNull(trial.closestMarginUs)},
                         {"refill_p99_us", OrNull(trial.refillP99Us)},
                         {"machine_wake_p999_us", OrNull(trial.MachineWakeP999Us())},
                         {"skipped", OrNull(trial.skipped)}});
    }
    const nlohmann::ordered_json object = {{"board", settings.board},
                                           {"base_clock", result.baseClock},
                                           {"runs_per_rate", settings.runs},
                                           {"run_seconds", options.findSeconds},
                                           {"rates", rates},
                                           {"highest_clean_rate", OrNull(result.highestClean)},
                                           {"recommended_rate", OrNull(result.recommended)},
                                           {"stopped", result.stopped},
                                           {"failed", OrNull(result.failed)},
                                           {"source", source},
                                           {"machine", MachineJson(result.machine)}};
    // dump() without an indent gives the whole result on one line, ended by a newline.
    return object.dump() + "\n";
}

}  // namespace

// Only the first board and the first --play entry's path are examined here, even when more are
// given.
int FindMaxRate(const CliOptions& options, std::ostream& out, std::ostream& err, const CliContext& context) {
    session::MaxRateSettings settings;
    settings.board = options.boards.front();
    settings.runs = options.findRuns;
    // Seconds become whole milliseconds, rounded half away from zero: 3 gives 3000 ms, and 0.0015
    // gives 2 ms.
    settings.runTime = std::chrono::milliseconds(std::llround(options.findSeconds * 1000));
    settings.almostEmptyWords = options.almostEmptyWords;
    // The file is opened and checked before the board is asked anything, and played again in each run.
    std::optional<PlayInputs> input;
    // The word source as the JSON's "source" field names it.
    const char* source = "cosine";
    if (!options.play.empty()) {
        const std::string& path = options.play.front().path;
        std::error_code ignored;
        // A path that is not a regular file, such as a pipe, is refused up front because each run
        // has to play it again. The error_code overload makes a missing or unreadable path take
        // this branch instead of throwing.
        if (!std::filesystem::is_regular_file(path, ignored)) {
            err << UsageLine("--find-max-rate plays its file again in each run: '" + path +
                             "' is not a regular file");
            return kExitUsage;
        }
        // This opens and checks every --play entry, not only the one whose path was checked above.
        input = OpenPlayInputs(options);
        if (!input->error.empty()) {
            err << UsageLine(input->error);
            return kExitUsage;
        }
        // The played source points into *input, which lives until this function returns and so
        // outlasts the search.
        settings.source = PlayedSourceOf(*input, options);
        source = "file";
    } else if (!options.waves.empty()) {
        settings.source = GeneratedSourceOf(options);
        source = "generator";
    } else {
        settings.source = session::CosineSource{options.amplitude, 0, options.waveSamples};
    }
    // The board is asked about only after the source is valid, so usage errors are reported before
    // a missing board.
    if (const auto missing = MissingBoardText(options.boards.front())) {
        err << Message(*missing);
        return kExitNoBoard;
    }
    // The header is printed only in table mode. The flush makes it visible before the first,
    // possibly long, run finishes.
    if (!options.json) {
        out << "   words/s  runs  clean  dry wake-ups  closest margin  refill p99  machine p99.9\n"
            << std::flush;
    }
    session::MaxRateResult result;
    try {
        // The first callback lets the search wait up to the timeout and learn whether a stop was
        // requested. The second prints each finished trial at once.
        result = session::FindMaxRate(
            settings, [&context](std::chrono::milliseconds timeout) { return context.stops.Wait(timeout); },
            [&](const session::RateTrial& trial) {
                if (!options.json) out << Row(trial) << std::flush;
            });
    } catch (const session::Error& error) {
        // The source cannot stream at any rate of the ladder: a usage error, as at a stream's start.
        if (error.kind == session::Error::Kind::WaveSetting ||
            error.kind == session::Error::Kind::FrameRate) {
            err << UsageLine(error.what());
            return kExitUsage;
        }
        err << Message(error.what());
        return error.kind == session::Error::Kind::BoardMissing ? kExitNoBoard : kExitFailed;
    }
    if (options.json) {
        out << Json(options, settings, result, source);
    } else {
        // The verdict lines appear only when some rate was clean.
        if (result.highestClean) {
            out << "highest clean rate: " << *result.highestClean << " words/s\n"
                << "recommended rate: " << *result.recommended << " words/s\n";
        }
        out << MachineLines(result);
    }
    // stdout is flushed before the messages go to err, so on a shared terminal they appear after
    // the results.
    out << std::flush;
    if (result.stopped) err << Message("search stopped by a stop request; the rates above were measured");
    // A failure exits with kExitFailed even when a stop was also reported.
    if (result.failed) {
        err << Message("search ended: " + *result.failed + "; the rates above were measured");
        return kExitFailed;
    }
    // A stopped search exits 0 even without a clean rate, because the stop, not the board, ended
    // it.
    if (!result.highestClean && !result.stopped) {
        err << Message("no rate streamed cleanly, not even " + std::to_string(session::kLadderStartHz) +
                       " words/s");
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace cli
