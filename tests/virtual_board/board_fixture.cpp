/*
 * Implements the virtual-board fixture. SetUp configures two boards with a small FIFO and an
 * almost-empty level, then records the start time. The helpers read the counters, the access log
 * and the FIFO contents, sizing their vectors from the board's own counts. WaitingThread runs a
 * single PIO_WaitForIRQ on an async thread; the test collects its result, and a wait still blocked
 * after the safety limit is forced out so the test fails instead of hanging.
 */
#include "tests/virtual_board/board_fixture.h"

#include <chrono>
#include <numeric>
#include <thread>

namespace vbtest {

void VirtualBoardTest::SetUp() {
    ASSERT_EQ(virtual_boards::Configure({.boards = 2, .fifoWords = kFifoWords, .almostEmpty = kLevel}), 0);
    start_ = KVX_Now(kBoard);
}

KVX_Counters VirtualBoardTest::counters(std::int64_t board) {
    KVX_Counters counters{};
    EXPECT_EQ(KVX_GetCounters(board, &counters), 0);
    return counters;
}

std::vector<KVX_LogEntry> VirtualBoardTest::log(std::int64_t board) {
    // The first call, with a null buffer, gives the entry count. The second copies into a vector
    // of that size, which is then trimmed to the number actually copied.
    std::vector<KVX_LogEntry> entries(KVX_ReadLog(board, nullptr, 0));
    entries.resize(KVX_ReadLog(board, entries.data(), static_cast<std::uint32_t>(entries.size())));
    return entries;
}

std::vector<std::uint32_t> VirtualBoardTest::peek() {
    std::vector<std::uint32_t> words(kFifoWords);
    // At most kFifoWords are copied, and the vector is trimmed to the number of words the FIFO
    // held.
    words.resize(KVX_PeekFifo(kBoard, words.data(), kFifoWords));
    return words;
}

void VirtualBoardTest::fill(std::uint32_t count, std::uint32_t first_code) {
    std::vector<std::uint32_t> words(count);
    std::iota(words.begin(), words.end(), first_code);
    ASSERT_EQ(PIO_OUTS32(kBoard, dac::RegFifo, count, words.data()), 0);
}

void VirtualBoardTest::raiseIrq() {
    enableIrq();
    ASSERT_EQ(counters().irq_pending, 1);
}

void VirtualBoardTest::awaitWaiterCount(std::int32_t count) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSafetyMs);
    // Polls once a millisecond. Past kSafetyMs the ASSERT fails, and gtest returns from this
    // function.
    while (counters().waiters != count) {
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "never " << count << " waiters";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// std::launch::async starts the wait on its own thread at once, not when the result is first asked
// for.
WaitingThread::WaitingThread(std::int64_t board)
    : board_(board), result_(std::async(std::launch::async, [board] { return PIO_WaitForIRQ(board, 0); })) {}

WaitingThread::~WaitingThread() {
    // A future from std::async blocks in its destructor until the task ends. A result not yet
    // taken is therefore collected through result(), which can force a stuck wait out instead of
    // hanging here.
    if (result_.valid()) result();
}

std::int32_t WaitingThread::result() {
    using namespace std::chrono_literals;
    if (result_.wait_for(std::chrono::milliseconds(kSafetyMs)) != std::future_status::ready) {
        ADD_FAILURE() << "PIO_WaitForIRQ did not return";
        // After setting the wait gate to 0, aborts are sent every 100 ms until the wait returns.
        KVX_SetWaitGate(board_, 0);
        while (result_.wait_for(100ms) != std::future_status::ready) PIO_AbortIRQWait(board_, 0);
    }
    return result_.get();
}

}  // namespace vbtest
