/*
 * Turns a finished stream's StreamSummary into the tool's end report, either as one compact JSON
 * object or as lines of text, and builds the progress line shown while streaming. Both report
 * forms read the same TStreamReport: the rate comes from StartRateHz, the worker's ending from
 * Ended, and a played file's details from the optional source, with the playback counts taken as a
 * default TPlayback when the report has none. The JSON keys keep the order written because
 * ordered_json is used.
 */
#include "cli/stream_summary.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/scheduling_text.h"

namespace cli {
namespace {

// Fixed-point text with the given number of decimals, e.g. Fixed(2.5, 3) gives "2.500" and
// Fixed(0.96, 1) gives "1.0".
std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// With no start rate (the clock never started, or a divisor of 0) the divisor is still shown;
// otherwise e.g. base clock 40000000 and divisor 1000 give "40000.000 words/s (40000000 / 1000)".
std::string RateText(const TStreamReport& stream) {
    const auto rate = StartRateHz(stream);
    if (!rate) return "clock stopped (divisor " + std::to_string(stream.Clock.StartDivisor) + ")";
    return Fixed(*rate, 3) + " words/s (" + std::to_string(stream.Clock.BaseClock) + " / " +
           std::to_string(stream.Clock.StartDivisor) + ")";
}

// The Exception case leaves the switch and reaches the last return, as would any ending not
// listed; only that text reports the exception text instead of a result number.
std::string ResultText(const std::optional<TStreamReport::TEnding>& ended) {
    if (!ended) return "none (no stream)";
    switch (ended->How) {
        case TStreamEnd::StopRequest:
            return std::to_string(ended->Result) + " (stopped on request)";
        case TStreamEnd::FailedWait:
            return std::to_string(ended->Result) + " (the interrupt wait failed)";
        case TStreamEnd::EndOfInput:
            return std::to_string(ended->Result) + " (played to the end of its input)";
        case TStreamEnd::Exception:
            break;
    }
    return "none (an exception ended the worker: " + ended->Exception + ")";
}

// No source means the generated cosine, reported by kind alone; a file source reports its format
// and rates as read, plus the playback counts, which are zeros when the report has no playback.
nlohmann::ordered_json SourceJson(const StreamSummary& summary) {
    if (!summary.source) return {{"kind", "cosine"}};
    const PlayedSource& source = *summary.source;
    const TStreamReport::TPlayback played = summary.stream.Playback.value_or(TStreamReport::TPlayback{});
    return {{"kind", "file"},
            {"path", source.path},
            {"format", source.format},
            {"channels", source.channels},
            {"frames", source.frames},
            {"frame_rate_requested", source.frameRateRequested},
            {"frame_rate_achieved", source.frameRateAchieved},
            {"frame_rate_error_ppm", source.frameRateErrorPpm},
            {"loops", source.loops},
            {"clipped_samples", played.ClippedSamples},
            {"input_underruns", played.InputUnderruns},
            {"input_words_missing", played.InputWordsMissing}};
}

// Same facts as SourceJson, one per line; "channel" takes an "s" for every count but 1, so 0
// channels reads "0 channels".
std::string SourceText(const StreamSummary& summary) {
    if (!summary.source) return "source: cosine\n";
    const PlayedSource& source = *summary.source;
    const TStreamReport::TPlayback played = summary.stream.Playback.value_or(TStreamReport::TPlayback{});
    std::string text = "source: " + source.path + " (" + source.format + "), " +
                       std::to_string(source.channels) + " channel" + (source.channels == 1 ? "" : "s") +
                       ", " + std::to_string(source.frames) + " frames\n";
    text += "frame rate: " + std::to_string(source.frameRateRequested) + " requested, " +
            Fixed(source.frameRateAchieved, 3) + " achieved (" + Fixed(source.frameRateErrorPpm, 1) +
            " ppm)\n";
    text += "loops: " + std::to_string(source.loops) + "\n";
    text += "clipped samples: " + std::to_string(played.ClippedSamples) + "\n";
    text += "input underruns: " + std::to_string(played.InputUnderruns) + " (" +
            std::to_string(played.InputWordsMissing) + " words missing)\n";
    return text;
}

}  // namespace

// None only for a divisor of 0; otherwise plain division in double, e.g. 1000000 / 3 is about
// 333333.333 words per second.
std::optional<double> RateHz(std::uint32_t baseClock, std::uint32_t divisor) {
    if (divisor == 0) return std::nullopt;
    return static_cast<double>(baseClock) / divisor;
}

// A clock that has not started has no rate even when its divisor is not 0.
std::optional<double> StartRateHz(const TStreamReport& stream) {
    if (!stream.Clock.Started) return std::nullopt;
    return RateHz(stream.Clock.BaseClock, stream.Clock.StartDivisor);
}

// rate_hz is null when there is no start rate. Of worker_exception and worker_result at most one
// is non-null: the exception text when the worker threw, the result number for any other ending,
// and both null when the stream never ended.
std::string SummaryJson(const StreamSummary& summary) {
    const TStreamReport& stream = summary.stream;
    const auto rate = StartRateHz(stream);
    const auto& ended = stream.Ended;
    const bool threw = ended && ended->How == TStreamEnd::Exception;
    nlohmann::ordered_json json{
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
        {"source", SourceJson(summary)},
        {"ended", summary.ended}};
    // dump() with no indent writes the object on a single line; the line end makes the output one
    // line per report.
    return json.dump() + "\n";
}

// Each kept write error text is listed under the count, indented by two spaces; the count may be
// larger than the number of texts.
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
    text += SourceText(summary);
    text += "ended: " + summary.ended + "\n";
    return text;
}

// The rate is rounded to whole words per second, e.g. 12.34 s, 500000 words and 40000.4 Hz give
// "12.3 s, 500000 words, 40000 words/s, 0 dry wake-ups".
std::string ProgressText(double seconds, std::int64_t words, std::optional<double> rateHz,
                         std::uint32_t dryWakeups) {
    return Fixed(seconds, 1) + " s, " + std::to_string(words) + " words, " +
           (rateHz ? Fixed(*rateHz, 0) + " words/s" : std::string("clock stopped")) + ", " +
           std::to_string(dryWakeups) + " dry wake-ups";
}

}  // namespace cli
