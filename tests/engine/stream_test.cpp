// Go, the streaming thread and Stop on the virtual board in manual time.
#include <algorithm>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "board/dac_registers.h"
#include "stream/dac_thread.h"
#include "stream/fifo_refill.h"
#include "stream/notifications.h"
#include "tests/engine/stream_fixture.h"
#include "tests/support/allocation_limit.h"
#include "tests/support/board_log.h"
#include "tests/support/reference_synthesis.h"

namespace {

using namespace dac;
using virtual_boards::kCountsToFirstIrq;
using virtual_boards::kDivisor;
using virtual_boards::kFifoWords;
using virtual_boards::kWordsToFirstIrq;

class StreamTest : public StreamFixture {
  protected:
    // Starts a stream on board and waits until its thread sleeps on the interrupt.
    void Go(std::int32_t board = 0) {
        StartStream(board);
        ASSERT_TRUE(KVX_AwaitWaiter(board, 20000) > 0) << "the thread never waited for the interrupt";
    }

    // Starts a stream, then lets the FIFO play words out while every refill fails, so it stays almost
    // empty and the thread refills in one long burst.
    void GoWithFailingRefills(std::uint64_t wordsPlayed = kWordsToFirstIrq) {
        Go();
        KVX_SetWriteError(0, 5);
        KVX_AdvanceTime(0, wordsPlayed * kDivisor);
        ASSERT_TRUE(Eventually([] { return Count(WM_DACWRITEERROR) >= 2; }));
    }

    // Stops and returns the thread's result.
    static std::int32_t Stop() {
        const TStreamReport report = StopStream();
        EXPECT_TRUE(report.Ended.has_value());
        return report.Ended ? report.Ended->Result : -1;
    }

