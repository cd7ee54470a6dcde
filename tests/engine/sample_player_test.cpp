// A stream that plays samples, on the virtual board in manual time: the same register accesses as the
// cosine stream, the last frame clocked out before the clock stops, and short input that neither spins
// nor hangs.
#include "stream/sample_player.h"

#include <chrono>
#include <numeric>
#include <thread>
#if !defined(_WIN32)
#include <time.h>
#endif

#include "board/dac_registers.h"
#include "platform/drain_clock.h"
#include "stream/dac_thread.h"
#include "stream/notifications.h"
#include "tests/engine/stream_fixture.h"
#include "tests/support/board_log.h"
#include "tests/support/table_source.h"

namespace {

using namespace dac;
using samples::TSampleKind;
using virtual_boards::kCountsToFirstIrq;
using virtual_boards::kDivisor;
using virtual_boards::kFifoWords;
using virtual_boards::kWordsToFirstIrq;

// A mono table of n frames: 0, 1, 2, ...
std::vector<std::int16_t> Ramp(std::size_t n) {
    std::vector<std::int16_t> table(n);
    for (std::size_t i = 0; i < n; ++i) table[i] = static_cast<std::int16_t>(i);
    return table;
}

// The drain clock of the stop's wait, in manual time: each pause of the wait moves the board on by as
// much, so the FIFO plays out while the stop waits for it.
std::atomic<std::int64_t> drainNowUs{0};
std::uint32_t drainCountsPerMs = 0;
const platform::DrainClock kBoardDrainClock{[] { return drainNowUs.load(); },
                                            [] { return std::int64_t{1000000}; },
                                            [](std::uint32_t ms) {
                                                drainNowUs += std::int64_t{ms} * 1000;
                                                KVX_AdvanceTime(0, std::uint64_t{ms} * drainCountsPerMs);
                                            }};

// Seconds of CPU the process has used, where the system says.
double ProcessCpuSeconds() {
#if defined(_WIN32)
    return 0;
#else
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
#endif
}

class SamplePlayerTest : public StreamFixture {
  protected:
    // The stream is stopped in TearDown, before the player and its source go.
    template <class Sample>
    TSamplePlayer* Player(int channels, const std::vector<Sample>& table, bool loop) {
        source_ = std::make_unique<TableSource>(TSampleKind::Signed16, channels, table);
        player_ = std::make_unique<TSamplePlayer>(*source_, loop);
        return player_.get();
    }
    std::unique_ptr<TableSource> source_;
    std::unique_ptr<TSamplePlayer> player_;

