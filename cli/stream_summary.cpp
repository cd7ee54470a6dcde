#include "cli/stream_summary.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "stream/dac_thread.h"

namespace cli {
namespace {

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string RateText(const StreamSummary& summary) {
    const auto rate = summary.RateHz();
    if (!rate) return "clock stopped (divisor 0)";
    return Fixed(*rate, 3) + " words/s (" + std::to_string(summary.baseClock) + " / " +
           std::to_string(summary.divisor) + ")";
}

std::string ResultText(std::int32_t result) {
    if (result == ERROR_OPERATION_ABORTED) return std::to_string(result) + " (stopped on request)";
    return std::to_string(result) + " (the interrupt wait failed)";
}

}  // namespace

std::optional<double> StreamSummary::RateHz() const {
    if (divisor == 0) return std::nullopt;
    return static_cast<double>(baseClock) / divisor;
}

std::string SummaryJson(const StreamSummary& summary) {
    const auto rate = summary.RateHz();
    const nlohmann::ordered_json json{{"board", summary.board},
                                      {"words_written", summary.wordsWritten},
                                      {"words_total", summary.wordsTotal},
                                      {"seconds", summary.seconds},
                                      {"rate_hz", rate ? nlohmann::ordered_json(*rate) : nullptr},
                                      {"divisor", summary.divisor},
                                      {"fifo_words", summary.fifoWords},
                                      {"scheduling", summary.scheduling},
                                      {"dry_wakeups", summary.dryWakeups},
                                      {"write_error_count", summary.writeErrorCount},
                                      {"write_errors", summary.writeErrors},
                                      {"worker_result", summary.workerResult},
                                      {"driver_library", summary.driverLibrary}};
    return json.dump() + "\n";
}

std::string SummaryText(const StreamSummary& summary) {
    std::string text = "board: " + std::to_string(summary.board) + "\n";
    text += "seconds: " + Fixed(summary.seconds, 3) + "\n";
    text += "words written: " + std::to_string(summary.wordsWritten) + " (in 64 bits " +
            std::to_string(summary.wordsTotal) + ")\n";
    text += "rate: " + RateText(summary) + "\n";
    text += "FIFO: " + std::to_string(summary.fifoWords) + " words\n";
    text += "scheduling: " + summary.scheduling + "\n";
    text += "dry wake-ups: " + std::to_string(summary.dryWakeups) +
            " (wake-ups that found the FIFO empty; a lower bound)\n";
    text += "write errors: " + std::to_string(summary.writeErrorCount) + "\n";
    for (const auto& error : summary.writeErrors) text += "  " + error + "\n";
    text += "worker result: " + ResultText(summary.workerResult) + "\n";
    text += "driver library: " + summary.driverLibrary + "\n";
    return text;
}

std::string ProgressText(double seconds, std::int64_t words, std::optional<double> rateHz,
                         std::uint32_t dryWakeups) {
    return Fixed(seconds, 1) + " s, " + std::to_string(words) + " words, " +
           (rateHz ? Fixed(*rateHz, 0) + " words/s" : std::string("clock stopped")) + ", " +
           std::to_string(dryWakeups) + " dry wake-ups";
}

}  // namespace cli
