// The interrupt side of one board: consuming the pending interrupt, blocking until one is raised, and
// releasing blocked callers.
//
// A blocked caller sleeps on the board's condition variable. Every change that could concern it notifies
// that variable; besides, in real time, it sleeps no longer than the instant the fill is predicted to fall
// below the almost-empty level, when it brings the board up to date and looks again. That sleep ends at
// the predicted instant, not the system's slack later: the board raises its interrupt at the crossing.
#include <chrono>

#include "board/dac_registers.h"
#include "virtual_board/exact_timeout.h"
#include "virtual_board/virtual_board.h"

namespace kvx {

void VirtualBoard::pollIrq() {
    Lock lock(mutex_);
    catchUp();
    const bool consumed = irq_pending_;
    irq_pending_ = false;
    log(KVX_OP_POLL_IRQ, 0, 0, consumed ? 1 : 0, 0);
    changed_.notify_all();
}

std::int32_t VirtualBoard::waitIrq() {
    Lock lock(mutex_);
    catchUp();
    if (faults_.wait_error != 0) {
        log(KVX_OP_WAIT_IRQ, 0, 0, faults_.wait_error, 0);
        return faults_.wait_error;
    }
    const std::uint64_t reset_generation = reset_generation_;
    if (faults_.wait_gate_closed) {
        ++held_;
        changed_.notify_all();
        changed_.wait(lock,
                      [&] { return !faults_.wait_gate_closed || reset_generation_ != reset_generation; });
        --held_;
        if (reset_generation_ != reset_generation) return KVX_ERROR_ABORTED;
        catchUp();
    }
    const std::int32_t result = blockUntilIrq(lock, reset_generation);
    if (reset_generation_ != reset_generation) return result;  // the board was reset: not its log any more
    log(KVX_OP_WAIT_IRQ, 0, 0, result, 0);
    changed_.notify_all();
    return result;
}

// An abort releases the callers blocked at that moment: they registered under the current abort
// generation, which the abort ends. A caller that arrives later waits under the new one.
std::int32_t VirtualBoard::blockUntilIrq(Lock& lock, std::uint64_t reset_generation) {
    if (irq_pending_) {
        irq_pending_ = false;
        return 0;
    }
    const std::uint64_t abort_generation = abort_generation_;
    ++blocked_;
    changed_.notify_all();
    // The log's next entries get their memory now, while the caller would sleep anyway, and not at an
    // access of the refill that follows the interrupt.
    log_.prepareAhead();
    logSequence_.prepareAhead();
    for (;;) {
        std::uint64_t crossing = 0;
        if (!clock_.manual() && crossingPredicted(crossing)) {
            const ExactTimeouts exact;
            changed_.wait_until(lock, clock_.whenReaches(crossing));
        } else {
            changed_.wait(lock);
        }
        if (reset_generation_ != reset_generation) return KVX_ERROR_ABORTED;
        catchUp();
        if (abort_generation_ != abort_generation) return KVX_ERROR_ABORTED;
        if (irq_pending_) {
            irq_pending_ = false;
            --blocked_;
            return 0;
        }
    }
}

// With the interrupt enabled and the fill at or above the level, the clock takes it below the level at
// the tick that takes the (fill - level + 1)th word.
bool VirtualBoard::crossingPredicted(std::uint64_t& when) const {
    if (divisor_ == 0 || (irq_control_ & dac::IrqDacAlmostEmpty) == 0 || fifo_.size() < almost_empty_) {
        return false;
    }
    when = next_tick_ + static_cast<std::uint64_t>(fifo_.size() - almost_empty_) * divisor_;
    return true;
}

void VirtualBoard::abortWait() {
    Lock lock(mutex_);
    catchUp();
    std::int32_t released = 0;
    if (faults_.aborts_to_lose > 0) {
        --faults_.aborts_to_lose;
    } else if (blocked_ > 0) {
        released = blocked_;
        blocked_ = 0;
        ++abort_generation_;
    }
    log(KVX_OP_ABORT_IRQ, 0, 0, released, 0);
    changed_.notify_all();
}

std::int32_t VirtualBoard::awaitHeld(std::uint32_t timeout_ms) {
    Lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return held_ > 0; });
    return held_;
}

std::int32_t VirtualBoard::awaitWaiter(std::uint32_t timeout_ms) {
    Lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return blocked_ > 0; });
    return blocked_;
}

}  // namespace kvx
