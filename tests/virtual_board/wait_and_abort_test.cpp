// PIO_WaitForIRQ blocked on another thread: what releases it (an interrupt, an abort, a reset), aborts
// that find no waiter, and the seams that place an abort before or after a caller starts waiting.
#include <algorithm>
#include <array>

#include "tests/virtual_board/board_fixture.h"

namespace vbtest {
namespace {

using WaitTest = VirtualBoardTest;

TEST_F(WaitTest, AbortReleasesABlockedWaiterWithAborted) {
    WaitingThread wait;
    // KVX_AwaitWaiter returns 1 once a thread is blocked in the wait, so the abort cannot come
    // before the wait starts.
    ASSERT_EQ(KVX_AwaitWaiter(kBoard, kSafetyMs), 1);
    EXPECT_EQ(PIO_AbortIRQWait(kBoard, 0), 0);
    EXPECT_EQ(wait.result(), KVX_ERROR_ABORTED);
    EXPECT_EQ(counters().waiters, 0);
}

TEST_F(WaitTest, AbortReleasesEveryBlockedWaiter) {
    WaitingThread first;
    WaitingThread second;
    // Both threads must be waiting before the abort, because an abort with no waiter is lost.
    awaitWaiterCount(2);
    PIO_AbortIRQWait(kBoard, 0);
    EXPECT_EQ(first.result(), KVX_ERROR_ABORTED);
    EXPECT_EQ(second.result(), KVX_ERROR_ABORTED);
}

TEST_F(WaitTest, AnInterruptReleasesOneOfTwoWaiters) {
    WaitingThread first;
    WaitingThread second;
    awaitWaiterCount(2);
    // With the FIFO empty, enabling raises one interrupt, which releases exactly one waiter; the
    // abort ends the other.
    enableIrq();
    awaitWaiterCount(1);  // one of them consumed it
    EXPECT_EQ(counters().irq_pending, 0);
    PIO_AbortIRQWait(kBoard, 0);
    std::array<std::int32_t, 2> results{first.result(), second.result()};
    // Sorted because which thread takes the interrupt is not fixed.
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], KVX_ERROR_ABORTED);
}

TEST_F(WaitTest, ManualTimeAdvanceWakesAWaiterWhenTheFillCrossesTheLevel) {
    fill(kLevel + 1);
    enableIrq();
    startClock();
    WaitingThread wait;
    ASSERT_EQ(KVX_AwaitWaiter(kBoard, kSafetyMs), 1);
    advanceTicks(1);
    EXPECT_EQ(counters().waiters, 1) << "at the level: still waiting";
    advanceTicks(1);
    EXPECT_EQ(wait.result(), 0);
    EXPECT_EQ(counters().irqs_raised, 1u);
    EXPECT_EQ(counters().irq_pending, 0);
}

TEST_F(WaitTest, AbortWithNoWaiterIsLost) {
    // Nothing is waiting, so this abort is not kept; the later wait ends only when a tick takes
    // the fill below the level.
    PIO_AbortIRQWait(kBoard, 0);
    fill(kLevel);
    enableIrq();
    startClock();
    WaitingThread wait;
    ASSERT_EQ(KVX_AwaitWaiter(kBoard, kSafetyMs), 1) << "the earlier abort must not end this wait";
    advanceTicks(1);
    EXPECT_EQ(wait.result(), 0);
}

TEST_F(WaitTest, LostAbortsSeamSwallowsTheNextAborts) {
    // One abort is swallowed: it is logged with result 0 and releases nobody, and the second abort
    // works.
    KVX_LoseAborts(kBoard, 1);
    WaitingThread wait;
    ASSERT_EQ(KVX_AwaitWaiter(kBoard, kSafetyMs), 1);
    PIO_AbortIRQWait(kBoard, 0);
    EXPECT_EQ(counters().waiters, 1);
    EXPECT_EQ(log().back().result, 0) << "released nobody";
    PIO_AbortIRQWait(kBoard, 0);
    EXPECT_EQ(wait.result(), KVX_ERROR_ABORTED);
}

TEST_F(WaitTest, GateHoldsACallerWhereAnAbortCannotReachIt) {
    KVX_SetWaitGate(kBoard, 1);
    WaitingThread wait;
    // KVX_AwaitHeld returns 1 while a caller sits at the gate, before it counts as a waiter.
    ASSERT_EQ(KVX_AwaitHeld(kBoard, kSafetyMs), 1);
    EXPECT_EQ(counters().waiters, 0);
    PIO_AbortIRQWait(kBoard, 0);  // lost: the caller is not waiting yet

    KVX_SetWaitGate(kBoard, 0);
    // Opening the gate makes the caller a waiter that is no longer held, so only an abort made
    // after this point reaches it.
    ASSERT_EQ(KVX_AwaitWaiter(kBoard, kSafetyMs), 1);
    EXPECT_EQ(KVX_AwaitHeld(kBoard, 0), 0);
    PIO_AbortIRQWait(kBoard, 0);
    EXPECT_EQ(wait.result(), KVX_ERROR_ABORTED);
}

TEST_F(WaitTest, GateHoldsACallerBeforeItLooksForAPendingInterrupt) {
    raiseIrq();
    KVX_SetWaitGate(kBoard, 1);
    WaitingThread wait;
    // The held caller has not yet looked for the pending interrupt; once released, it consumes it
    // and returns 0.
    ASSERT_EQ(KVX_AwaitHeld(kBoard, kSafetyMs), 1);
    EXPECT_EQ(counters().irq_pending, 1);
    KVX_SetWaitGate(kBoard, 0);
    EXPECT_EQ(wait.result(), 0);
    EXPECT_EQ(counters().irq_pending, 0);
}

TEST_F(WaitTest, ConfigureReleasesABlockedWaiter) {
    WaitingThread wait;
    ASSERT_EQ(KVX_AwaitWaiter(kBoard, kSafetyMs), 1);
    // Configuring the boards again ends the blocked wait as aborted.
    ASSERT_EQ(
        virtual_boards::Configure({.fifoWords = kFifoWords, .almostEmpty = kLevel, .manualTime = false}), 0);
    EXPECT_EQ(wait.result(), KVX_ERROR_ABORTED);
    EXPECT_EQ(counters().waiters, 0);
}

}  // namespace
}  // namespace vbtest