    static std::vector<Access> StartAndThreadAccesses(std::uint32_t capacity) {
        const std::uint32_t blocks = capacity / 1024;
        std::vector<Access> expected{{KVX_OP_IN32, RegBaseClock, 40000000},
                                     {KVX_OP_OUT32, RegRateDivisor, 0},
                                     {KVX_OP_OUT32, RegControl, ControlClearFifo},
                                     {KVX_OP_OUT32, RegFifo, 0}};
        for (std::uint32_t block = 1; block <= blocks; ++block) {
            expected.push_back({KVX_OP_OUTS32, RegFifo, 1024});
            expected.push_back({KVX_OP_IN32, RegFifo, block == blocks ? capacity : block * 1024 + 1});
        }
        const std::vector<Access> thread{{KVX_OP_OUT32, RegControl, ControlClearFifo},
                                         {KVX_OP_IN32, RegIrqControl, 0},
                                         {KVX_OP_OUT32, RegIrqControl, 0},
                                         {KVX_OP_IN32, RegFifo, 0},
                                         {KVX_OP_OUTS32, RegFifo, capacity},
                                         {KVX_OP_POLL_IRQ},
                                         {KVX_OP_IN32, RegIrqControl, 0},
                                         {KVX_OP_OUT32, RegIrqControl, IrqDacAlmostEmpty},
                                         {KVX_OP_OUT32, RegRateDivisor, 4000},
                                         {KVX_OP_IN32, RegStatus, StatusDacBusy | StatusLdac}};
        expected.insert(expected.end(), thread.begin(), thread.end());
        return expected;
    }
};

TEST_F(StreamTest, GoProbesTheCapacityPrimesAndStartsTheClock) {
    for (const std::uint32_t capacity : {1024u, 3072u}) {
        SCOPED_TRACE(testing::Message() << "capacity " << capacity);
        Configure(capacity);
        recording_window::Clear();
        Go(1);
        EXPECT_EQ(StreamState.BoardIndex, 1);
        EXPECT_EQ(StreamState.FIFOSize, static_cast<std::int32_t>(capacity));
        // A loop that starts with the FIFO not almost empty goes straight to the wait.
        EXPECT_EQ(Accesses(BoardLog(1)), StartAndThreadAccesses(capacity));
        EXPECT_EQ(StreamState.OutCount, static_cast<std::int32_t>(capacity));
        EXPECT_EQ(Count(WM_DACOUTCOUNT), 1u);
        EXPECT_EQ(KVX_ReadLog(0, nullptr, 0), 0u) << "board 0 untouched";
        EXPECT_EQ(Stop(), ERROR_OPERATION_ABORTED);
    }
}

TEST_F(StreamTest, InterruptRefillsTheFIFOAndCountsTheWords) {
    Go();
    // 6145 words played at divisor 4000 leave 2047, below the level of 2048: the interrupt.
    KVX_ClearLog(0);
    KVX_AdvanceTime(0, kCountsToFirstIrq);
    ASSERT_TRUE(Eventually([] { return StreamState.OutCount == kFifoWords + kWordsToFirstIrq; }));
    ASSERT_TRUE(KVX_AwaitWaiter(0, 20000) > 0);
    ASSERT_TRUE(Eventually([] { return Count(WM_DACOUTCOUNT) == 2; }));
    const std::vector<Access> burst{
        {KVX_OP_WAIT_IRQ},
        {KVX_OP_IN32, RegStatus, StatusDacBusy | StatusLdac | StatusFifoAlmostEmpty},
        {KVX_OP_IN32, RegFifo, 2047},
        {KVX_OP_OUTS32, RegFifo, kWordsToFirstIrq},
        {KVX_OP_IN32, RegStatus, StatusDacBusy | StatusLdac}};
    auto accesses = Accesses(BoardLog(0));
    accesses.resize(std::min(accesses.size(), burst.size()));
    EXPECT_EQ(accesses, burst);
    KVX_Counters counters{};
    KVX_GetCounters(0, &counters);
    EXPECT_EQ(counters.fill, 8192u);
    EXPECT_EQ(counters.underruns, 0u);
    EXPECT_EQ(Stop(), ERROR_OPERATION_ABORTED);
}

TEST_F(StreamTest, WakeUpsToAnEmptyFIFOAreCountedFromTheReadsTheThreadMakesAnyway) {
    Go();
    KVX_ClearLog(0);
    std::vector<Access> expected;
    std::int32_t outCount = 8192;
    // Each episode plays `played` words from a full FIFO (8192 at divisor 4000); beyond 8192 the FIFO runs
    // dry and the ticks underrun.
    const auto episode = [&](std::uint64_t played, std::uint32_t dryWakeups) {
        KVX_AdvanceTime(0, played * kDivisor);
        const std::uint32_t left = played >= 8192 ? 0 : static_cast<std::uint32_t>(8192 - played);
        outCount += static_cast<std::int32_t>(8192 - left);
        ASSERT_TRUE(Eventually([&] { return StreamState.OutCount == outCount; }));
        ASSERT_TRUE(KVX_AwaitWaiter(0, 20000) > 0);
        const std::uint32_t found = left == 0 ? StatusDacBusy | StatusFifoEmpty | StatusFifoAlmostEmpty
                                              : StatusDacBusy | StatusLdac | StatusFifoAlmostEmpty;
        const std::vector<Access> burst{{KVX_OP_WAIT_IRQ},
                                        {KVX_OP_IN32, RegStatus, found},
                                        {KVX_OP_IN32, RegFifo, left},
                                        {KVX_OP_OUTS32, RegFifo, 8192 - left},
                                        {KVX_OP_IN32, RegStatus, StatusDacBusy | StatusLdac}};
        expected.insert(expected.end(), burst.begin(), burst.end());
        EXPECT_EQ(StreamState.DryWakeups, dryWakeups);
        // Not one access more than the refill makes without the count.
        EXPECT_EQ(Accesses(BoardLog(0)), expected);
    };
    episode(8192 + 10, 1);
    episode(kWordsToFirstIrq, 1);
    episode(8192 + 500, 2);
    KVX_Counters counters{};
    KVX_GetCounters(0, &counters);
    EXPECT_EQ(counters.underruns, 510u) << "the board counts ticks; the thread counts episodes";
    EXPECT_EQ(Stop(), ERROR_OPERATION_ABORTED);
    // The next stream counts from zero.
    Go();
    EXPECT_EQ(StreamState.DryWakeups, 0u);
    EXPECT_EQ(Stop(), ERROR_OPERATION_ABORTED);
}

// The cosine's refill after each interrupt is the defining formula continuing from the words before it,
// bit for bit, whatever moved while the thread waited: the amplitude, the period, or a "Write N" refill.
TEST_F(StreamTest, RefillsAfterTheInterruptAreTheFormulaWhateverMovedDuringTheWait) {
    KVX_SetCapture(0, 1 << 20);
    Go();
    KVX_ClearLog(0);
    ReferenceSynthesis reference;
    std::uint32_t amplitude = 16384, waveSamples = 256;
    std::vector<std::uint32_t> expected = reference.Words(kFifoWords, waveSamples, amplitude);  // the prime
    std::size_t logged = 0;
    // Each write since the last look, in order, is the formula's next words at the settings in effect.
    const auto expectWrites = [&] {
        const auto log = BoardLog(0);
        for (; logged < log.size(); ++logged) {
            if (log[logged].op != KVX_OP_OUTS32) continue;
            const auto words = reference.Words(static_cast<int>(log[logged].value), waveSamples, amplitude);
            expected.insert(expected.end(), words.begin(), words.end());
        }
    };
    struct Episode {
        const char* moved;
        std::uint64_t late;  // words played past the crossing before the thread wakes
        std::uint32_t amplitude, waveSamples;
        bool writeN;
    };
    for (const Episode e :
         {Episode{"nothing", 0, 16384, 256, false}, Episode{"nothing", 3, 16384, 256, false},
          Episode{"the amplitude", 0, 9000, 256, false}, Episode{"the period", 50, 9000, 100, false},
          Episode{"a Write N", 0, 9000, 100, true}, Episode{"nothing", 2000, 9000, 100, false},
          Episode{"nothing", 1, 9000, 100, false}}) {
        SCOPED_TRACE(e.moved);
        amplitude = e.amplitude;
        waveSamples = e.waveSamples;
        StreamState.Amplitude = amplitude;
        StreamState.WaveSamples = waveSamples;
        const std::uint64_t played = kWordsToFirstIrq + e.late;
        if (e.writeN) {
            // Room for its words first, above the level, so that no interrupt comes yet; then its words
            // are played too.
            KVX_AdvanceTime(0, 100 * kDivisor);
            RefillFIFO(8);
            KVX_AdvanceTime(0, (played - 100 + 8) * kDivisor);
        } else {
            KVX_AdvanceTime(0, played * kDivisor);
        }
        ASSERT_TRUE(Eventually([] {
            KVX_Counters counters{};
            KVX_GetCounters(0, &counters);
            return counters.fill == kFifoWords;
        }));
        ASSERT_TRUE(KVX_AwaitWaiter(0, 20000) > 0);
        expectWrites();
    }
    EXPECT_EQ(Stop(), ERROR_OPERATION_ABORTED);
    std::vector<std::uint32_t> output(expected.size() + 16);
    output.resize(KVX_ReadCapture(0, output.data(), static_cast<std::uint32_t>(output.size())));
    std::vector<std::uint32_t> held(kFifoWords);
    held.resize(KVX_PeekFifo(0, held.data(), kFifoWords));
    output.insert(output.end(), held.begin(), held.end());
    KVX_Counters counters{};
    KVX_GetCounters(0, &counters);
    EXPECT_EQ(counters.underruns, 0u);
    EXPECT_EQ(output, expected);
}

TEST_F(StreamTest, TheStreamLocksTheMemoryWhereAllowedAndUnlocksItAtStop) {
    Go();
    const platform::MemoryLockGrant grant = CurrentStreamReport().Worker.MemoryLock;
    EXPECT_NE(grant.kind, platform::MemoryLockGrant::None) << "asked before the clock starts";
    const TStreamReport report = StopStream();
    EXPECT_EQ(report.Worker.MemoryLock.kind, grant.kind);
#if defined(__linux__)
    // The kernel's own count of this process's locked memory.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line) && line.rfind("VmLck:", 0) != 0) {
    }
    EXPECT_EQ(line.substr(0, 6), "VmLck:");
    EXPECT_EQ(std::stol(line.substr(6)), 0) << "nothing stays locked after the stream";
#endif
}