    // Plays the first two interrupts' refills after the prime, then stops; returns the accesses.
    std::vector<Access> TwoRefillsThenStop(TSamplePlayer* player) {
        StartStream(0, player);
        EXPECT_GT(KVX_AwaitWaiter(0, 20000), 0);
        for (std::int64_t refill = 1; refill <= 2; ++refill) {
            KVX_AdvanceTime(0, kCountsToFirstIrq);
            EXPECT_TRUE(
                Eventually([&] { return StreamState.OutCount == kFifoWords + refill * kWordsToFirstIrq; }));
            EXPECT_GT(KVX_AwaitWaiter(0, 20000), 0);
        }
        const TStreamReport report = StopStream();
        EXPECT_TRUE(report.Ended && report.Ended->How == TStreamEnd::StopRequest);
        return AccessesWithoutAborts(BoardLog(0));
    }
};

TEST_F(SamplePlayerTest, RegisterAccessesAreTheCosineStreamsEntryForEntry) {
    const std::vector<Access> cosine = TwoRefillsThenStop(nullptr);
    Configure(kFifoWords);
    const std::vector<Access> played = TwoRefillsThenStop(Player(1, Ramp(5000), true));
    EXPECT_EQ(played, cosine);
    ASSERT_TRUE(StopStream().Playback);
    EXPECT_EQ(StopStream().Playback->InputUnderruns, 0u);
}

TEST_F(SamplePlayerTest, EndOfInputDrainsUntilTheLastFrameIsClockedOut) {
    // 65536 words at 1000 words/s last over a minute: the one-second drain would cut them off.
    Configure(65536);
    StreamState.SampleRate = 1000;
    drainCountsPerMs = KVX_DEFAULT_BASE_CLOCK / 1000;
    constexpr std::uint32_t kFrames = 70000;
    StartStream(0, Player(1, Ramp(kFrames), false));
    ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
    // Below the level of 16384: one refill takes the rest of the input, and the thread ends by itself.
    KVX_AdvanceTime(0, std::uint64_t{65536 - 16384 + 1} * 40000);
    ASSERT_TRUE(Eventually([] { return CurrentStreamReport().Ended.has_value(); }));
    const TStreamReport live = CurrentStreamReport();
    EXPECT_EQ(live.Ended->How, TStreamEnd::EndOfInput);
    EXPECT_EQ(live.Ended->Result, kEndOfInputResult);
    EXPECT_EQ(live.Worker.OutCount, kFrames);
    KVX_ClearLog(0);

    drainNowUs = 0;
    const platform::DrainClock* before = platform::ReplaceDrainClock(&kBoardDrainClock);
    const TStreamReport stopped = StopStream();
    platform::ReplaceDrainClock(before);

    KVX_Counters counters{};
    KVX_GetCounters(0, &counters);
    EXPECT_EQ(counters.words_clocked_out, kFrames) << "every word written was clocked out";
    EXPECT_EQ(counters.fill, 0u);
    EXPECT_GT(drainNowUs, 1000000) << "longer than the stop request's drain";
    EXPECT_LE(std::chrono::microseconds(drainNowUs.load()), DrainLimit(stopped));
    EXPECT_EQ(DrainLimit(stopped), std::chrono::milliseconds(65536 + 1000));
    const auto accesses = Accesses(BoardLog(0));
    EXPECT_EQ(accesses.back(), (Access{KVX_OP_OUT32, RegRateDivisor, 0})) << "then the clock stops";
    EXPECT_EQ(CountOf(BoardLog(0), KVX_OP_OUTS32), 0u) << "nothing written after the end of input";
    ASSERT_TRUE(stopped.Playback);
    EXPECT_EQ(stopped.Playback->InputUnderruns, 0u);
    EXPECT_EQ(stopped.Playback->FramesRead, kFrames);
}

TEST_F(SamplePlayerTest, AnInputShorterThanTheFIFOIsPrimedAndEndsAtTheFirstLook) {
    StartStream(0, Player(3, std::vector<std::int16_t>(3 * 1000, 7), false));
    ASSERT_TRUE(Eventually([] { return CurrentStreamReport().Ended.has_value(); }));
    const TStreamReport report = StopStream();
    EXPECT_EQ(report.Ended->How, TStreamEnd::EndOfInput);
    EXPECT_EQ(report.Worker.OutCount, 3000);
    EXPECT_EQ(CountOf(BoardLog(0), KVX_OP_WAIT_IRQ), 0u) << "no interrupt wait that could hang";
}

TEST_F(SamplePlayerTest, StarvedInputCountsUnderrunsWithoutSpinningAndGoesOnWhenInputReturns) {
    // Mono, so words are frames: the prime takes 8192 and five interrupts' refills 6145 each, then the
    // input stops dead and the sixth finds nothing.
    TSamplePlayer* player = Player(1, Ramp(30000), true);
    constexpr std::size_t kFirst = 8192 + 5 * 6145;
    source_->gate = kFirst;
    StartStream(0, player);
    ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
    for (int refill = 1; refill <= 5; ++refill) {
        // The board plays far faster than real time here: the reader is given the time to catch up.
        ASSERT_TRUE(Eventually([] {
            const TStreamReport live = CurrentStreamReport();
            return live.Playback->WordsQueued - live.Worker.OutCount >= 6145;
        }));
        KVX_AdvanceTime(0, kCountsToFirstIrq);
        ASSERT_TRUE(Eventually([&] { return StreamState.OutCount == std::int64_t{8192} + refill * 6145; }))
            << refill << ": " << StreamState.OutCount;
        ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
    }
    KVX_AdvanceTime(0, kCountsToFirstIrq);
    ASSERT_TRUE(Eventually([] { return CurrentStreamReport().Playback->InputUnderruns == 1; }));
    // Starved: the FIFO stays almost empty, so the thread waits for the reader, not for an interrupt.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    KVX_ClearLog(0);
    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    EXPECT_EQ(BoardLog(0).size(), 0u) << "no register access while nothing came";
    EXPECT_LT(cpu, 0.25 * wall) << "the streaming thread waits; it does not spin";
    const TStreamReport starved = CurrentStreamReport();
    ASSERT_TRUE(starved.Playback);
    EXPECT_EQ(starved.Playback->InputUnderruns, 1u);
    EXPECT_EQ(starved.Playback->InputWordsMissing, 6145u);
    EXPECT_EQ(starved.Worker.OutCount, std::int64_t{kFirst});
    EXPECT_FALSE(starved.Ended);

    // Input returns: the thread refills the FIFO above its level and goes back to the interrupt.
    source_->gate = kFirst + 20000;
    ASSERT_TRUE(Eventually([] {
        KVX_Counters counters{};
        KVX_GetCounters(0, &counters);
        return counters.fill >= virtual_boards::kAlmostEmptyLevel && counters.waiters > 0;
    }));
    const std::int64_t resumed = StreamState.OutCount;
    KVX_AdvanceTime(0, kCountsToFirstIrq);
    ASSERT_TRUE(Eventually([&] { return StreamState.OutCount > resumed; })) << "the stream goes on";
    // A stop while starved ends it at once.
    source_->gate = 0;
    KVX_AdvanceTime(0, std::uint64_t{kFifoWords} * kDivisor);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto stopStart = std::chrono::steady_clock::now();
    const TStreamReport stopped = StopStream();
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, std::chrono::seconds(5));
    ASSERT_TRUE(stopped.Ended);
    EXPECT_EQ(stopped.Ended->How, TStreamEnd::StopRequest);
    EXPECT_GE(stopped.Playback->InputUnderruns, 2u);
}

}  // namespace
