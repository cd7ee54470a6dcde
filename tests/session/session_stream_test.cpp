// Streams of the session layer on two virtual boards in manual time: side by side, each with its own
// words and figures; started together; refused on a busy board.
#include "session/session_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "board/dac_registers.h"
#include "platform/memory_lock_holders.h"
#include "session/board_claims.h"
#include "stream/dac_thread.h"
#include "tests/support/board_log.h"
#include "tests/support/fake_drain_clock.h"
#include "tests/support/reference_synthesis.h"
#include "tests/support/virtual_boards.h"
#include "virtual_board/korvex_virtual.h"

namespace {

using namespace dac;
using virtual_boards::kDivisor;
using virtual_boards::kFifoWords;
using virtual_boards::kWordsToFirstIrq;

// Two streams on two virtual boards; TearDown stops both so no worker thread outlives a test.
class SessionStreamTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(virtual_boards::Configure({.boards = 2}), 0); }
    void TearDown() override {
        for (session::Stream* stream : {&first_, &second_}) stream->Stop();
    }

    // Until the stream's thread sleeps on the interrupt with outCount words written.
    static void AwaitWait(session::Stream& stream, std::int64_t outCount) {
        // Waits for the exact count, so a refill that already went beyond it also fails the wait.
        ASSERT_TRUE(Eventually([&] { return stream.Live().Worker.OutCount == outCount; }))
            << stream.Live().Worker.OutCount;
        // Then waits for the thread to block on the interrupt, so the board is quiet when the test
        // goes on.
        ASSERT_GT(KVX_AwaitWaiter(stream.Board(), 20000), 0);
    }

    static session::CosineSource Cosine(std::uint32_t amplitude, std::uint32_t samples) {
        // The word rate is the boards'; samples is the count of words per cosine period.
        return {amplitude, virtual_boards::kSampleRate, samples};
    }

    fake_drain_clock::Installed drainClock_;
    session::Stream first_, second_;
};

TEST_F(SessionStreamTest, TwoBoardsStreamAtOnceEachWithItsOwnWordsCountsAndMargin) {
    // The two sources differ in amplitude and period, so words going to the wrong board would show
    // in the FIFO comparison.
    first_.Start(0, Cosine(16384, 256));
    second_.Start(1, Cosine(1000, 2));
    AwaitWait(first_, kFifoWords);
    AwaitWait(second_, kFifoWords);
    // Priming fills each FIFO with its own source's first kFifoWords words.
    EXPECT_EQ(FifoWords(0, kFifoWords), ReferenceSynthesis().Words(kFifoWords, 256, 16384));
    EXPECT_EQ(FifoWords(1, kFifoWords), ReferenceSynthesis().Words(kFifoWords, 2, 1000));

    // Board 0 plays down to its interrupt and is refilled; board 1 stands still.
    KVX_AdvanceTime(0, std::uint64_t{kWordsToFirstIrq} * kDivisor);
    // Playing kWordsToFirstIrq words reaches the almost-empty interrupt, and the refill writes
    // that many words again.
    AwaitWait(first_, kFifoWords + kWordsToFirstIrq);
    EXPECT_EQ(first_.Live().Margin.Wakeups, 1u);
    EXPECT_EQ(second_.Live().Margin.Wakeups, 0u);
    // Board 1's time did not move, so its worker has still written only its priming.
    EXPECT_EQ(second_.Live().Worker.OutCount, kFifoWords);

    // Stopping one leaves the other streaming: its clock runs, and its next interrupt is served.
    const auto stopped = first_.Stop();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->stream.Board.Index, 0);
    EXPECT_EQ(stopped->stream.Worker.OutCount, kFifoWords + kWordsToFirstIrq);
    // The stop writes divisor 0, halting board 0's clock, while board 1 keeps kDivisor.
    EXPECT_EQ(PIO_In32(0, RegRateDivisor), 0u);
    EXPECT_TRUE(second_.Running());
    EXPECT_EQ(PIO_In32(1, RegRateDivisor), kDivisor);
    KVX_AdvanceTime(1, std::uint64_t{kWordsToFirstIrq} * kDivisor);
    AwaitWait(second_, kFifoWords + kWordsToFirstIrq);
    const auto other = second_.Stop();
    ASSERT_TRUE(other);
    EXPECT_EQ(other->stream.Board.Index, 1);
    EXPECT_EQ(other->stream.Margin.Wakeups, 1u);
    EXPECT_EQ(other->samplesPerWave, 2u);
    // Only streams started together get a clock start offset.
    EXPECT_EQ(other->clockStartOffsetUs, std::nullopt) << "started alone";
}

