/*
 * Formats the main window's tooltip strings from the clock settings and the stream report,
 * building each by string concatenation, with PlainReal for every real number. Rates come from
 * board::TBoardClock, and frequencies from ChannelFrequencies. MarginToolTipLine and
 * ChannelFrequencyText double as pieces of the larger tooltips.
 */
#include "ui/tooltip_text.h"

#include <cstdio>

#include "board/board_clock.h"
#include "platform/scheduling_text.h"
#include "stream/stream_state.h"
#include "ui/channel_frequencies.h"
#include "ui/duration_text.h"

namespace {

// The board's rate in words per second, or nothing while the clock would stand (divisor 0).
std::optional<long double> BoardRate(std::uint32_t baseClock, std::uint32_t sampleRate) {
    // An empty result makes OutCountToolTip write its clock-stopped line instead of the latency.
    return board::TBoardClock(baseClock).ExactRateFor(sampleRate);
}

}  // namespace

std::string PlainReal(long double value, int decimals) {
    char text[64];
    // Fixed-point text with exactly `decimals` decimals, e.g. 125000 at 3 gives "125000.000".
    std::snprintf(text, sizeof text, "%.*Lf", decimals, value);
    std::string out = text;
    // Zeros are stripped only after a decimal point, so PlainReal(1000, 0) keeps "1000".
    // "125000.000" becomes "125000." and then "125000", and 9.7656 at 3 gives "9.766".
    if (out.find('.') != std::string::npos) {
        out.erase(out.find_last_not_of('0') + 1);
        if (out.back() == '.') out.pop_back();
    }
    return out;
}

std::string DeviceToolTip(const std::string& driverLibrary, const std::vector<TBoardCapture>& captures) {
    // Which libkorvex the list came from: the virtual board is never mistaken for the hardware.
    std::string text = "Driver library: " + driverLibrary + "\n";
    // One line per capture: an On capture names its file, and any other state gives its text as
    // the reason.
    for (const TBoardCapture& capture : captures) {
        const std::string board = std::to_string(capture.Board);
        if (capture.State == TBoardCapture::TState::On) {
            text += "Capture of board " + board + ": into \"" + capture.Text + "\" from Go on\n";
        } else {
            text +=
                "Capture of board " + board + " is off, the board streams without it: " + capture.Text + "\n";
        }
    }
    // The last line has no trailing "\n".
    return text + "The board to stream to; it cannot change while streaming";
}

std::string SampleRateToolTip(std::uint32_t baseClock, std::uint32_t sampleRate) {
    // With no base clock known yet, only the slider's nominal rate can be given.
    if (baseClock == 0) {
        return "The label's rate: " + std::to_string(sampleRate) +
               " words/s, all channels together; the board's exact rate, from its base clock, follows at Go";
    }
    const board::TBoardClock clock(baseClock);
    const std::uint32_t divisor = clock.DivisorFor(sampleRate);
    // A divisor of 0 means the board would not tick, so no rate is computed.
    if (divisor == 0) return "clock stopped";
    // Reads as "base / divisor = rate", with the rate to at most 3 decimals.
    return std::to_string(baseClock) + " / " + std::to_string(divisor) + " = " +
           PlainReal(*clock.ExactRateHz(divisor), 3) + " words/s";
}

std::string WaveSamplesToolTip(std::uint32_t baseClock, std::uint32_t sampleRate, std::uint32_t waveSamples) {
    const std::optional<TChannelFrequencies> frequencies =
        ChannelFrequencies(baseClock, sampleRate, waveSamples);
    // No frequencies can be given when ChannelFrequencies finds the clock stopped.
    if (!frequencies) return "clock stopped";
    std::string text = "Nominal frequencies at " + PlainReal(frequencies->WordsPerSecond, 3) + " words/s" +
                       (frequencies->AtBoardRate ? "" : " (the slider's rate)") + ":";
    // Each channel's line is preceded by "\n", so the text ends without one.
    for (std::size_t ch = 0; ch < frequencies->Hertz.size(); ++ch) {
        text += '\n';
        text += ChannelFrequencyText(static_cast<int>(ch), frequencies->Hertz[ch]);
    }
    return text;
}

std::string ChannelFrequencyText(int channel, long double hertz) {
    return "channel " + std::to_string(channel) + ": " + PlainReal(hertz, 3) + " Hz";
}

std::string MarginToolTipLine(const TStreamReport::TMargin& margin) {
    // MinWords stays empty until a first wake-up records a margin.
    if (!margin.MinWords) return "Closest to empty: no wake-up yet";
    std::string line = "Closest to empty: " + std::to_string(*margin.MinWords) + " words";
    // The time part needs both the microseconds and the rate; with either missing, only the word
    // count shows.
    if (margin.MinMicroseconds && margin.MinRateHz) {
        // Microseconds become ms at 1 decimal: 12345 µs gives "12.3".
        line += " (" + PlainReal(*margin.MinMicroseconds / 1000, 1) + " ms at " +
                PlainReal(*margin.MinRateHz, 3) + " words/s)";
    }
    return line;
}

std::string OutCountToolTip(const TStreamReport& report, std::uint32_t baseClock, std::uint32_t sampleRate) {
    const std::int32_t fifoSize = report.Board.FIFOSize;
    std::string text = "FIFO: " + std::to_string(fifoSize) + " words, found by the probe at Go\n";
    const std::optional<long double> rate = BoardRate(baseClock, sampleRate);
    if (rate) {
        // Latency in ms is FIFO words × 1000 / rate: 65536 words at 125000 words/s gives 524.288
        // ms. The long double product cannot overflow the int32 size.
        text += "A change of amplitude or samples/wave reaches the output within " +
                DurationText(fifoSize * 1000.0L / *rate) + " (" + std::to_string(fifoSize) + " words at " +
                PlainReal(*rate, 3) + " words/s); a rate change applies at once\n";
    } else {
        text += "clock stopped: no setting reaches the output\n";
    }
    text += "Worker: " + platform::SchedulingText(report.Worker.Priority, report.Worker.MemoryLock) + "\n";
    text += "Dry wake-ups: " + std::to_string(report.Worker.DryWakeups) +
            " (interrupt waits that woke to an empty FIFO; a lower bound, the board counts the ticks)\n";
    text += MarginToolTipLine(report.Margin);
    // Lines about the worker's end come only once the report holds an ending.
    if (!report.Ended) return text;
    const TStreamReport::TEnding& ended = *report.Ended;
    // An exception is a failure whenever it came; a wait's code only tells when nobody asked it to end.
    if (ended.How == TStreamEnd::Exception) {
        text += std::string(ended.ByItself ? "\nThe worker ended by itself: " : "\nThe worker ended on ") +
                "an exception (" + ended.Exception + ")";
    } else if (ended.ByItself) {
        // A wait result ends the text only for a worker that stopped unasked. An end on request
        // without an exception adds nothing.
        text += "\nThe worker ended by itself: PIO_WaitForIRQ returned " + std::to_string(ended.Result);
    }
    return text;
}
