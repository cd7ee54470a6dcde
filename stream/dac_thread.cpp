#include "stream/dac_thread.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "board/dac_registers.h"
#include "board/korvex.h"
#include "platform/monotonic_clock.h"
#include "stream/dac_irq.h"
#include "stream/fifo_refill.h"
#include "stream/notifications.h"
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
    // Set-up: time-critical priority, the interrupt off, every channel from phase 0.
    RaiseToTimeCritical();
    memoryLock_.store(platform::LockProcessMemory(), std::memory_order_release);
    // The refill words for the whole stream and the stack it runs on, written before the clock starts, so
    // that no refill allocates or meets a fresh page.
    std::vector<std::uint32_t> refillWords(
        static_cast<std::size_t>(std::max(StreamState.FIFOSize.load(std::memory_order_relaxed), 0)));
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
    if (RefillFIFO(primed, refillWords) == 0) accepted += primed;
    StreamState.OutCount.store(primed, std::memory_order_relaxed);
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
        }
        if ((status & dac::StatusFifoAlmostEmpty) != 0) {
            bool first = woken;  // the fill read that tells the margin
            bool refilled = false;
            std::int64_t doneNs = 0;
            for (;;) {
                if (Terminated()) break;
                const std::int32_t room = FreeRoom(board, fill);
                if (first) {
                    StreamMargin.Wakeup(fill, accepted, wokeNs,
                                        StreamState.LastDivisor.load(std::memory_order_relaxed));
                    first = false;
                }
                if (RefillFIFO(room, refillWords) == 0) accepted += room;
                if (woken) {
                    doneNs = platform::MonotonicNs();
                    refilled = true;
                }
                StreamState.OutCount.fetch_add(room, std::memory_order_relaxed);
                if (!FIFOAlmostEmpty()) break;
            }
            if (refilled) StreamMargin.Refilled(wokeNs, doneNs);
            PostOutCount();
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