// The merged log of both boards, in the order of the calls.
std::vector<SequencedEntry> MergedLog() {
    // Sequence numbers run across both boards, so sorting by them restores the order of the calls
    // on the two.
    std::vector<SequencedEntry> log = SequencedBoardLog(0);
    const std::vector<SequencedEntry> other = SequencedBoardLog(1);
    log.insert(log.end(), other.begin(), other.end());
    std::sort(log.begin(), log.end(), [](const auto& a, const auto& b) { return a.sequence < b.sequence; });
    return log;
}

TEST_F(SessionStreamTest, StartedTogetherTheDivisorsAreWrittenWithNoOtherDriverCallBetween) {
    // The same start as alone, on each board: only who writes the divisor differs.
    first_.Start(0, Cosine(16384, 256));
    // A run alone on board 0: its access list without aborts is what each board must see when
    // started together.
    AwaitWait(first_, kFifoWords);
    first_.Stop();
    const std::vector<Access> alone = AccessesWithoutAborts(BoardLog(0));
    // Reconfiguring resets the boards, so the logs compared at the end hold only the joint start.
    ASSERT_EQ(virtual_boards::Configure({.boards = 2}), 0);

    session::Stream* streams[] = {&first_, &second_};
    const std::int64_t boards[] = {0, 1};
    const session::WordSource sources[] = {Cosine(16384, 256), Cosine(16384, 256)};
    session::StartTogether(streams, boards, sources);
    AwaitWait(first_, kFifoWords);
    AwaitWait(second_, kFifoWords);

    const std::vector<SequencedEntry> log = MergedLog();
    std::vector<std::size_t> divisorWrites;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const KVX_LogEntry& entry = log[i].entry;
        // Nonzero divisor writes start a clock; writes of 0 stop one and are left out.
        if (entry.op == KVX_OP_OUT32 && entry.offset == RegRateDivisor && entry.value != 0)
            divisorWrites.push_back(i);
    }
    ASSERT_EQ(divisorWrites.size(), 2u);
    // Adjacent in the merged log and consecutive in sequence: no access to either board came
    // between the two clock starts.
    EXPECT_EQ(divisorWrites[1], divisorWrites[0] + 1) << "another driver call came between the divisors";
    EXPECT_EQ(log[divisorWrites[1]].sequence, log[divisorWrites[0]].sequence + 1);
    // Both primed and armed before either clock started.
    for (const std::int64_t board : {0, 1}) {
        std::uint64_t armed = 0;
        for (const auto& [sequence, entry] : SequencedBoardLog(board)) {
            // The last arming write on the board is the one kept.
            if (entry.op == KVX_OP_OUT32 && entry.offset == RegIrqControl && entry.value == IrqDacAlmostEmpty)
                armed = sequence;
        }
        EXPECT_NE(armed, 0u) << "board " << board;
        // Both boards must be primed and armed before the first clock starts, so the divisor
        // writes are the final steps of the joint start.
        EXPECT_LT(armed, log[divisorWrites[0]].sequence) << "board " << board << " armed after the clocks";
    }

    const auto stopped = session::StopTogether(streams);
    ASSERT_EQ(stopped.size(), 2u);
    // Offsets are measured from the first stream's clock start, so its own is 0 and the second's
    // is not negative.
    EXPECT_EQ(stopped[0].clockStartOffsetUs, 0.0);
    ASSERT_TRUE(stopped[1].clockStartOffsetUs);
    EXPECT_GE(*stopped[1].clockStartOffsetUs, 0.0);
    // Each board's own sequence is the single stream's, entry for entry.
    EXPECT_EQ(AccessesWithoutAborts(BoardLog(0)), alone);
    EXPECT_EQ(AccessesWithoutAborts(BoardLog(1)), alone);
}

