#include "stream/output_rest.h"

#include <array>
#include <mutex>

#include "board/dac_registers.h"
#include "board/korvex.h"
#include "stream/drain_timer.h"
#include "stream/fifo_word.h"
#include "stream/stream.h"

namespace {

constexpr std::uint32_t kRestWords = 4;

// The FIFO takes the words only where it has room; a word beyond its capacity would be lost.
bool AwaitRoom(TStream& stream, std::int64_t board) {
    TDrainTimer& timer = stream.DrainTimer();
    const std::int64_t deadline =
        timer.Counter() + timer.Frequency() * std::chrono::milliseconds(kRestRoomTimeout).count() / 1000;
    const std::int64_t capacity = stream.State().FIFOSize.load(std::memory_order_relaxed);
    for (;;) {
        if (capacity - std::int64_t{PIO_In32(board, dac::RegFifo)} >= kRestWords) return true;
        if (timer.Counter() - deadline > 0) return false;
        timer.SleepMs(1);
    }
}

TStreamReport::TRest Rest(TStream& stream, const TOutputRest& rest) {
    TStreamReport::TRest report;
    report.End = rest.End;
    report.Codes = rest.Codes;
    if (rest.End == TOutputEnd::Hold) return report;
    if (!AwaitRoom(stream, stream.State().BoardIndex.load(std::memory_order_relaxed))) {
        report.NoRoom = true;
        return report;
    }
    std::array<std::uint32_t, kRestWords> words{};
    for (std::uint32_t ch = 0; ch < kRestWords; ++ch) words[ch] = PackFIFOWord(0, ch, rest.Codes[ch]);
    // Not one of the stream's writes: a refusal is told in the report's Rest alone, not among the stream's
    // failed writes.
    {
        std::lock_guard lock(stream.State().RefillLock);
        report.WriteResult = PIO_OUTS32(stream.State().BoardIndex.load(std::memory_order_relaxed),
                                        dac::RegFifo, kRestWords, words.data());
    }
    report.Written = report.WriteResult == 0;
    return report;
}

}  // namespace

TStreamReport::TRest RestOutputs(TStream& stream, const TOutputRest& rest) {
    TStreamReport::TRest report = Rest(stream, rest);
    stream.Last().Rest = report;
    return report;
}
