/*
 * Turns a stream summary into what a user reads: one JSON object on a line, a multi-line text
 * report, and short status texts for progress, gaps, failures and wave changes. SummaryJson and
 * SummaryText build the two forms from the same data through parallel helpers, so a field added to
 * one usually belongs in the other. What applies depends on the source: a generator, a played
 * file, or the cosine when neither is set; fields that do not apply are null in JSON or left out
 * of the text. Rates come from the board clock's base clock and start divisor, and only once the
 * clock started.
 */
#include "summary/stream_summary.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "board/board_clock.h"
#include "platform/scheduling_text.h"
#include "stream/amplitude_percent.h"

namespace summary {
namespace {

// Formats with exactly `decimals` digits after the point, e.g. Fixed(2.5, 3) gives "2.500";
// snprintf keeps the text within the 64-byte buffer.
std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string RateText(const TStreamReport& stream) {
    const auto rate = StartRateHz(stream);
    // No rate means the clock was not started or the board clock gives no rate for this divisor,
    // so only the divisor is shown.
    if (!rate) return "clock stopped (divisor " + std::to_string(stream.Clock.StartDivisor) + ")";
    return Fixed(*rate, 3) + " words/s (" + std::to_string(stream.Clock.BaseClock) + " / " +
           std::to_string(stream.Clock.StartDivisor) + ")";
}

// Every ending but Exception shows the worker's Result with its reason; Exception leaves the
// switch and shows the exception text in place of a result.
std::string ResultText(const std::optional<TStreamReport::TEnding>& ended) {
    if (!ended) return "none (no stream)";
    switch (ended->How) {
        case TStreamEnd::StopRequest:
            return std::to_string(ended->Result) + " (stopped on request)";
        case TStreamEnd::FailedWait:
            return std::to_string(ended->Result) + " (the interrupt wait failed)";
        case TStreamEnd::EndOfInput:
            return std::to_string(ended->Result) + " (played to the end of its input)";
        case TStreamEnd::InputUnderrun:
            return std::to_string(ended->Result) + " (the input ran short and the stop policy ended it)";
        case TStreamEnd::Exception:
            break;
    }
    return "none (an exception ended the worker: " + ended->Exception + ")";
}

template <class T>
nlohmann::ordered_json OrNull(const std::optional<T>& value) {
    // An empty optional becomes JSON null, so a missing measurement is not mistaken for zero.
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// Each channel's frequency at the board's rate: rate / (4 × samples per wave × (ch + 1)).
nlohmann::ordered_json ChannelFrequencies(std::optional<double> rate, std::uint32_t samplesPerWave) {
    // Null without a start rate or with zero samples per wave; otherwise, e.g. rate 100000 and 25
    // samples per wave give 1000, 500, 333.3 and 250 Hz for channels 0 to 3.
    if (!rate || samplesPerWave == 0) return nullptr;
    nlohmann::ordered_json hertz = nlohmann::ordered_json::array();
    for (int ch = 0; ch < 4; ++ch) hertz.push_back(*rate / (4.0 * samplesPerWave * (ch + 1)));
    return hertz;
}

// Bucket floor (as text, a JSON key) → wake-ups.
nlohmann::ordered_json Histogram(const TStreamReport::TMargin& margin) {
    nlohmann::ordered_json buckets = nlohmann::ordered_json::object();
    // JSON object keys must be strings, so each bucket floor is written as its decimal text.
    for (const auto& [floor, count] : margin.Histogram) buckets[std::to_string(floor)] = count;
    return buckets;
}

std::string MarginText(const TStreamReport::TMargin& margin) {
    // With no minimum yet there is nothing to show; the millisecond part needs both the time and
    // the rate, e.g. 1250 words, 10000 us and 125000 words/s give "1250 words (10.0 ms at 125000
    // words/s)".
    if (!margin.MinWords) return "no wake-up yet";
    std::string text = std::to_string(*margin.MinWords) + " words";
    if (margin.MinMicroseconds && margin.MinRateHz) {
        text += " (" + Fixed(*margin.MinMicroseconds / 1000, 1) + " ms at " + Fixed(*margin.MinRateHz, 0) +
                " words/s)";
    }
    return text;
}

nlohmann::ordered_json GeneratedJson(const GeneratedSource& source) {
    nlohmann::ordered_json channels = nlohmann::ordered_json::array();
    for (const GeneratedChannel& c : source.channels) {
        // Sweep and burst stay null for a channel without them, so every channel object has the
        // same keys.
        nlohmann::ordered_json sweep = nullptr, burst = nullptr;
        if (c.sweep) sweep = {{"to_hz", c.sweep->toHz}, {"seconds", c.sweep->seconds}, {"log", c.sweep->log}};
        if (c.burst) burst = {{"cycles", c.burst->cycles}, {"period_s", c.burst->periodS}};
        channels.push_back({{"channel", c.channel},
                            {"function", c.function},
                            {"frequency_requested", c.frequencyRequested},
                            {"frequency_hz", c.frequencyHz},
                            {"amplitude_code", c.amplitudeCode},
                            {"offset_code", c.offsetCode},
                            {"phase_deg", c.phaseDeg},
                            {"duty", c.duty},
                            {"symmetry", c.symmetry},
                            {"seed", c.seed},
                            {"sweep", sweep},
                            {"burst", burst},
                            {"arbitrary_samples", c.arbitrarySamples},
                            {"clipped_samples", c.clippedSamples}});
    }
    return {{"kind", "generator"}, {"frame_rate_hz", source.frameRateHz}, {"channels", channels}};
}

nlohmann::ordered_json ChangesJson(const std::vector<WaveChangeApplied>& changes) {
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (const WaveChangeApplied& c : changes) {
        // requested_frame is null for a change without a requested frame.
        json.push_back({{"channel", c.channel},
                        {"asked_at_s", c.askedAtS},
                        {"requested_frame", OrNull(c.requestedFrame)},
                        {"applied_frame", c.appliedFrame},
                        {"late_frames", c.lateFrames},
                        {"out_after_ms", c.outAfterMs}});
    }
    return json;
}

// 2500000 as "2,500,000".
std::string Grouped(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it: for
        // "2500000" (7 digits) that is at i = 1 (6 after) and i = 4 (3 after).
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string GeneratedText(const StreamSummary& summary) {
    // Dereferences summary.generated unchecked: SourceText calls this only when a generator was
    // the source.
    const GeneratedSource& source = *summary.generated;
    std::string text = "source: generator, " + std::to_string(source.channels.size()) + " channel" +
                       (source.channels.size() == 1 ? "" : "s") + " at " + Fixed(source.frameRateHz, 3) +
                       " frames/s\n";
    for (const GeneratedChannel& c : source.channels) {
        text += "  channel " + std::to_string(c.channel) + ": " + c.function + " " + Fixed(c.frequencyHz, 6) +
                " Hz (" + Fixed(c.frequencyRequested, 6) + " requested), amplitude " +
                Fixed(c.amplitudeCode, 1) + ", offset " + Fixed(c.offsetCode, 1) + ", phase " +
                Fixed(c.phaseDeg, 3) + " deg, ";
        // Sweep and burst parts are added only when set; each part ends in ", " so the clipped
        // count always closes the line.
        if (c.sweep) {
            text += "sweep to " + Fixed(c.sweep->toHz, 3) + " Hz over " + Fixed(c.sweep->seconds, 3) + " s" +
                    (c.sweep->log ? " (log)" : "") + ", ";
        }
        if (c.burst) {
            text += "bursts of " + std::to_string(c.burst->cycles) + " cycles every " +
                    Fixed(c.burst->periodS, 6) + " s, ";
        }
        text += std::to_string(c.clippedSamples) + " clipped samples\n";
    }
    text += "changes: " + std::to_string(summary.changes.size()) + "\n";
    // Changes are listed here, under the generator's text, as WaveChangeText words them.
    for (const WaveChangeApplied& c : summary.changes) text += "  " + WaveChangeText(c) + "\n";
    return text;
}

nlohmann::ordered_json SwitchesJson(const std::vector<Switch>& switches) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Switch& at : switches) list.push_back({{"segment", at.segment}, {"frame", at.frame}});
    return list;
}

nlohmann::ordered_json SourceJson(const StreamSummary& summary) {
    // The generator is checked first; then a missing played source means the cosine, which has no
    // details here.
    if (summary.generated) return GeneratedJson(*summary.generated);
    if (!summary.source) return {{"kind", "cosine"}};
    const PlayedSource& source = *summary.source;
    // Playback counters come from the report, default values when the report has none.
    const TStreamReport::TPlayback played = summary.stream.Playback.value_or(TStreamReport::TPlayback{});
    // An empty path is written as null rather than an empty string.
    return {
        {"kind", source.kind},
        {"path", source.path.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(source.path)},
        {"format", source.format},
        {"channels", source.channels},
        {"frames", source.frames},
        {"frame_rate_requested", source.frameRateRequested},
        {"frame_rate_achieved", source.frameRateAchieved},
        {"frame_rate_error_ppm", source.frameRateErrorPpm},
        {"loops", source.loops},
        {"clipped_samples", played.ClippedSamples},
        {"input_underruns", played.InputUnderruns},
        {"input_words_missing", played.InputWordsMissing},
        {"frames_filled", played.FramesFilled},
        {"switches", SwitchesJson(summary.switches)}};
}

std::string SourceText(const StreamSummary& summary) {
    if (summary.generated) return GeneratedText(summary);
    if (!summary.source) return "source: cosine\n";
    // Names the source by its path, or by its kind when the path is empty, as SourceJson does with
    // null.
    const PlayedSource& source = *summary.source;
    const TStreamReport::TPlayback played = summary.stream.Playback.value_or(TStreamReport::TPlayback{});
    std::string text = "source: " + (source.path.empty() ? source.kind : source.path) + " (" + source.format +
                       "), " + std::to_string(source.channels) + " channel" +
                       (source.channels == 1 ? "" : "s") + ", " + std::to_string(source.frames) + " frames\n";
    text += "frame rate: " + std::to_string(source.frameRateRequested) + " requested, " +
            Fixed(source.frameRateAchieved, 3) + " achieved (" + Fixed(source.frameRateErrorPpm, 1) +
            " ppm)\n";
    text += "loops: " + std::to_string(source.loops) + "\n";
    text += "clipped samples: " + std::to_string(played.ClippedSamples) + "\n";
    text += "input underruns: " + std::to_string(played.InputUnderruns) + " (" +
            std::to_string(played.InputWordsMissing) + " words missing)\n";
    // The frames-filled line appears only when the count is above zero.
    if (played.FramesFilled > 0) text += "frames filled: " + std::to_string(played.FramesFilled) + "\n";
    // One segment says nothing a plain file does not.
    if (summary.switches.size() > 1) {
        for (const Switch& at : summary.switches)
            text +=
                "segment " + std::to_string(at.segment) + " from frame " + std::to_string(at.frame) + "\n";
    }
    return text;
}

}  // namespace

std::optional<double> RateHz(std::uint32_t baseClock, std::uint32_t divisor) {
    return board::TBoardClock(baseClock).RateHz(divisor);
}

std::optional<double> StartRateHz(const TStreamReport& stream) {
    // A divisor recorded before the clock started gives no rate: nullopt until Clock.Started.
    if (!stream.Clock.Started) return std::nullopt;
    return RateHz(stream.Clock.BaseClock, stream.Clock.StartDivisor);
}

std::string EndedText(const TStreamReport& stream, const char* awaited) {
    // The caller's awaited text stands while the stream has not ended and for a requested stop;
    // each other ending has its own fixed text.
    if (!stream.Ended) return awaited;
    switch (stream.Ended->How) {
        case TStreamEnd::FailedWait:
            return kEndedFailedWait;
        case TStreamEnd::Exception:
            return kEndedException;
        case TStreamEnd::EndOfInput:
            return kEndedEndOfInput;
        case TStreamEnd::InputUnderrun:
            return kEndedInputUnderrun;
        case TStreamEnd::StopRequest:
            break;
    }
    return awaited;
}

std::optional<std::string> EndStateText(const TStreamReport& stream) {
    if (!stream.Rest) return std::nullopt;
    // Hold is reported whether or not anything was written; otherwise "rest" only once the rest
    // was written, and nothing for a report without Rest.
    if (stream.Rest->End == TOutputEnd::Hold) return "hold";
    if (stream.Rest->Written) return "rest";
    return std::nullopt;
}

std::int64_t LoopsPlayed(std::int64_t frames, std::int32_t channels, std::int64_t words, bool loop) {
    // Counts returns to the start: the last word is excluded so that one full pass is 0 loops.
    // E.g. 1000 frames of 2 channels make 2000-word passes: 2000 words give 0, 2001 give 1, 6000
    // give 2. Zero without looping, with an empty pass, or with no words.
    const std::int64_t passWords = frames * channels;
    return loop && passWords > 0 && words > 0 ? (words - 1) / passWords : 0;
}

std::string SummaryJson(const StreamSummary& summary) {
    const TStreamReport& stream = summary.stream;
    const TStreamReport::TMargin& margin = stream.Margin;
    const auto rate = StartRateHz(stream);
    const auto& ended = stream.Ended;
    const bool threw = ended && ended->How == TStreamEnd::Exception;
    std::optional<double> requestError;
    // The request error is computed only with a start rate and a nonzero request, so a zero
    // request never reaches RateErrorPpm.
    if (rate && summary.rateRequested != 0) requestError = RateErrorPpm(*rate, summary.rateRequested);
    // The cosine settings say nothing of a played file.
    const bool cosine = !summary.source && !summary.generated;
    const auto cosineOnly = [cosine](nlohmann::ordered_json value) {
        return cosine ? value : nlohmann::ordered_json(nullptr);
    };
    // A generator is asked for a word rate as the cosine is.
    const auto askedRate = [&summary, cosine](nlohmann::ordered_json value) {
        return cosine || summary.generated ? value : nlohmann::ordered_json(nullptr);
    };
    // ordered_json keeps keys in this order. worker_exception and worker_result exclude each
    // other: an exception ending gives only the first, any other ending only the second, and no
    // ending nulls both.
    nlohmann::ordered_json json{
        {"board", stream.Board.Index},
        {"words_written", stream.Worker.OutCount},
        {"seconds", summary.seconds},
        {"rate_requested", askedRate(summary.rateRequested)},
        {"rate_hz", OrNull(rate)},
        {"rate_request_error_ppm", askedRate(OrNull(requestError))},
        {"divisor", stream.Clock.StartDivisor},
        {"clock_start_offset_us", OrNull(summary.clockStartOffsetUs)},
        {"amplitude_code", cosineOnly(summary.amplitudeCode)},
        {"amplitude_percent", cosineOnly(AmplitudePercent(summary.amplitudeCode))},
        {"samples_per_wave", cosineOnly(summary.samplesPerWave)},
        {"channel_hz", cosineOnly(ChannelFrequencies(rate, summary.samplesPerWave))},
        {"fifo_words", stream.Board.FIFOSize},
        {"scheduling", platform::SchedulingText(stream.Worker.Priority, stream.Worker.MemoryLock)},
        {"dry_wakeups", stream.Worker.DryWakeups},
        {"wakeups", margin.Wakeups},
        {"margin_min_words", OrNull(margin.MinWords)},
        {"margin_min_us", OrNull(margin.MinMicroseconds)},
        {"margin_histogram", Histogram(margin)},
        {"refill_us_p50", OrNull(margin.RefillP50Us)},
        {"refill_us_p99", OrNull(margin.RefillP99Us)},
        {"refill_us_max", OrNull(margin.RefillMaxUs)},
        {"measured_rate_hz", OrNull(margin.MeasuredRateHz)},
        {"measured_rate_error_ppm", OrNull(margin.MeasuredRateErrorPpm)},
        {"warnings", margin.Warnings},
        {"write_error_count", summary.writeErrorCount},
        {"write_errors", summary.writeErrors},
        {"source", SourceJson(summary)},
        {"ended", summary.ended},
        {"worker_exception", threw ? nlohmann::ordered_json(ended->Exception) : nullptr},
        {"worker_result", ended && !threw ? nlohmann::ordered_json(ended->Result) : nullptr},
        {"end_state", OrNull(EndStateText(stream))},
        {"driver_library", summary.driverLibrary}};
    // Applied wave changes exist only for a generator, so the key is added after the rest and only
    // then.
    if (summary.generated) json["changes"] = ChangesJson(summary.changes);
    // dump without an indent gives a single line; the newline ends it.
    return json.dump() + "\n";
}

std::string FailedWaitText(std::int32_t code) {
    return "the interrupt wait failed with error " + std::to_string(code) + "; stream stopped";
}

std::string WorkerExceptionText(const std::string& what) {
    return "the streaming thread ended on an exception: " + what + "; stream stopped";
}

// Singular for one, e.g. "1 FIFO write failed" and "3 FIFO writes failed".
std::string WriteFailuresText(std::uint64_t count) {
    return std::to_string(count) + " FIFO write" + (count == 1 ? "" : "s") + " failed";
}

std::vector<std::string> GapTexts(const TStreamReport& stream) {
    // Empty when the FIFO never ran dry and the input never fell behind; each kind of gap adds one
    // text.
    std::vector<std::string> texts;
    if (stream.Worker.DryWakeups > 0) {
        texts.push_back("the FIFO ran dry at " + std::to_string(stream.Worker.DryWakeups) + " of " +
                        std::to_string(stream.Margin.Wakeups) + " wake-ups: the output had gaps");
    }
    if (stream.Playback && stream.Playback->InputUnderruns > 0) {
        const std::uint64_t refills = stream.Playback->InputUnderruns;
        texts.push_back("the input fell behind at " + std::to_string(refills) + " refill" +
                        (refills == 1 ? "" : "s") + ", " +
                        std::to_string(stream.Playback->InputWordsMissing) +
                        " words short in all: the FIFO was given less than it could hold");
    }
    return texts;
}

std::string UnderrunStopText(const TStreamReport& stream) {
    std::string text = "the input ran short";
    // Frame and dryness are added only when the report recorded the underrun stop.
    if (stream.Playback && stream.Playback->UnderrunStop) {
        const auto& stop = *stream.Playback->UnderrunStop;
        text += " at frame " + std::to_string(stop.Frame);
        if (stop.Dry) text += " (the FIFO ran dry)";
    }
    return text + " and the stream was stopped, as on-underrun stop asks";
}

// Lines come in a fixed order; clock start, refill, measured rate, end state and margin warnings
// appear only when their values exist or are above zero.
std::string SummaryText(const StreamSummary& summary) {
    const TStreamReport& stream = summary.stream;
    std::string text = "board: " + std::to_string(stream.Board.Index) + "\n";
    text += "seconds: " + Fixed(summary.seconds, 3) + "\n";
    text += "words written: " + std::to_string(stream.Worker.OutCount) + "\n";
    text += "rate: " + RateText(stream) + "\n";
    // The clock-start offset is printed only when the summary has one, measured from the first
    // board's start.
    if (summary.clockStartOffsetUs) {
        text += "clock start: " + Fixed(*summary.clockStartOffsetUs, 3) + " us after the first board's\n";
    }
    text += "FIFO: " + std::to_string(stream.Board.FIFOSize) + " words\n";
    text +=
        "scheduling: " + platform::SchedulingText(stream.Worker.Priority, stream.Worker.MemoryLock) + "\n";
    text += "dry wake-ups: " + std::to_string(stream.Worker.DryWakeups) +
            " (wake-ups that found the FIFO empty; a lower bound)\n";
    const TStreamReport::TMargin& margin = stream.Margin;
    text += "closest to empty: " + MarginText(margin) + ", " + std::to_string(margin.Wakeups) + " wake-ups\n";
    // Keyed on RefillMaxUs, the line also reads the p50 and p99, taking them to be set together
    // with the maximum.
    if (margin.RefillMaxUs) {
        text += "refill: p50 " + Fixed(*margin.RefillP50Us, 0) + " us, p99 " + Fixed(*margin.RefillP99Us, 0) +
                " us, max " + Fixed(*margin.RefillMaxUs, 1) + " us\n";
    }
    if (margin.MeasuredRateHz) {
        text += "measured rate: " + Fixed(*margin.MeasuredRateHz, 3) + " words/s";
        // The ppm part is shown only when an error was measured; the span in seconds always
        // follows.
        if (margin.MeasuredRateErrorPpm) text += " (" + Fixed(*margin.MeasuredRateErrorPpm, 1) + " ppm)";
        text += " over " + Fixed(margin.MeasuredSeconds, 1) + " s\n";
    }
    text += "write errors: " + std::to_string(summary.writeErrorCount) + "\n";
    // Each kept text goes on its own indented line under the count, which can exceed the number of
    // texts.
    for (const auto& error : summary.writeErrors) text += "  " + error + "\n";
    text += "worker result: " + ResultText(stream.Ended) + "\n";
    text += SourceText(summary);
    text += "ended: " + summary.ended + "\n";
    if (const auto end = EndStateText(stream)) text += "end state: " + *end + "\n";
    if (margin.Warnings > 0) text += "margin warnings: " + std::to_string(margin.Warnings) + "\n";
    text += "driver library: " + summary.driverLibrary + "\n";
    return text;
}

std::string WaveChangeText(const WaveChangeApplied& change) {
    std::string text = "applied at sample " + Grouped(change.appliedFrame) + " of channel " +
                       std::to_string(change.channel) + ", out " + Fixed(change.outAfterMs, 1) +
                       " ms after the change was asked for";
    // The late part appears only for a change that came late; a missing requested frame shows as
    // 0.
    if (change.lateFrames > 0) {
        text += " (" + Grouped(change.lateFrames) + " frame" + (change.lateFrames == 1 ? "" : "s") +
                " late for sample " + Grouped(change.requestedFrame.value_or(0)) + ")";
    }
    return text;
}

std::string ProgressText(double seconds, std::int64_t words, const TStreamReport& stream) {
    // Input underruns appear only when the report has playback counters.
    const auto rate = StartRateHz(stream);
    return Fixed(seconds, 1) + " s, " + std::to_string(words) + " words, " +
           (rate ? Fixed(*rate, 0) + " words/s" : std::string("clock stopped")) + ", " +
           std::to_string(stream.Worker.DryWakeups) + " dry wake-ups, " +
           (stream.Playback ? std::to_string(stream.Playback->InputUnderruns) + " input underruns, "
                            : std::string()) +
           "closest to empty: " + MarginText(stream.Margin);
}

double RateErrorPpm(double rateHz, double requestedHz) {
    return board::TBoardClock::ErrorPpm(rateHz, requestedHz);
}

}  // namespace summary
