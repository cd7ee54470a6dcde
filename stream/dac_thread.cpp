#include "stream/dac_thread.h"

#include <mutex>

#include "board/dac_registers.h"
#include "board/korvex.h"
#include "stream/dac_irq.h"
#include "stream/fifo_refill.h"
#include "stream/notifications.h"
#include "stream/sample_player.h"
#include "stream/stream_state.h"

namespace {

// The FIFO's free room. A fill count above FIFOSize (a confused board) leaves no room rather than a
// negative one, so nothing is written and nothing is counted.
std::int32_t FreeRoom(std::int64_t board) {
    const std::int64_t room =
        std::int64_t{StreamState.FIFOSize.load(std::memory_order_relaxed)} - PIO_In32(board, dac::RegFifo);
    return room > 0 ? static_cast<std::int32_t>(room) : 0;
}

void PostOutCount() { platform::PostToMainWindow(WM_DACOUTCOUNT, 0, 0); }

// The word source seam: the cosine synthesis counts the room, the player the words it handed to the write.
std::int32_t Refill(TSamplePlayer* player, std::int32_t room) {
    if (player == nullptr) {
        RefillFIFO(room);
        return room;
    }
    return player->Refill(room);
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
    DisableDACIrq(board);
    {
        std::lock_guard lock(StreamState.RefillLock);
        StreamState.Phases = {0, 0, 0, 0};
    }
    StreamState.DryWakeups.store(0, std::memory_order_relaxed);
    // Priming: fill the FIFO's free room and count it (set, not added).
    const std::int32_t primed = FreeRoom(board);
    StreamState.OutCount.store(Refill(player, primed), std::memory_order_relaxed);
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
    bool woken = false;  // the next status read is the first since the wait returned
    for (;;) {
        const std::uint32_t status = Status();
        // The FIFO ran dry while the thread slept: a lower bound on trouble, counted from the read that
        // the almost-empty test makes anyway.
        if (woken && (status & dac::StatusFifoEmpty) != 0) {
            StreamState.DryWakeups.store(StreamState.DryWakeups.load(std::memory_order_relaxed) + 1,
                                         std::memory_order_relaxed);
        }
        if ((status & dac::StatusFifoAlmostEmpty) != 0) {
            for (;;) {
                if (Terminated()) break;
                const std::int32_t room = FreeRoom(board);
                StreamState.OutCount.fetch_add(Refill(player, room), std::memory_order_relaxed);
                if (player != nullptr && player->Exhausted()) break;
                if (!FIFOAlmostEmpty()) break;
                // Short input: the almost-empty interrupt will not come again while the fill stays below
                // its level, so the player waits for its reader, then refills.
                if (player != nullptr) player->AwaitInput([this] { return Terminated(); });
            }
            PostOutCount();
        }
        // At the end of the input nothing more is written; the FIFO plays out in the stop's drain.
        if (player != nullptr && player->Exhausted()) {
            result = kEndOfInputResult;
            break;
        }
        if (Terminated()) {
            result = ERROR_OPERATION_ABORTED;
            break;
        }
        const std::int32_t waited = PIO_WaitForIRQ(board, 0);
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
