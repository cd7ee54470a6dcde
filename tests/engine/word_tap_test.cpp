// The tap on the refills' words: order and completeness while the reader keeps up, the newest words and
// the exact loss when it does not, a writer racing the reader, and the refills and a stream feeding it.
#include "stream/word_tap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "stream/dac_thread.h"
#include "stream/fifo_refill.h"
#include "tests/engine/stream_fixture.h"
#include "tests/support/board_log.h"
#include "tests/support/virtual_board_reads.h"

namespace {

constexpr std::size_t kCapacity = TWordTap::kCapacity;

// Words numbered as the tap numbers them, so any word out of place shows.
std::vector<std::uint32_t> Numbered(std::uint64_t first, std::size_t n) {
    std::vector<std::uint32_t> words(n);
    std::iota(words.begin(), words.end(), static_cast<std::uint32_t>(first));
    return words;
}

void ExpectNumbered(const std::vector<std::uint32_t>& out, const TWordTap::TRead& read) {
    for (std::size_t i = 0; i < read.count; ++i)
        ASSERT_EQ(out[i], static_cast<std::uint32_t>(read.first + i)) << "word " << i << " of the read";
}

struct TapTest : ::testing::Test {
    TapTest() {
        tap.Allocate();
        tap.Enable();
    }
    void Write(std::size_t n) {
        const auto words = Numbered(tap.End(), n);
        tap.Write(words.data(), n);
    }
    TWordTap tap;
};

TEST_F(TapTest, AReaderThatKeepsUpGetsEveryWordInOrder) {
    // Writes of every size up to the whole ring, crossing its end many times.
    std::vector<std::uint32_t> out(kCapacity);
    std::uint64_t next = 0;
    for (const std::size_t n :
         std::initializer_list<std::size_t>{1, 3, 8192, kCapacity - 5, 6145, kCapacity, 4, 100000}) {
        Write(n);
        const TWordTap::TRead read = tap.Read(next, out);
        EXPECT_EQ(read.first, next);
        EXPECT_EQ(read.count, n);
        EXPECT_EQ(read.lost, 0u);
        ExpectNumbered(out, read);
        next = read.End();
    }
    EXPECT_EQ(next, tap.End());
    EXPECT_EQ(tap.Read(next, out).count, 0u) << "nothing new, nothing read";
}

TEST_F(TapTest, AReaderThatFallsBehindGetsTheNewestWordsAndTheExactLoss) {
    struct Case {
        const char* what;
        std::size_t written, from, room;
        std::size_t count;
        std::uint64_t lost;
    };
    const Case cases[] = {
        {"lapped by one word", kCapacity + 1, 0, kCapacity, kCapacity, 1},
        {"lapped thrice over", 3 * kCapacity + 7, 5, kCapacity, kCapacity, 2 * kCapacity + 2},
        {"one write larger than the ring", 0, 0, kCapacity, kCapacity, kCapacity + 11},
        {"more than the reader has room for", 1000, 0, 10, 10, 990},
        {"from beyond the end", 50, 80, kCapacity, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TWordTap fresh;
        fresh.Allocate();
        fresh.Enable();
        if (c.written > 0) {
            // In writes of 1000 words, as refills come.
            for (std::size_t done = 0; done < c.written; done += 1000) {
                const auto words = Numbered(done, std::min<std::size_t>(1000, c.written - done));
                fresh.Write(words.data(), words.size());
            }
        } else {
            const auto words = Numbered(0, 2 * kCapacity + 11);
            fresh.Write(words.data(), words.size());
        }
        std::vector<std::uint32_t> out(c.room);
        const TWordTap::TRead read = fresh.Read(c.from, out);
        EXPECT_EQ(read.count, c.count);
        EXPECT_EQ(read.lost, c.lost);
        EXPECT_EQ(read.End(), fresh.End()) << "the newest words come";
        ExpectNumbered(out, read);
    }
}

TEST_F(TapTest, WritesNothingWhileDisabledOrNeverAllocated) {
    tap.Disable();
    Write(100);
    EXPECT_EQ(tap.End(), 0u);
    TWordTap unallocated;
    unallocated.Enable();
    EXPECT_FALSE(unallocated.Enabled());
    const auto words = Numbered(0, 4);
    unallocated.Write(words.data(), words.size());
    EXPECT_EQ(unallocated.End(), 0u);
}

// A writer that laps the reader again and again while it copies: every word the reader keeps is the one
// written under its number, and what it kept and lost add up to all that was written.
TEST_F(TapTest, WordsOverwrittenWhileTheyAreReadCountAsLost) {
    constexpr std::uint64_t kWords = std::uint64_t{1} << 24;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::vector<std::uint32_t> words(20000);
        for (std::uint64_t first = 0; first < kWords; first += words.size()) {
            std::iota(words.begin(), words.end(), static_cast<std::uint32_t>(first));
            tap.Write(words.data(), words.size());
        }
        done = true;
    });
    std::vector<std::uint32_t> out(kCapacity);
    std::uint64_t next = 0, kept = 0, lost = 0;
    bool last = false;
    while (!last) {
        last = done.load();
        const TWordTap::TRead read = tap.Read(next, out);
        ExpectNumbered(out, read);
        ASSERT_EQ(read.first, next + read.lost);
        kept += read.count;
        lost += read.lost;
        next = read.End();
    }
    writer.join();
    EXPECT_EQ(kept + lost, tap.End());
    EXPECT_EQ(tap.End(), kWords / 20000 * 20000 + (kWords % 20000 ? 20000 : 0));
}

