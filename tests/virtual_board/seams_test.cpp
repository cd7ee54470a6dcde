// The fault seams that change what a driver call does: write error, wait error, fill stays odd, never
// empty; and KVX_Configure turning every seam off.
#include <array>

#include "tests/virtual_board/board_fixture.h"

namespace vbtest {
namespace {

using SeamTest = VirtualBoardTest;

// While the write error is set, PIO_OUTS32 returns it for the FIFO and for a register alike, and
// accepts, drops and stores nothing.
TEST_F(SeamTest, WriteErrorFailsTheBlockWriteAndWritesNothing) {
    KVX_SetWriteError(kBoard, 1117);
    const std::array<std::uint32_t, 4> words{1, 2, 3, 4};
    EXPECT_EQ(PIO_OUTS32(kBoard, dac::RegFifo, words.size(), words.data()), 1117);
    EXPECT_EQ(PIO_OUTS32(kBoard, dac::RegRateDivisor, 1, words.data()), 1117);
    EXPECT_EQ(counters().words_accepted, 0u);
    EXPECT_EQ(counters().words_dropped, 0u);
    EXPECT_EQ(read(dac::RegRateDivisor), 0u);

    // A write error of 0 turns the seam off.
    KVX_SetWriteError(kBoard, 0);
    EXPECT_EQ(PIO_OUTS32(kBoard, dac::RegFifo, words.size(), words.data()), 0);
    EXPECT_EQ(counters().fill, 4u);
}

TEST_F(SeamTest, WaitErrorReturnsAtOnceAndLeavesTheInterruptPending) {
    raiseIrq();
    // The wait returns the error without blocking and without consuming the pending interrupt.
    KVX_SetWaitError(kBoard, 5);
    WaitingThread wait;
    EXPECT_EQ(wait.result(), 5);
    EXPECT_EQ(counters().irq_pending, 1);
}

TEST_F(SeamTest, FillStaysOddSetsTheLowBitOfTheFillRegisterOnly) {
    KVX_SetFillStaysOdd(kBoard, 1);
    // Pairs of fill and expected read: the register reads the fill with its low bit set, so 0
    // reads 1 and 4 reads 5, while the counters keep the true fill.
    const std::array<std::array<std::uint32_t, 2>, 4> fill_to_read{{{0, 1}, {1, 1}, {4, 5}, {7, 7}}};
    for (const auto& [count, expected] : fill_to_read) {
        write(dac::RegControl, dac::ControlClearFifo);
        fill(count);
        EXPECT_EQ(read(dac::RegFifo), expected) << "fill " << count;
        EXPECT_EQ(counters().fill, count);
    }
    write(dac::RegControl, dac::ControlClearFifo);
    // The status empty bit still follows the true fill of 0.
    EXPECT_NE(read(dac::RegStatus) & dac::StatusFifoEmpty, 0u);
}

TEST_F(SeamTest, NeverEmptyKeepsTheEmptyBitClear) {
    KVX_SetNeverEmpty(kBoard, 1);
    // With the seam on, an empty FIFO shows only AlmostEmpty in status, while the FIFO register
    // still reads 0.
    EXPECT_EQ(read(dac::RegStatus), dac::StatusFifoAlmostEmpty);
    EXPECT_EQ(read(dac::RegFifo), 0u);
    KVX_SetNeverEmpty(kBoard, 0);
    EXPECT_EQ(read(dac::RegStatus), dac::StatusFifoAlmostEmpty | dac::StatusFifoEmpty);
}

TEST_F(SeamTest, ConfigureTurnsEverySeamOff) {
    KVX_SetNameError(kBoard, 31);
    KVX_SetNameLength(kBoard, 300);
    KVX_SetWriteError(kBoard, 1117);
    KVX_SetWaitError(kBoard, 5);
    KVX_SetNeverEmpty(kBoard, 1);
    KVX_SetFillStaysOdd(kBoard, 1);
    KVX_LoseAborts(kBoard, 10);
    KVX_SetWaitGate(kBoard, 1);
    // SetUp configures the board again, and that must turn off every seam set above.
    SetUp();

    char name[32];
    std::uint32_t length = 0;
    EXPECT_EQ(BRD_GetNameA(kBoard, sizeof name, name, &length), 0u);
    // The call succeeds with a length of 13, not error 31 or length 300.
    EXPECT_EQ(length, 13u);
    EXPECT_EQ(read(dac::RegStatus) & dac::StatusFifoEmpty, dac::StatusFifoEmpty);
    fill(2);
    EXPECT_EQ(read(dac::RegFifo), 2u);
    WaitingThread wait;  // neither the gate nor the wait error stops it, and the first abort ends it
    ASSERT_EQ(KVX_AwaitWaiter(kBoard, kSafetyMs), 1);
    PIO_AbortIRQWait(kBoard, 0);
    EXPECT_EQ(wait.result(), KVX_ERROR_ABORTED);
}

}  // namespace
}  // namespace vbtest
