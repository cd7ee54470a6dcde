#include "stream/dac_thread.h"

#include <algorithm>
#include <mutex>
#include <span>
#include <vector>

#include "board/dac_registers.h"
#include "board/korvex.h"
#include "platform/monotonic_clock.h"
#include "stream/dac_irq.h"
#include "stream/fifo_refill.h"
#include "stream/notifications.h"
#include "stream/sample_player.h"
#include "stream/stream_margin.h"
#include "stream/stream_state.h"

namespace {

// The FIFO's free room, from the fill count read into fill. A fill count above FIFOSize (a confused board)
// leaves no room rather than a negative one, so nothing is written and nothing is counted.
std::int32_t FreeRoom(std::int64_t board, std::uint32_t& fill) {
    fill = PIO_In32(board, dac::RegFifo);
    const std::int64_t room = std::int64_t{StreamState.FIFOSize.load(std::memory_order_relaxed)} - fill;
    return room > 0 ? static_cast<std::int32_t>(room) : 0;
}

void PostOutCount() { platform::PostToMainWindow(WM_DACOUTCOUNT, 0, 0); }

// What one refill did: the words it counts in OutCount (the cosine synthesis counts the room, the player
// the words it handed to the write) and the words the FIFO took (none after a failed write).
struct TRefilled {
    std::int32_t Counted = 0;
    std::int32_t Accepted = 0;
};

// The word source seam: the player's frames if the stream has one, else the cosine synthesis into the
// stream's kept words.
TRefilled Refill(TSamplePlayer* player, std::int32_t room, std::span<std::uint32_t> refillWords) {
    if (player == nullptr) return {room, RefillFIFO(room, refillWords) == 0 ? room : 0};
    std::int32_t writeResult = 0;
    const std::int32_t handed = player->Refill(room, writeResult);
    return {handed, writeResult == 0 ? handed : 0};
}

}  // namespace

std::uint32_t TDACThread::Status() {
    return PIO_In32(StreamState.BoardIndex.load(std::memory_order_relaxed), dac::RegStatus);
}

bool TDACThread::FIFOAlmostEmpty() { return (Status() & dac::StatusFifoAlmostEmpty) != 0; }

std::optional<TDACThread::TClockStart> TDACThread::ClockStart() const noexcept {
    if (!clockStarted_.load(std::memory_order_acquire)) return std::nullopt;
    return TClockStart{startBaseClock_.load(std::memory_order_relaxed),
                       startDivisor_.load(std::memory_order_relaxed)};
}