TEST_F(StreamTest, RateChangeWhileStreamingReachesTheBoardAtOnce) {
    Go();
    // As the sample-rate slider does on the UI thread while the thread refills.
    KVX_AdvanceTime(0, kCountsToFirstIrq);
    StreamState.SampleRate = 20000;
    StreamState.SetRate();
    EXPECT_EQ(PIO_In32(0, RegRateDivisor), 2000u);
    ASSERT_TRUE(Eventually([] { return StreamState.OutCount == kFifoWords + kWordsToFirstIrq; }));
    EXPECT_EQ(Stop(), ERROR_OPERATION_ABORTED);
}

TEST_F(StreamTest, BurstRepeatsWhileTheFIFOStaysAlmostEmpty) {
    // Failed writes leave the FIFO almost empty, so the burst goes on; each failure is reported and its
    // words still counted.
    const std::uint64_t failedBefore = StreamState.FailedWrites.load();
    GoWithFailingRefills();
    KVX_SetWriteError(0, 0);
    ASSERT_TRUE(Eventually([] { return Count(WM_DACOUTCOUNT) == 2; }))
        << "the burst ends once a refill succeeds";
    // Counted where they failed: under load the burst may fail more often than the post queue holds.
    const auto failures = static_cast<std::int64_t>(StreamState.FailedWrites.load() - failedBefore);
    EXPECT_GE(failures, static_cast<std::int64_t>(Count(WM_DACWRITEERROR)));
    // Priming counted 8192 words, each refill of the burst the 6145 words of room, the last one written.
    EXPECT_EQ(StreamState.OutCount, kFifoWords + kWordsToFirstIrq * (failures + 1));
    KVX_Counters counters{};
    KVX_GetCounters(0, &counters);
    EXPECT_EQ(counters.fill, 8192u);
    for (const auto& message : recording_window::Posted()) {
        if (message.Msg == WM_DACWRITEERROR) {
            EXPECT_EQ(message.WParam, kWordsToFirstIrq);
        }
        if (message.Msg == WM_DACWRITEERROR) {
            EXPECT_EQ(message.LParam, 5);
        }
    }
    EXPECT_EQ(Stop(), ERROR_OPERATION_ABORTED);
}

