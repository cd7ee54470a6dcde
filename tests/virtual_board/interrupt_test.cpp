// When the almost-empty interrupt is raised, and how it stays pending until a poll or wait consumes it.
#include "tests/virtual_board/board_fixture.h"

namespace vbtest {
namespace {

using InterruptTest = VirtualBoardTest;

// The fill starts one above the level: the first tick brings it to the level and the second below
// it, which raises the interrupt.
TEST_F(InterruptTest, RaisedOnceWhenTheClockTakesTheFillBelowTheLevel) {
    fill(kLevel + 1);
    enableIrq();
    startClock();
    advanceTicks(1);
    EXPECT_EQ(counters().irqs_raised, 0u) << "at the level is not below it";
    advanceTicks(1);
    EXPECT_EQ(counters().irqs_raised, 1u);
    EXPECT_EQ(counters().irq_pending, 1);
    advanceTicks(100);
    EXPECT_EQ(counters().irqs_raised, 1u) << "staying below is no new edge";
}

TEST_F(InterruptTest, NotRaisedWhileDisabled) {
    fill(kLevel);
    // Every IRQ-control bit except the almost-empty one is set, so the interrupt stays off while
    // 10 ticks take the fill below the level.
    write(dac::RegIrqControl, ~dac::IrqDacAlmostEmpty);
    startClock();
    advanceTicks(10);
    EXPECT_EQ(counters().irqs_raised, 0u);
    EXPECT_EQ(counters().irq_pending, 0);
}

// Turning the enable on while the fill is already below the level raises at once; only a change
// from off to on counts.
TEST_F(InterruptTest, RaisedWhenEnabledWhileTheFillIsBelowTheLevel) {
    fill(kLevel - 1);
    enableIrq();
    EXPECT_EQ(counters().irqs_raised, 1u);
    write(dac::RegIrqControl, read(dac::RegIrqControl));
    EXPECT_EQ(counters().irqs_raised, 1u) << "writing the same enable again is no new edge";
    disableIrq();
    enableIrq();
    EXPECT_EQ(counters().irqs_raised, 2u);
}

TEST_F(InterruptTest, RaisedByClearingTheFifoWhileEnabled) {
    fill(kLevel);
    enableIrq();
    EXPECT_EQ(counters().irqs_raised, 0u);
    // At the level nothing was raised; the clear drops the fill to 0, below the level.
    write(dac::RegControl, dac::ControlClearFifo);
    EXPECT_EQ(counters().irqs_raised, 1u);
}

// One tick from the level raises the first interrupt; the refill lifts the fill above the level,
// so falling below it again raises a second.
TEST_F(InterruptTest, RefillingAboveTheLevelRearmsIt) {
    fill(kLevel);
    enableIrq();
    startClock();
    advanceTicks(1);
    ASSERT_EQ(counters().irqs_raised, 1u);
    fill(10);  // kLevel + 9
    advanceTicks(9);
    EXPECT_EQ(counters().irqs_raised, 1u);
    advanceTicks(1);
    EXPECT_EQ(counters().irqs_raised, 2u);
}

TEST_F(InterruptTest, StaysPendingUntilAPollConsumesIt) {
    raiseIrq();
    read(dac::RegStatus);
    fill(kLevel);
    EXPECT_EQ(counters().irq_pending, 1) << "accesses and refills leave it pending";

    // The poll returns 0 either way; the log's result field shows whether it found a pending
    // interrupt.
    EXPECT_EQ(PIO_PollForIRQ(kBoard, 0), 0);
    EXPECT_EQ(counters().irq_pending, 0);
    PIO_PollForIRQ(kBoard, 0);
    const std::vector<KVX_LogEntry> entries = log();
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[entries.size() - 2].result, 1) << "the first poll consumed it";
    EXPECT_EQ(entries.back().result, 0) << "the second found nothing";
}

TEST_F(InterruptTest, WaitReturnsAtOnceWhenOneIsPending) {
    raiseIrq();
    WaitingThread wait;
    EXPECT_EQ(wait.result(), 0);
    EXPECT_EQ(counters().irq_pending, 0);
}

// Raised twice but pending once: the single poll consumes it, so the wait that follows blocks
// until it is aborted.
TEST_F(InterruptTest, TwoRaisesLeaveOnePendingInterrupt) {
    raiseIrq();
    disableIrq();
    enableIrq();
    ASSERT_EQ(counters().irqs_raised, 2u);
    PIO_PollForIRQ(kBoard, 0);

    WaitingThread wait;
    EXPECT_EQ(KVX_AwaitWaiter(kBoard, kSafetyMs), 1) << "nothing is left pending for the wait";
    PIO_AbortIRQWait(kBoard, 0);
    EXPECT_EQ(wait.result(), KVX_ERROR_ABORTED);
}

}  // namespace
}  // namespace vbtest
