#include "stream/dac_thread.h"

#include <mutex>

#include "board/dac_registers.h"
#include "board/korvex.h"
#include "stream/dac_irq.h"
#include "stream/fifo_refill.h"
#include "stream/notifications.h"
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

}  // namespace

std::uint32_t TDACThread::Status() {
    return PIO_In32(StreamState.BoardIndex.load(std::memory_order_relaxed), dac::RegStatus);
}

bool TDACThread::FIFOAlmostEmpty() { return (Status() & dac::StatusFifoAlmostEmpty) != 0; }

void TDACThread::Execute() {
    const std::int64_t board = StreamState.BoardIndex.load(std::memory_order_relaxed);
    // 1-3: priority, interrupt off, every channel from phase 0.
    RaiseToTimeCritical();
    DisableDACIrq(board);
    {
        std::lock_guard lock(StreamState.RefillLock);
        StreamState.Phases = {0, 0, 0, 0};
    }
    StreamState.DryWakeups.store(0, std::memory_order_relaxed);
    // 4: prime the FIFO.
    const std::int32_t primed = FreeRoom(board);
    RefillFIFO(primed);
    StreamState.OutCount.store(primed, std::memory_order_relaxed);
    PostOutCount();
    // 5-7: drop a stale interrupt, enable it, start the clock.
    PIO_PollForIRQ(board, 0);
    EnableDACIrq(board);
    PIO_Out32(board, dac::RegRateDivisor,
              RateDivisor(StreamState.BaseClock.load(std::memory_order_relaxed),
                          StreamState.SampleRate.load(std::memory_order_relaxed)));
    // 8: refill bursts between interrupt waits.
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
                RefillFIFO(room);
                StreamState.OutCount.fetch_add(room, std::memory_order_relaxed);
                if (!FIFOAlmostEmpty()) break;
            }
            PostOutCount();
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
    // 9-11: interrupt off and consumed; the clock keeps running until the stop sequence's drain.
    DisableDACIrq(board);
    PIO_PollForIRQ(board, 0);
    SetReturnValue(result);
}