TEST_F(SessionStreamTest, ASecondStreamOnABusyBoardIsRefusedAndChangesNothing) {
    first_.Start(0, Cosine(16384, 256));
    AwaitWait(first_, kFifoWords);
    // Cleared logs make any access by a refused call show.
    KVX_ClearLog(0);
    KVX_ClearLog(1);
    const struct {
        const char* name;
        // Each case must throw before touching any board, with exactly this message.
        std::function<void()> start;
        session::Error::Kind kind;
        std::string text;
    } cases[] = {
        {"second stream", [&] { second_.Start(0, Cosine(1000, 2)); }, session::Error::Kind::BoardBusy,
         "board 0 is streaming already in this process"},
        {"the same stream again", [&] { first_.Start(1, Cosine(1000, 2)); },
         session::Error::Kind::AlreadyRunning, "this stream is already running on board 0: stop it first"},
        {"together with a free board",
         [&] {
             session::Stream* both[] = {&second_, &first_};
             const std::int64_t boards[] = {1, 0};
             const session::WordSource sources[] = {Cosine(1000, 2), Cosine(1000, 2)};
             // first_ is running, so the whole joint start is refused and second_ must not start
             // on the free board 1 either.
             session::StartTogether(both, boards, sources);
         },
         session::Error::Kind::AlreadyRunning, "this stream is already running on board 0: stop it first"},
        {"a write", [] { session::WriteWords(0, 1000, 2, 252); }, session::Error::Kind::BoardBusy,
         "board 0 is streaming already in this process: a write would interleave with its refills"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.start();
            ADD_FAILURE() << "not refused";
        } catch (const session::Error& error) {
            EXPECT_EQ(error.kind, c.kind);
            EXPECT_EQ(error.what(), c.text);
        }
        // The refused call touched neither the busy board nor the free one.
        EXPECT_TRUE(BoardLog(0).empty()) << "the busy board was touched";
        EXPECT_TRUE(BoardLog(1).empty()) << "nothing started";
        EXPECT_FALSE(second_.Running());
        EXPECT_TRUE(first_.Running());
        // The board claims are unchanged: board 0 still has its stream, board 1 none.
        EXPECT_NE(session::StreamOn(0), nullptr);
        EXPECT_EQ(session::StreamOn(1), nullptr);
    }
    // No time was advanced, so the running stream has written nothing past its priming.
    EXPECT_EQ(first_.Live().Worker.OutCount, kFifoWords) << "the running stream went on as it was";
}

// The memory lock is the process's: one stream's stop keeps it while another runs.
TEST_F(SessionStreamTest, TheMemoryLockIsHeldWhileAnyStreamRuns) {
    first_.Start(0, Cosine(16384, 256));
    second_.Start(1, Cosine(16384, 256));
    AwaitWait(first_, kFifoWords);
    AwaitWait(second_, kFifoWords);
    // Locking may be refused; then no holder is counted at any point and every expectation below
    // is 0.
    const bool locked = first_.Live().Worker.MemoryLock.kind == platform::MemoryLockGrant::Locked;
    EXPECT_EQ(platform::ProcessMemoryLockHolders(), locked ? 2 : 0);
    first_.Stop();
    // The process's lock stays while the second stream still holds it.
    EXPECT_EQ(platform::ProcessMemoryLockHolders(), locked ? 1 : 0);
    second_.Stop();
    // The last stop releases the lock.
    EXPECT_EQ(platform::ProcessMemoryLockHolders(), 0);
}

}  // namespace