TEST_F(StreamTest, StopDuringABurstEndsAfterTheRefillInProgress) {
    GoWithFailingRefills();
    TDACThread* thread = StreamState.DACThread;
    {
        // With the refill lock held the thread is at most one refill into its next step.
        std::lock_guard hold(StreamState.RefillLock);
        KVX_ClearLog(0);
        thread->Terminate();
    }
    thread->WaitFor();
    EXPECT_EQ(thread->ReturnValue(), ERROR_OPERATION_ABORTED);
    const auto log = BoardLog(0);
    EXPECT_EQ(CountOf(log, KVX_OP_WAIT_IRQ), 0u) << "no further wait";
    EXPECT_LE(CountOf(log, KVX_OP_OUTS32), 1u) << "only the refill in progress";
    EXPECT_EQ(Count(WM_DACOUTCOUNT), 2u) << "the burst's count is posted";
    const auto accesses = Accesses(log);
    // It ends with the interrupt disabled and consumed; the clock runs on.
    const std::vector<Access> end{
        {KVX_OP_IN32, RegIrqControl, IrqDacAlmostEmpty}, {KVX_OP_OUT32, RegIrqControl, 0}, {KVX_OP_POLL_IRQ}};
    ASSERT_GE(accesses.size(), end.size());
    EXPECT_EQ(std::vector<Access>(accesses.end() - 3, accesses.end()), end);
    EXPECT_NE(PIO_In32(0, RegStatus) & StatusDacBusy, 0u);
}

TEST_F(StreamTest, FailedWaitEndsTheThreadWithItsErrorAndLeavesTheClockRunning) {
    KVX_SetWaitError(0, 31);
    StartStream(0);
    TDACThread* thread = StreamState.DACThread;
    thread->WaitFor();
    EXPECT_EQ(thread->ReturnValue(), 31);
    const auto accesses = Accesses(BoardLog(0));
    const std::vector<Access> end{{KVX_OP_WAIT_IRQ},
                                  {KVX_OP_IN32, RegIrqControl, IrqDacAlmostEmpty},
                                  {KVX_OP_OUT32, RegIrqControl, 0},
                                  {KVX_OP_POLL_IRQ}};
    ASSERT_GE(accesses.size(), end.size());
    EXPECT_EQ(std::vector<Access>(accesses.end() - 4, accesses.end()), end);
    EXPECT_EQ(PIO_In32(0, RegRateDivisor), 4000u);
    EXPECT_EQ(Count(WM_DACWRITEERROR), 0u) << "a failed wait is silent";
    // Stop still runs its whole sequence on the finished thread.
    StopStream();
    EXPECT_EQ(StreamState.DACThread, nullptr);
    EXPECT_EQ(PIO_In32(0, RegRateDivisor), 0u);
}