void TDACThread::Execute() {
    const std::int64_t board = StreamState.BoardIndex.load(std::memory_order_relaxed);
    // The one place that chooses the words: the player's frames if the stream start gave one, else the
    // cosine synthesis.
    TSamplePlayer* const player = StreamState.Player.load(std::memory_order_relaxed);
    // Set-up: time-critical priority, the interrupt off, every channel from phase 0.
    RaiseToTimeCritical();
    memoryLock_.store(platform::LockProcessMemory(), std::memory_order_release);
    // The refill words for the whole stream and the stack it runs on, written before the clock starts, so
    // that no refill allocates or meets a fresh page. The player brings words of its own.
    std::vector<std::uint32_t> refillWords(
        player != nullptr
            ? 0
            : static_cast<std::size_t>(std::max(StreamState.FIFOSize.load(std::memory_order_relaxed), 0)));
    platform::TouchStack();
    DisableDACIrq(board);
    {
        std::lock_guard lock(StreamState.RefillLock);
        StreamState.Phases = {0, 0, 0, 0};
    }
    StreamState.DryWakeups.store(0, std::memory_order_relaxed);
    // Priming: fill the FIFO's free room and count it (set, not added).
    std::uint32_t fill = 0;
    const std::int32_t primed = FreeRoom(board, fill);
    // Words the FIFO has taken since the stream began, with what it held then: the measured rate's count.
    std::int64_t accepted = fill;
    const TRefilled primedWords = Refill(player, primed, refillWords);
    accepted += primedWords.Accepted;
    StreamState.OutCount.store(primedWords.Counted, std::memory_order_relaxed);
    PostOutCount();
    // Clock start: drop a stale interrupt, enable it, write the divisor as SetRate computes it.
    PIO_PollForIRQ(board, 0);
    EnableDACIrq(board);
    const std::uint32_t baseClock = StreamState.BaseClock.load(std::memory_order_relaxed);
    const std::uint32_t divisor =
        RateDivisor(baseClock, StreamState.SampleRate.load(std::memory_order_relaxed));
    PIO_Out32(board, dac::RegRateDivisor, divisor);
    StreamState.LastDivisor.store(divisor, std::memory_order_relaxed);
    startBaseClock_.store(baseClock, std::memory_order_relaxed);
    startDivisor_.store(divisor, std::memory_order_relaxed);
    clockStarted_.store(true, std::memory_order_release);
    // The loop: a refill burst while the FIFO is almost empty, then the interrupt wait; the stop flag is
    // tested before each refill and on both sides of the wait.
    std::int32_t result;
    bool woken = false;       // the next status read is the first since the wait returned
    std::int64_t wokeNs = 0;  // when the wait returned
    for (;;) {
        const std::uint32_t status = Status();
        // The FIFO ran dry while the thread slept: a lower bound on trouble, counted from the read that
        // the almost-empty test makes anyway.
        if (woken && (status & dac::StatusFifoEmpty) != 0) {
            StreamState.DryWakeups.store(StreamState.DryWakeups.load(std::memory_order_relaxed) + 1,
                                         std::memory_order_relaxed);
            // The player's stop policy ends the stream at the first one.
            if (player != nullptr) player->RanDry();
        }
        if ((status & dac::StatusFifoAlmostEmpty) != 0) {
            bool first = woken;  // the fill read that tells the margin
            bool refilled = false;
            bool awaitedInput = false;
            std::int64_t doneNs = 0;
            for (;;) {
                if (Terminated()) break;
                const std::int32_t room = FreeRoom(board, fill);
                if (first) {
                    StreamMargin.Wakeup(fill, accepted, wokeNs,
                                        StreamState.LastDivisor.load(std::memory_order_relaxed));
                    first = false;
                }
                const TRefilled refill = Refill(player, room, refillWords);
                accepted += refill.Accepted;
                // A refill time ends with the burst's last write before any wait for input.
                if (woken && !awaitedInput) {
                    doneNs = platform::MonotonicNs();
                    refilled = true;
                }
                StreamState.OutCount.fetch_add(refill.Counted, std::memory_order_relaxed);
                if (player != nullptr && player->Exhausted()) break;
                if (!FIFOAlmostEmpty()) break;
                // Short input: the almost-empty interrupt will not come again while the fill stays below
                // its level, so the player waits for its reader, then refills.
                if (player != nullptr) {
                    player->AwaitInput([this] { return Terminated(); });
                    awaitedInput = true;
                }
            }
            if (refilled) StreamMargin.Refilled(wokeNs, doneNs);
            PostOutCount();
        }
        // At the end of the input nothing more is written; the FIFO plays out in the stop's drain.
        // Or the player's stop policy ended the stream at short input.
        if (player != nullptr && player->Exhausted()) {
            result = player->EndResult();
            break;
        }
        if (Terminated()) {
            result = ERROR_OPERATION_ABORTED;
            break;
        }
        const std::int32_t waited = PIO_WaitForIRQ(board, 0);
        wokeNs = platform::MonotonicNs();
        if (waited != 0) {
            result = waited;
            break;
        }
        if (Terminated()) {
            result = ERROR_OPERATION_ABORTED;
            break;
        }
        woken = true;
    }
    // The end: the interrupt off and consumed, the result set; the clock keeps running until the stop
    // sequence's drain.
    DisableDACIrq(board);
    PIO_PollForIRQ(board, 0);
    SetReturnValue(result);
}
