// The driver functions and the KVX_ controls (but KVX_Configure, which no other call may overlap) from four
// threads on one board at once, for ThreadSanitizer; afterwards every word the threads offered is
// accounted for.
#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "tests/virtual_board/board_fixture.h"

namespace vbtest {
namespace {

// The worker count sizes the per-thread tallies, and the releaser below keeps running until this
// many workers have been joined.
constexpr int kThreads = 4;
// Workers loop for this long before done is set; the word totals are checked only after that.
constexpr auto kRunTime = std::chrono::seconds(3);

// One random call; returns the words it appended to the FIFO register, or 0.
std::uint64_t RandomCall(std::minstd_rand& random) {
    static constexpr std::array<std::uint32_t, 7> kOffsets{dac::RegControl,
                                                           dac::RegStatus,
                                                           dac::RegRateDivisor,
                                                           dac::RegBaseClock,
                                                           dac::RegIrqControl,
                                                           dac::RegFifo,
                                                           0x44};
    // A divisor of 0 stops the clock. The other values give it a spread of rates, so words are
    // clocked out at different speeds while the threads run.
    static constexpr std::array<std::uint32_t, 5> kDivisors{0, 1, 40, 400, 40000};
    const std::uint32_t offset = kOffsets[random() % kOffsets.size()];
    // The block buffer is refilled on every call, whichever branch is taken, so block writes and
    // peeks see fresh data.
    std::array<std::uint32_t, 512> words{};  // a quarter of the FIFO: enough to fill it
    for (auto& w : words)
        w = random() % 3 == 0 ? dac::ControlClearFifo : static_cast<std::uint32_t>(random());
    // The calls are drawn from 27 values. Cases 1–2, 3–4 and 8–9 appear twice, so single writes,
    // block writes and aborts come twice as often as the rest; value 26 falls to the default.
    switch (random() % 27) {
        case 0:
            PIO_In32(kBoard, offset);
            break;
        case 1:
        case 2: {
            // RegRateDivisor gets a value from the table and RegControl only the clear-FIFO value;
            // other registers get a random word.
            const std::uint32_t value = offset == dac::RegRateDivisor ? kDivisors[random() % kDivisors.size()]
                                        : offset == dac::RegControl   ? dac::ControlClearFifo
                                                                      : static_cast<std::uint32_t>(random());
            PIO_Out32(kBoard, offset, value);
            // A single FIFO write counts as one offered word whatever PIO_Out32 returns, so the
            // final check needs it to end up either accepted or dropped.
            return offset == dac::RegFifo ? 1 : 0;
        }
        case 3:
        case 4: {
            // The count runs from 0 to 512, so empty block writes are included.
            const std::uint32_t count = random() % (words.size() + 1);
            const std::uint32_t target = random() % 8 == 0 ? dac::RegControl : dac::RegFifo;
            const std::int32_t result = PIO_OUTS32(kBoard, target, count, words.data());
            // Only a block that reached the FIFO with result 0 counts. The tally takes a failed
            // call, such as one under the write error of case 18, to offer no word.
            return target == dac::RegFifo && result == 0 ? count : 0;
        }
        case 5: {
            char name[32];
            std::uint32_t length = 0;
            // The buffer size passed runs from 0 to 31, so too-small buffers are tried, including
            // zero.
            BRD_GetNameA(kBoard, random() % sizeof name, name, &length);
            break;
        }
        case 6:
            PIO_PollForIRQ(kBoard, 0);
            break;
        case 7:
            PIO_WaitForIRQ(kBoard, 0);  // the other threads' aborts and interrupts release it
            break;
        case 8:
        case 9:
            PIO_AbortIRQWait(kBoard, 0);
            break;
        case 10:
            KVX_SetManualTime(kBoard, static_cast<std::int32_t>(random() % 2));
            break;
        case 11:
            KVX_AdvanceTime(kBoard, random() % 100000);
            break;
        case 12:
            KVX_Now(kBoard);
            break;
        case 13: {
            KVX_Counters counters{};
            KVX_GetCounters(kBoard, &counters);
            break;
        }
        case 14:
            KVX_PeekFifo(kBoard, words.data(), words.size());
            break;
        case 15:
            // Capture is set to either 0 or 4096 words, then read back into the block buffer.
            KVX_SetCapture(kBoard, random() % 2 * 4096);
            KVX_ReadCapture(kBoard, words.data(), words.size());
            break;
        case 16: {
            std::array<KVX_LogEntry, 8> entries{};
            KVX_ReadLog(kBoard, entries.data(), entries.size());
            if (random() % 8 == 0) KVX_ClearLog(kBoard);
            break;
        }
        case 17:
            KVX_SetNameError(kBoard, random() % 2 * KVX_ERROR_MORE_DATA);
            // Name lengths from -20 to 19 are set, negatives included.
            KVX_SetNameLength(kBoard, static_cast<std::int64_t>(random() % 40) - 20);
            break;
        case 18:
            // The write error is set a quarter of the time and cleared otherwise; the same pattern
            // is used for the wait error below.
            KVX_SetWriteError(kBoard, random() % 4 == 0 ? 5 : 0);
            break;
        case 19:
            KVX_SetWaitError(kBoard, random() % 4 == 0 ? 5 : 0);
            break;
        case 20:
            KVX_SetNeverEmpty(kBoard, static_cast<std::int32_t>(random() % 2));
            KVX_SetFillStaysOdd(kBoard, static_cast<std::int32_t>(random() % 2));
            break;
        case 21:
            KVX_LoseAborts(kBoard, random() % 2);
            break;
        case 22:
            // The wait gate is closed a quarter of the time. The releaser thread reopens it every
            // tenth round and at the end.
            KVX_SetWaitGate(kBoard, random() % 4 == 0 ? 1 : 0);
            break;
        case 23:
            KVX_AwaitHeld(kBoard, 1);
            break;
        case 24:
            KVX_AwaitWaiter(kBoard, 1);
            break;
        case 25:
            BRD_GetHighestBoardIndex();
            break;
        default:
            PIO_Out32(kBoard, dac::RegIrqControl, random() % 2 * dac::IrqDacAlmostEmpty);
            break;
    }
    return 0;
}

TEST(ConcurrencyTest, FourThreadsOnOneBoardLoseNoWord) {
    ASSERT_EQ(
        virtual_boards::Configure({.fifoWords = kFifoWords, .almostEmpty = kLevel, .manualTime = false}), 0);
    std::atomic<bool> done{false};
    // Each slot is written only by its own thread and read only after join, which orders those
    // writes before the reads.
    std::array<std::uint64_t, kThreads> offered{};
    std::array<std::uint64_t, kThreads> calls{};
    // Four threads may all end up in waits or held at the gate: a fifth keeps releasing them, and at the
    // end also clears every seam that could keep a wait from ending.
    std::atomic<int> running{kThreads};
    // Every round aborts any wait. Once done is set it also reopens the gate and turns off lost
    // aborts and wait errors, so a worker stuck in a wait can return and be joined.
    std::thread releaser([&] {
        // The loop ends only when running reaches 0, that is after the last worker is joined.
        for (int round = 0; running > 0; ++round) {
            if (done || round % 10 == 0) KVX_SetWaitGate(kBoard, 0);
            if (done) {
                KVX_LoseAborts(kBoard, 0);
                KVX_SetWaitError(kBoard, 0);
            }
            PIO_AbortIRQWait(kBoard, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread gets a distinct fixed seed (1 to 4), so its call sequence repeats from
            // run to run even though the interleaving does not.
            std::minstd_rand random(static_cast<unsigned>(t) + 1);
            while (!done) {
                offered[t] += RandomCall(random);
                ++calls[t];
            }
        });
    }
    std::this_thread::sleep_for(kRunTime);
    done = true;
    for (auto& thread : threads) {
        thread.join();
        // running drops only after each join, so the releaser keeps freeing waits until every
        // worker is back.
        --running;
    }
    releaser.join();

    std::uint64_t total = 0;
    std::uint64_t totalCalls = 0;
    for (int t = 0; t < kThreads; ++t) {
        total += offered[t];
        totalCalls += calls[t];
    }
    KVX_Counters c{};
    ASSERT_EQ(KVX_GetCounters(kBoard, &c), 0);
    // Every offered word must be counted either as accepted or as dropped.
    EXPECT_EQ(c.words_accepted + c.words_dropped, total);
    // Accepted words are either clocked out, still held in the FIFO (fill) or removed by a clear.
    EXPECT_EQ(c.words_accepted, c.words_clocked_out + c.fill + c.words_cleared);
    EXPECT_EQ(c.waiters, 0);
    // The three checks below require that clearing, clocking out and dropping each happened at
    // least once during the run.
    EXPECT_GT(c.words_cleared, 0u);
    EXPECT_GT(c.words_clocked_out, 0u);
    EXPECT_GT(c.words_dropped, 0u);
    std::printf(
        "%llu calls, %llu words offered: %llu accepted (%llu clocked out, %llu cleared, %u held), "
        "%llu dropped\n",
        static_cast<unsigned long long>(totalCalls), static_cast<unsigned long long>(total),
        static_cast<unsigned long long>(c.words_accepted),
        static_cast<unsigned long long>(c.words_clocked_out),
        static_cast<unsigned long long>(c.words_cleared), c.fill,
        static_cast<unsigned long long>(c.words_dropped));
}

}  // namespace
}  // namespace vbtest