TEST_F(StreamTest, AnExceptionOnTheWorkerIsReportedByItsTextNotAsACode) {
    Go();
    // A refill too large to allocate: this program's operator new refuses it
    // (tests/support/allocation_limit.cpp).
    StreamState.FIFOSize = INT32_MAX;
    KVX_ClearLog(0);
    KVX_AdvanceTime(0, kCountsToFirstIrq);
    ASSERT_TRUE(Eventually([] { return CurrentStreamReport().Ended.has_value(); }));
    const TStreamReport live = CurrentStreamReport();
    EXPECT_TRUE(live.Running);
    ASSERT_TRUE(live.Ended);
    EXPECT_EQ(live.Ended->How, TStreamEnd::Exception);
    EXPECT_EQ(live.Ended->Exception, TooLargeRefillText());
    EXPECT_TRUE(live.Ended->ByItself);
    EXPECT_EQ(CountOf(BoardLog(0), KVX_OP_OUTS32), 0u) << "nothing written";
    EXPECT_EQ(Count(WM_DACWRITEERROR), 0u) << "no driver code to report";
    const TStreamReport stopped = StopStream();
    EXPECT_FALSE(stopped.Running);
    ASSERT_TRUE(stopped.Ended);
    EXPECT_EQ(stopped.Ended->How, TStreamEnd::Exception);
    EXPECT_EQ(stopped.Ended->Exception, TooLargeRefillText());
    EXPECT_EQ(Accesses(BoardLog(0)).back(), (Access{KVX_OP_OUT32, RegRateDivisor, 0})) << "clock stopped";
}

TEST_F(StreamTest, StopBeforeTheLoopStillPrimesAndStartsTheClock) {
    {
        // The thread cannot pass its phase reset while the refill lock is held.
        std::lock_guard hold(StreamState.RefillLock);
        StartStream(0);
        StreamState.DACThread->Terminate();
    }
    TDACThread* thread = StreamState.DACThread;
    thread->WaitFor();
    EXPECT_EQ(thread->ReturnValue(), ERROR_OPERATION_ABORTED);
    const auto log = BoardLog(0);
    EXPECT_EQ(CountOf(log, KVX_OP_WAIT_IRQ), 0u);
    EXPECT_EQ(StreamState.OutCount, 8192);
    const auto accesses = Accesses(log);
    const std::vector<Access> started{{KVX_OP_POLL_IRQ},
                                      {KVX_OP_IN32, RegIrqControl, 0},
                                      {KVX_OP_OUT32, RegIrqControl, IrqDacAlmostEmpty},
                                      {KVX_OP_OUT32, RegRateDivisor, 4000}};
    EXPECT_NE(std::search(accesses.begin(), accesses.end(), started.begin(), started.end()), accesses.end())
        << "primed, interrupt enabled, clock started";
}

TEST_F(StreamTest, StopRepeatsAnAbortThatCameBeforeTheWait) {
    Go();
    // The thread is held between its flag test and its wait while Stop's first aborts find no waiter.
    KVX_SetWaitGate(0, 1);
    KVX_AdvanceTime(0, kCountsToFirstIrq);
    ASSERT_TRUE(KVX_AwaitHeld(0, 20000) > 0);
    KVX_ClearLog(0);
    auto stopped = std::async(std::launch::async, [] { StopStream(); });
    ASSERT_TRUE(Eventually([] { return CountOf(BoardLog(0), KVX_OP_ABORT_IRQ) >= 2; }));
    for (const auto& entry : BoardLog(0)) {
        if (entry.op == KVX_OP_ABORT_IRQ) {
            EXPECT_EQ(entry.result, 0) << "lost: no waiter";
        }
    }
    KVX_SetWaitGate(0, 0);
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "Stop hangs";
    const auto log = BoardLog(0);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(CountOf(log, KVX_OP_WAIT_IRQ), 1u);
    EXPECT_EQ(Accesses(log).back(), (Access{KVX_OP_OUT32, RegRateDivisor, 0}));
}

TEST_F(StreamTest, StopOutlastsLostAborts) {
    Go();
    KVX_LoseAborts(0, 3);
    StopStream();
    EXPECT_GE(CountOf(BoardLog(0), KVX_OP_ABORT_IRQ), 4u);
    EXPECT_EQ(StreamState.DACThread, nullptr);
}

