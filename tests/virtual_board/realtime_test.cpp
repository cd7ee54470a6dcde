// The one test on the steady clock: a waiter blocked while a 100 kS/s stream drains the FIFO is woken
// when the fill falls below the level, and sleeps meanwhile rather than waking again and again.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <future>
#include <numeric>
#include <vector>

#include "board/dac_registers.h"
#include "tests/support/virtual_boards.h"
#include "virtual_board/korvex_virtual.h"

namespace {

using std::chrono::microseconds;
using std::chrono::steady_clock;

microseconds threadCpuTime() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::duration_cast<microseconds>(std::chrono::seconds(t.tv_sec) +
                                                    std::chrono::nanoseconds(t.tv_nsec));
}

struct WaitOutcome {
    std::int32_t result;
    steady_clock::duration elapsed;
    microseconds cpu;  // of the waiting thread alone
};

TEST(RealTimeTest, WaitReturnsWhenTheStreamDrainsBelowTheLevelAndSleepsUntilThen) {
#if defined(_WIN32)
    GTEST_SKIP() << "real time on Windows: how soon a woken waiter runs is the scheduler's (under wine, "
                    "the host's), not the virtual board's to promise";
#endif
    constexpr std::uint32_t kFifoWords = 8192;
    constexpr std::uint32_t kLevel = 1024;
    constexpr std::uint32_t kDivisor = KVX_DEFAULT_BASE_CLOCK / 100'000;
    ASSERT_EQ(
        virtual_boards::Configure({.fifoWords = kFifoWords, .almostEmpty = kLevel, .manualTime = false}), 0);
    std::vector<std::uint32_t> words(kFifoWords);
    std::iota(words.begin(), words.end(), 0u);
    ASSERT_EQ(PIO_OUTS32(0, dac::RegFifo, kFifoWords, words.data()), 0);
    PIO_Out32(0, dac::RegIrqControl, dac::IrqDacAlmostEmpty);

    const auto start = steady_clock::now();
    PIO_Out32(0, dac::RegRateDivisor, kDivisor);
    auto wait = std::async(std::launch::async, [start] {
        const microseconds cpu_before = threadCpuTime();
        const std::int32_t result = PIO_WaitForIRQ(0, 0);
        return WaitOutcome{result, steady_clock::now() - start, threadCpuTime() - cpu_before};
    });
    if (wait.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
        ADD_FAILURE() << "PIO_WaitForIRQ still blocked after 2 s";
        while (wait.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            PIO_AbortIRQWait(0, 0);
    }
    const WaitOutcome outcome = wait.get();

    EXPECT_EQ(outcome.result, 0);
    // The fill falls below the level at the (kFifoWords - kLevel + 1)th sample, 10 us apart.
    EXPECT_GE(outcome.elapsed, microseconds(10 * (kFifoWords - kLevel + 1)));
    EXPECT_LT(outcome.cpu, outcome.elapsed / 10) << "the waiter should sleep until the crossing";
    KVX_Counters counters{};
    ASSERT_EQ(KVX_GetCounters(0, &counters), 0);
    EXPECT_LT(counters.fill, kLevel);
    EXPECT_EQ(counters.irqs_raised, 1u);
    EXPECT_EQ(counters.irq_pending, 0);
}

}  // namespace
