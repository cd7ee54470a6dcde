// The one test on the steady clock: a waiter blocked while a 100 kS/s stream drains the FIFO is woken
// when the fill falls below the level, and sleeps rather than spins meanwhile.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <numeric>
#include <vector>

#include "dac_registers.h"
#include "korvex_virtual.h"

namespace {

std::chrono::microseconds processCpuTime() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

TEST(RealTimeTest, WaitReturnsWhenTheStreamDrainsBelowTheLevelWithoutBusyWaiting) {
    constexpr std::uint32_t kFifoWords = 8192;
    constexpr std::uint32_t kLevel = 1024;
    constexpr std::uint32_t kDivisor = KVX_DEFAULT_BASE_CLOCK / 100'000;
    const KVX_Config config{1, kFifoWords, kLevel, KVX_DEFAULT_BASE_CLOCK};
    ASSERT_EQ(KVX_Configure(&config), 0);
    std::vector<std::uint32_t> words(kFifoWords);
    std::iota(words.begin(), words.end(), 0u);
    ASSERT_EQ(PIO_OUTS32(0, dac::RegFifo, kFifoWords, words.data()), 0);
    PIO_Out32(0, dac::RegIrqControl, dac::IrqDacAlmostEmpty);

    const auto cpu_before = processCpuTime();
    const auto start = std::chrono::steady_clock::now();
    PIO_Out32(0, dac::RegRateDivisor, kDivisor);
    auto wait = std::async(std::launch::async, [] { return PIO_WaitForIRQ(0, 0); });
    if (wait.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
        ADD_FAILURE() << "PIO_WaitForIRQ still blocked after 2 s";
        while (wait.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) PIO_AbortIRQWait(0, 0);
    }
    EXPECT_EQ(wait.get(), 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto cpu = processCpuTime() - cpu_before;

    // The fill falls below the level at the (kFifoWords - kLevel + 1)th sample, 10 us apart.
    EXPECT_GE(elapsed, std::chrono::microseconds(10 * (kFifoWords - kLevel + 1)) - std::chrono::milliseconds(1));
    EXPECT_LT(elapsed, std::chrono::seconds(2));
    EXPECT_LT(cpu, elapsed / 2) << "the wait should sleep";
    std::printf("cpu %lld us elapsed %lld us\n", (long long)cpu.count(), (long long)std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
    KVX_Counters counters{};
    ASSERT_EQ(KVX_GetCounters(0, &counters), 0);
    EXPECT_LT(counters.fill, kLevel);
    EXPECT_EQ(counters.irqs_raised, 1u);
    EXPECT_EQ(counters.irq_pending, 0);
}

}  // namespace
