// The access log: one entry per driver call, in order, with what the call did; waits logged when they
// return; the limit on its length.
#include <array>
#include <ostream>
#include <tuple>

#include "tests/virtual_board/board_fixture.h"

// Compares all six fields, so EXPECT_EQ can compare whole logs as vectors of entries.
static bool operator==(const KVX_LogEntry& a, const KVX_LogEntry& b) {
    return std::tie(a.op, a.offset, a.value, a.result, a.first, a.time) ==
           std::tie(b.op, b.offset, b.value, b.result, b.first, b.time);
}

// Lets gtest print each differing entry when a log comparison fails.
static std::ostream& operator<<(std::ostream& out, const KVX_LogEntry& e) {
    return out << "{op " << e.op << ", offset " << e.offset << ", value " << e.value << ", result "
               << e.result << ", first " << e.first << ", time " << e.time << "}";
}

namespace vbtest {
namespace {

using AccessLogTest = VirtualBoardTest;

TEST_F(AccessLogTest, RecordsEachDriverCallInOrder) {
    write(dac::RegRateDivisor, 1000);
    KVX_AdvanceTime(kBoard, 1500);
    const std::array<std::uint32_t, 3> words{7, 8, 9};
    PIO_OUTS32(kBoard, dac::RegFifo, words.size(), words.data());
    read(dac::RegFifo);
    write(0x44, 1);
    PIO_PollForIRQ(kBoard, 0);
    char name[4];
    std::uint32_t length = 0;
    BRD_GetNameA(kBoard, sizeof name, name, &length);
    PIO_AbortIRQWait(kBoard, 0);
    PIO_OUTS32(-1, dac::RegFifo, words.size(), words.data());  // no such board: in no board's log

    // An OUTS32 entry keeps the word count as its value and the first word in first. The name call
    // with a 4-byte buffer is logged with its capacity and the MORE_DATA result. No call after the
    // advance moves manual time, so every later entry has start_ + 1500.
    const std::vector<KVX_LogEntry> expected{
        {KVX_OP_OUT32, dac::RegRateDivisor, 1000, 0, 0, start_},
        {KVX_OP_OUTS32, dac::RegFifo, 3, 0, 7, start_ + 1500},
        {KVX_OP_IN32, dac::RegFifo, 3, 0, 0, start_ + 1500},
        {KVX_OP_OUT32, 0x44, 1, 0, 0, start_ + 1500},
        {KVX_OP_POLL_IRQ, 0, 0, 0, 0, start_ + 1500},
        {KVX_OP_GET_NAME, 0, sizeof name, KVX_ERROR_MORE_DATA, 0, start_ + 1500},
        {KVX_OP_ABORT_IRQ, 0, 0, 0, 0, start_ + 1500},
    };
    EXPECT_EQ(log(), expected);
}

TEST_F(AccessLogTest, LogsAWaitWhenItReturns) {
    WaitingThread wait;
    ASSERT_EQ(KVX_AwaitWaiter(kBoard, kSafetyMs), 1);
    // A blocked wait is not logged yet. Its entry is written when it returns, after the abort that
    // ended it, and both entries carry start_ + 5000.
    EXPECT_TRUE(log().empty());
    KVX_AdvanceTime(kBoard, 5000);
    PIO_AbortIRQWait(kBoard, 0);
    ASSERT_EQ(wait.result(), KVX_ERROR_ABORTED);

    const std::vector<KVX_LogEntry> expected{
        {KVX_OP_ABORT_IRQ, 0, 0, 1, 0, start_ + 5000},
        {KVX_OP_WAIT_IRQ, 0, 0, KVX_ERROR_ABORTED, 0, start_ + 5000},
    };
    EXPECT_EQ(log(), expected);
}

// The log keeps the first kLimit entries after a clear and drops later ones. So the write past the
// limit never appears, the read before the clear is gone, and a new clear starts again from an
// empty log.
TEST_F(AccessLogTest, KeepsTheFirstEntriesUpToItsLimitAfterAClear) {
    constexpr std::uint32_t kLimit = 1048576;
    read(dac::RegStatus);
    KVX_ClearLog(kBoard);
    for (std::uint32_t i = 0; i < kLimit; ++i) read(dac::RegFifo);
    write(dac::RegRateDivisor, 1);
    EXPECT_EQ(KVX_ReadLog(kBoard, nullptr, 0), kLimit);
    EXPECT_EQ(log().back().op, KVX_OP_IN32) << "the write past the limit is not kept";
    EXPECT_EQ(log().front().offset, dac::RegFifo) << "the read before the clear is gone";

    KVX_ClearLog(kBoard);
    read(dac::RegStatus);
    EXPECT_EQ(KVX_ReadLog(kBoard, nullptr, 0), 1u);
}

}  // namespace
}  // namespace vbtest
