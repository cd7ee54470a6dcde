// The access log's memory: the first entries kept across its blocks, and a caller that blocked in the wait
// finds the log's next entries' memory ready, so that the refill after an interrupt allocates (and meets a
// fresh page) nowhere in the board. This program's operator new counts the blocks each thread allocates.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <numeric>
#include <thread>
#include <vector>

#include "tests/virtual_board/board_fixture.h"
#include "virtual_board/capped_record.h"

namespace {

thread_local std::uint64_t allocations = 0;

void* Allocate(std::size_t size) {
    ++allocations;
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace vbtest {
namespace {

using Record = kvx::CappedRecord<std::uint32_t>;
constexpr std::size_t kBlock = Record::kBlockItems;

std::vector<std::uint32_t> contents(const Record& record, std::size_t max = SIZE_MAX) {
    std::vector<std::uint32_t> items(std::min(max, record.size()));
    items.resize(record.copyOut(items.data(), items.size()));
    return items;
}

std::vector<std::uint32_t> counting(std::size_t n, std::uint32_t from = 0) {
    std::vector<std::uint32_t> items(n);
    std::iota(items.begin(), items.end(), from);
    return items;
}

TEST(CappedRecordTest, KeepsTheFirstItemsAcrossBlocksUpToItsLimit) {
    for (const std::size_t limit :
         {std::size_t{0}, std::size_t{1}, kBlock - 1, kBlock, kBlock + 1, 3 * kBlock + 5}) {
        SCOPED_TRACE(limit);
        Record record;
        record.reset(limit);
        for (std::uint32_t i = 0; i < 4 * kBlock; ++i) {
            if (i % 7 == 0) record.prepareAhead();  // never changes what is kept
            record.add(i);
        }
        EXPECT_EQ(record.size(), limit);
        EXPECT_EQ(record.full(), true);
        EXPECT_EQ(contents(record), counting(limit));
        EXPECT_EQ(contents(record, limit / 2), counting(limit / 2));
    }
}

TEST(CappedRecordTest, ANewLimitKeepsWhatFitsAndRecordsOnFromThere) {
    Record record;
    record.reset(2 * kBlock);
    for (std::uint32_t i = 0; i < 2 * kBlock; ++i) record.add(i);
    record.setLimit(kBlock + 3);
    EXPECT_EQ(contents(record), counting(kBlock + 3));
    record.setLimit(3 * kBlock);
    for (std::uint32_t i = 0; i < 2 * kBlock; ++i) record.add(1000000 + i);
    std::vector<std::uint32_t> expected = counting(kBlock + 3);
    const std::vector<std::uint32_t> more = counting(3 * kBlock - (kBlock + 3), 1000000);
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(contents(record), expected);
    record.reset(10);
    EXPECT_EQ(record.size(), 0u);
}

TEST(CappedRecordTest, APreparedBlockTakesItsItemsWithoutAllocating) {
    Record record;
    record.reset(1000 * kBlock);
    for (std::uint32_t i = 0; i < kBlock + kBlock / 2; ++i) record.add(i);
    record.prepareAhead();
    const std::uint64_t before = allocations;
    for (std::uint32_t i = 0; i < kBlock; ++i) record.add(i);
    EXPECT_EQ(allocations, before);
    EXPECT_EQ(record.size(), 2 * kBlock + kBlock / 2);
}

class LogMemoryTest : public VirtualBoardTest {};

// After a wait that blocked, a refill's worth of accesses (well under one block of log entries) allocates
// nothing, on whichever block boundary the log stood.
TEST_F(LogMemoryTest, AccessesAfterABlockedWaitAllocateNothing) {
    fill(kFifoWords);
    enableIrq();
    startClock();
    const std::vector<std::uint32_t> words(kFifoWords, word(0, 100));
    for (int wake = 0; wake < 40; ++wake) {
        SCOPED_TRACE(wake);
        std::thread clock([] {
            ASSERT_EQ(KVX_AwaitWaiter(kBoard, kSafetyMs), 1);
            advanceTicks(kFifoWords - kLevel + 1);
        });
        ASSERT_EQ(PIO_WaitForIRQ(kBoard, 0), 0);
        clock.join();
        const std::uint64_t before = allocations;
        for (int i = 0; i < 5; ++i) read(dac::RegFifo);
        PIO_OUTS32(kBoard, dac::RegFifo, kFifoWords - read(dac::RegFifo), words.data());
        read(dac::RegStatus);
        EXPECT_EQ(allocations, before);
    }
}

}  // namespace
}  // namespace vbtest