TEST_F(StreamTest, FillAboveTheFIFOSizeWritesAndCountsNothing) {
    // FIFOSize of one block with 2048 words in the FIFO and a level above them: the burst finds no room.
    Configure(3072, 3072);
    const std::vector<std::uint32_t> words(2048, 0);
    PIO_OUTS32(0, RegFifo, 2048, words.data());
    StreamState.FIFOSize = 1024;
    StreamState.BaseClock = 40000000;
    KVX_ClearLog(0);
    auto thread = platform::TThread::Start<TDACThread>();
    ASSERT_TRUE(Eventually([] { return CountOf(BoardLog(0), KVX_OP_IN32) > 20; }));
    thread->Terminate();
    thread->WaitFor();
    EXPECT_EQ(StreamState.OutCount, 0);
    EXPECT_EQ(CountOf(BoardLog(0), KVX_OP_OUTS32), 0u);
}

TEST_F(StreamTest, ProbeOfABoardWhoseCountStaysOddEndsAtItsBound) {
    KVX_SetFillStaysOdd(0, 1);
    Go();
    EXPECT_EQ(StreamState.FIFOSize, kProbeBlockWords * kProbeBlockLimit);
    std::size_t probeBlocks = 0;
    for (const auto& entry : BoardLog(0)) probeBlocks += entry.op == KVX_OP_OUTS32 && entry.value == 1024;
    EXPECT_EQ(probeBlocks, std::size_t{kProbeBlockLimit});
    EXPECT_EQ(Stop(), ERROR_OPERATION_ABORTED);
}

TEST_F(StreamTest, StopWithTheFIFOEmptyReadsTheStatusOnce) {
    GoWithFailingRefills(8192);
    StopStream();
    const auto accesses = AccessesWithoutAborts(BoardLog(0));
    const std::vector<Access> end{
        {KVX_OP_POLL_IRQ},
        {KVX_OP_IN32, RegStatus, StatusDacBusy | StatusFifoEmpty | StatusFifoAlmostEmpty},
        {KVX_OP_OUT32, RegRateDivisor, 0}};
    EXPECT_EQ(std::vector<Access>(accesses.end() - 3, accesses.end()), end);
    EXPECT_EQ(fake_drain_clock::Sleeps(), 0);
}

TEST_F(StreamTest, StopWithAFIFOThatNeverEmptiesGivesUpAfterTheDrainTimeout) {
    KVX_SetNeverEmpty(0, 1);
    Go();
    const auto before = std::chrono::steady_clock::now();
    StopStream();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1)) << "fake time, not real";
    // The limit is passed once the counter is beyond the deadline: one second and one more sleep.
    EXPECT_EQ(fake_drain_clock::ElapsedMicroseconds(), 1001000);
    const auto accesses = Accesses(BoardLog(0));
    EXPECT_EQ(accesses.back(), (Access{KVX_OP_OUT32, RegRateDivisor, 0}));
    EXPECT_EQ(PIO_In32(0, RegStatus) & StatusDacBusy, 0u) << "the clock is stopped";
}

}  // namespace

namespace {

// The end step runs on every way out: an exception mid-loop leaves the DAC interrupt off and consumed.
TEST_F(StreamTest, AWorkerThatThrowsMidLoopLeavesTheInterruptDisabled) {
    Go();
    StreamState.FIFOSize = INT32_MAX;  // the next refill is too large to allocate
    KVX_ClearLog(0);
    KVX_AdvanceTime(0, kCountsToFirstIrq);
    ASSERT_TRUE(Eventually([] { return CurrentStreamReport().Ended.has_value(); }));
    ASSERT_EQ(CurrentStreamReport().Ended->How, TStreamEnd::Exception);
    const auto accesses = Accesses(BoardLog(0));
    ASSERT_GE(accesses.size(), 3u);
    const std::vector<Access> end{
        {KVX_OP_IN32, RegIrqControl, IrqDacAlmostEmpty}, {KVX_OP_OUT32, RegIrqControl, 0}, {KVX_OP_POLL_IRQ}};
    EXPECT_EQ(std::vector<Access>(accesses.end() - 3, accesses.end()), end);
    EXPECT_EQ(PIO_In32(0, RegIrqControl) & IrqDacAlmostEmpty, 0u);
    StopStream();
}

}  // namespace
