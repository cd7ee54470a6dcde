#include "ui/tooltip_text.h"

#include <cstdio>

#include "board/board_clock.h"
#include "platform/scheduling_text.h"
#include "stream/stream_state.h"
#include "ui/duration_text.h"

namespace {

// The board's rate in words per second, or nothing while the clock would stand (divisor 0).
std::optional<long double> BoardRate(std::uint32_t baseClock, std::uint32_t sampleRate) {
    return board::TBoardClock(baseClock).ExactRateFor(sampleRate);
}

}  // namespace

std::string PlainReal(long double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*Lf", decimals, value);
    std::string out = text;
    if (out.find('.') != std::string::npos) {
        out.erase(out.find_last_not_of('0') + 1);
        if (out.back() == '.') out.pop_back();
    }
    return out;
}

std::string SampleRateToolTip(std::uint32_t baseClock, std::uint32_t sampleRate) {
    if (baseClock == 0) {
        return "The label's rate: " + std::to_string(sampleRate) +
               " words/s, all channels together; the board's exact rate, from its base clock, follows at Go";
    }
    const board::TBoardClock clock(baseClock);
    const std::uint32_t divisor = clock.DivisorFor(sampleRate);
    if (divisor == 0) return "clock stopped";
    return std::to_string(baseClock) + " / " + std::to_string(divisor) + " = " +
           PlainReal(*clock.ExactRateHz(divisor), 3) + " words/s";
}

std::string WaveSamplesToolTip(std::uint32_t baseClock, std::uint32_t sampleRate, std::uint32_t waveSamples) {
    long double rate = sampleRate;
    std::string source = " (the slider's rate)";
    if (baseClock != 0) {
        const std::optional<long double> board = BoardRate(baseClock, sampleRate);
        if (!board) return "clock stopped";
        rate = *board;
        source = "";
    }
    if (rate == 0 || waveSamples == 0) return "clock stopped";
    std::string text = "Nominal frequencies at " + PlainReal(rate, 3) + " words/s" + source + ":";
    for (int ch = 0; ch < 4; ++ch) {
        const long double hertz = rate / (4.0L * waveSamples * (ch + 1));
        text += "\nchannel " + std::to_string(ch) + ": " + PlainReal(hertz, 3) + " Hz";
    }
    return text;
}

std::string MarginToolTipLine(const TStreamReport::TMargin& margin) {
    if (!margin.MinWords) return "Closest to empty: no wake-up yet";
    std::string line = "Closest to empty: " + std::to_string(*margin.MinWords) + " words";
    if (margin.MinMicroseconds && margin.MinRateHz) {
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
    if (!report.Ended) return text;
    const TStreamReport::TEnding& ended = *report.Ended;
    // An exception is a failure whenever it came; a wait's code only tells when nobody asked it to end.
    if (ended.How == TStreamEnd::Exception) {
        text += std::string(ended.ByItself ? "\nThe worker ended by itself: " : "\nThe worker ended on ") +
                "an exception (" + ended.Exception + ")";
    } else if (ended.ByItself) {
        text += "\nThe worker ended by itself: PIO_WaitForIRQ returned " + std::to_string(ended.Result);
    }
    return text;
}