class TapFeedTest : public StreamFixture {
  protected:
    void SetUp() override {
        StreamFixture::SetUp();
        WordTap.Allocate();
        WordTap.Enable();
        start_ = WordTap.End();
    }
    void TearDown() override {
        WordTap.Disable();
        StreamFixture::TearDown();
    }
    // The newest n words the tap holds.
    static std::vector<std::uint32_t> Newest(std::size_t n) {
        std::vector<std::uint32_t> out(n);
        out.resize(WordTap.Read(WordTap.End() - n, out).count);
        return out;
    }
    std::uint64_t start_ = 0;
};

TEST_F(TapFeedTest, RefillsFeedTheWordsTheFIFOTookAndAFailedWriteNone) {
    {
        std::lock_guard lock(StreamState.RefillLock);
        StreamState.Phases = {0, 0, 0, 0};
    }
    RefillFIFO(6);
    RefillFIFO(5);
    EXPECT_EQ(WordTap.End() - start_, 11u);
    EXPECT_EQ(Newest(11), FifoWords(0, 8192));
    KVX_SetWriteError(0, 5);
    RefillFIFO(4);
    KVX_SetWriteError(0, 0);
    EXPECT_EQ(WordTap.End() - start_, 11u) << "a failed write reached the tap";
    WordTap.Disable();
    RefillFIFO(4);
    EXPECT_EQ(WordTap.End() - start_, 11u) << "a disabled tap took words";
}

// A reader that reads without pause for the whole stream does not change a single refill: the bursts come
// at the same board times with the same counts as without a reader, and the tap ends with the FIFO's words.
TEST_F(TapFeedTest, AReaderNeverHoldsUpTheStream) {
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> reads{0};
    std::thread reader([&] {
        std::vector<std::uint32_t> out(kCapacity);
        std::uint64_t next = WordTap.End();
        while (!stop.load(std::memory_order_relaxed)) {
            next = WordTap.Read(next, out).End();
            reads.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // The reader reads from before the stream begins, however late it is scheduled on a busy machine.
    ASSERT_TRUE(Eventually([&] { return reads.load() > 0; }));
    StartStream(0);
    ASSERT_TRUE(KVX_AwaitWaiter(0, 20000) > 0);
    KVX_ClearLog(0);
    std::int64_t expected = 8192;
    for (int burst = 0; burst < 20; ++burst) {
        // 6145 words played at divisor 4000 leave 2047, below the level of 2048: one refill of 6145.
        KVX_AdvanceTime(0, 6145ull * 4000);
        expected += 6145;
        ASSERT_TRUE(Eventually([&] { return StreamState.OutCount == expected; }));
        ASSERT_TRUE(KVX_AwaitWaiter(0, 20000) > 0);
    }
    const std::vector<KVX_LogEntry> log = BoardLog(0);
    std::vector<std::uint32_t> refills;
    for (const KVX_LogEntry& entry : log)
        if (entry.op == KVX_OP_OUTS32) refills.push_back(entry.value);
    EXPECT_EQ(refills, std::vector<std::uint32_t>(20, 6145));
    EXPECT_EQ(WordTap.End() - start_, static_cast<std::uint64_t>(expected));
    EXPECT_EQ(Newest(8192), FifoWords(0, 8192));
    KVX_Counters counters{};
    KVX_GetCounters(0, &counters);
    EXPECT_EQ(counters.underruns, 0u);
    stop = true;
    reader.join();
    EXPECT_GT(reads.load(), 0u);
}

}  // namespace
