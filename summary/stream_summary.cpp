#include "summary/stream_summary.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/scheduling_text.h"

namespace summary {
namespace {

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string RateText(const TStreamReport& stream) {
    const auto rate = StartRateHz(stream);
    if (!rate) return "clock stopped (divisor " + std::to_string(stream.Clock.StartDivisor) + ")";
    return Fixed(*rate, 3) + " words/s (" + std::to_string(stream.Clock.BaseClock) + " / " +
           std::to_string(stream.Clock.StartDivisor) + ")";
}

std::string ResultText(const std::optional<TStreamReport::TEnding>& ended) {
    if (!ended) return "none (no stream)";
    switch (ended->How) {
        case TStreamEnd::StopRequest:
            return std::to_string(ended->Result) + " (stopped on request)";
        case TStreamEnd::FailedWait:
            return std::to_string(ended->Result) + " (the interrupt wait failed)";
        case TStreamEnd::Exception:
            break;
    }
    return "none (an exception ended the worker: " + ended->Exception + ")";
}

}  // namespace

std::optional<double> RateHz(std::uint32_t baseClock, std::uint32_t divisor) {
    if (divisor == 0) return std::nullopt;
    return static_cast<double>(baseClock) / divisor;
}

std::optional<double> StartRateHz(const TStreamReport& stream) {
    if (!stream.Clock.Started) return std::nullopt;
    return RateHz(stream.Clock.BaseClock, stream.Clock.StartDivisor);
}

std::string SummaryJson(const StreamSummary& summary) {
    const TStreamReport& stream = summary.stream;
    const auto rate = StartRateHz(stream);
    const auto& ended = stream.Ended;
    const bool threw = ended && ended->How == TStreamEnd::Exception;
    const nlohmann::ordered_json json{
        {"board", stream.Board.Index},
        {"words_written", stream.Worker.OutCount},
        {"seconds", summary.seconds},
        {"rate_hz", rate ? nlohmann::ordered_json(*rate) : nullptr},
        {"divisor", stream.Clock.StartDivisor},
        {"fifo_words", stream.Board.FIFOSize},
        {"scheduling", platform::SchedulingText(stream.Worker.Priority)},
        {"dry_wakeups", stream.Worker.DryWakeups},
        {"write_error_count", summary.writeErrorCount},
        {"write_errors", summary.writeErrors},
        {"worker_exception", threw ? nlohmann::ordered_json(ended->Exception) : nullptr},
        {"worker_result", ended && !threw ? nlohmann::ordered_json(ended->Result) : nullptr},
        {"driver_library", summary.driverLibrary}};
    return json.dump() + "\n";
}

std::string FailedWaitText(std::int32_t code) {
    return "the interrupt wait failed with error " + std::to_string(code) + "; stream stopped";
}

std::string WorkerExceptionText(const std::string& what) {
    return "the streaming thread ended on an exception: " + what + "; stream stopped";
}

std::string WriteFailuresText(std::uint64_t count) {
    return std::to_string(count) + " FIFO write" + (count == 1 ? "" : "s") + " failed";
}

std::string SummaryText(const StreamSummary& summary) {
    const TStreamReport& stream = summary.stream;
    std::string text = "board: " + std::to_string(stream.Board.Index) + "\n";
    text += "seconds: " + Fixed(summary.seconds, 3) + "\n";
    text += "words written: " + std::to_string(stream.Worker.OutCount) + "\n";
    text += "rate: " + RateText(stream) + "\n";
    text += "FIFO: " + std::to_string(stream.Board.FIFOSize) + " words\n";
    text += "scheduling: " + platform::SchedulingText(stream.Worker.Priority) + "\n";
    text += "dry wake-ups: " + std::to_string(stream.Worker.DryWakeups) +
            " (wake-ups that found the FIFO empty; a lower bound)\n";
    text += "write errors: " + std::to_string(summary.writeErrorCount) + "\n";
    for (const auto& error : summary.writeErrors) text += "  " + error + "\n";
    text += "worker result: " + ResultText(stream.Ended) + "\n";
    text += "driver library: " + summary.driverLibrary + "\n";
    return text;
}

std::string ProgressText(double seconds, std::int64_t words, std::optional<double> rateHz,
                         std::uint32_t dryWakeups) {
    return Fixed(seconds, 1) + " s, " + std::to_string(words) + " words, " +
           (rateHz ? Fixed(*rateHz, 0) + " words/s" : std::string("clock stopped")) + ", " +
           std::to_string(dryWakeups) + " dry wake-ups";
}

}  // namespace summary
