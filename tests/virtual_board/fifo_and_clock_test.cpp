// The FIFO register and the sample clock: appending, dropping, clearing, clocking out in manual time,
// sample-and-hold outputs and underruns.
#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "tests/virtual_board/board_fixture.h"

namespace vbtest {
namespace {

using FifoTest = VirtualBoardTest;
using SampleClockTest = VirtualBoardTest;

// Ten single writes fill the last ten slots; the other five single writes and all three block
// words are dropped, which gives the 8 below, and the block write still returns 0.
TEST_F(FifoTest, AcceptsWordsUpToItsCapacityAndCountsTheRestAsDropped) {
    fill(kFifoWords - 10);
    for (std::uint32_t i = 0; i < 15; ++i) write(dac::RegFifo, word(1, i));
    const std::array<std::uint32_t, 3> more{1, 2, 3};
    EXPECT_EQ(PIO_OUTS32(kBoard, dac::RegFifo, 3, more.data()), 0);

    const KVX_Counters c = counters();
    EXPECT_EQ(c.fill, kFifoWords);
    EXPECT_EQ(read(dac::RegFifo), kFifoWords);
    EXPECT_EQ(c.words_accepted, kFifoWords);
    EXPECT_EQ(c.words_dropped, 8u);
    // peek() lists the held words oldest first, so the front is the first word fill wrote,
    // counting from 0.
    const std::vector<std::uint32_t> held = peek();
    ASSERT_EQ(held.size(), kFifoWords);
    EXPECT_EQ(held.front(), 0u);
    EXPECT_EQ(held.back(), word(1, 9));  // the last single write that fitted
}

// After 1000 of a full FIFO's words are clocked out, 1000 new words from kFifoWords on must wrap
// past the end of the storage, yet peek() must still list kFifoWords consecutive values from 1000.
TEST_F(FifoTest, KeepsItsOrderAcrossTheEndOfItsStorage) {
    fill(kFifoWords);
    startClock();
    advanceTicks(1000);
    fill(1000, kFifoWords);

    std::vector<std::uint32_t> expected(kFifoWords);
    std::iota(expected.begin(), expected.end(), 1000u);
    EXPECT_EQ(peek(), expected);
}

TEST_F(FifoTest, ControlRegisterClearsTheFifoOnlyWhenWrittenEight) {
    fill(100);
    // Some of these values share bits with the clear value but carry others as well; none of them
    // clears, so only the exact clear value does.
    for (const std::uint32_t value : {0u, 1u, 7u, 9u, 0x18u, 0x80000008u, 0xffffffffu}) {
        write(dac::RegControl, value);
        EXPECT_EQ(counters().fill, 100u) << "control value " << value;
    }
    EXPECT_EQ(counters().words_cleared, 0u);
    write(dac::RegControl, dac::ControlClearFifo);
    EXPECT_EQ(counters().fill, 0u);
    EXPECT_EQ(counters().words_cleared, 100u);
    // After the clear, the FIFO register reads a fill of 0 and the control register reads 0, so
    // the clear value is not held.
    EXPECT_EQ(read(dac::RegFifo), 0u);
    EXPECT_EQ(read(dac::RegControl), 0u);
}

// Every accepted word is clocked out, cleared or still held; a clear through PIO_OUTS32 counts too.
TEST_F(FifoTest, AccountsForEveryAcceptedWord) {
    // Trace: 5 of kFifoWords + 5 words are dropped, 300 ticks clock out 300, the first clear
    // removes kFifoWords - 300 and the second finds nothing, then 40 words and 10 ticks give 310
    // clocked out and 30 held, which sum to the kFifoWords + 40 accepted.
    fill(kFifoWords + 5);
    startClock();
    advanceTicks(300);
    const std::array<std::uint32_t, 2> clears{dac::ControlClearFifo, dac::ControlClearFifo};
    ASSERT_EQ(PIO_OUTS32(kBoard, dac::RegControl, clears.size(), clears.data()), 0);
    fill(40);
    advanceTicks(10);

    const KVX_Counters c = counters();
    EXPECT_EQ(c.words_cleared, kFifoWords - 300);
    EXPECT_EQ(c.words_dropped, 5u);
    EXPECT_EQ(c.words_clocked_out, 310u);
    EXPECT_EQ(c.words_accepted, c.words_clocked_out + c.words_cleared + c.fill);
}

TEST_F(SampleClockTest, ClocksOutOneWordPerDivisorIntoSampleAndHoldOutputs) {
    const std::array<std::uint32_t, 5> words{word(0, 100), word(1, 200), word(0, 300), word(15, 400),
                                             word(3, 500)};
    ASSERT_EQ(PIO_OUTS32(kBoard, dac::RegFifo, words.size(), words.data()), 0);
    startClock();

    // KVX_AdvanceTime counts base-clock ticks: one short of a divisor nothing leaves, and the
    // first word leaves exactly at kDivisor.
    KVX_AdvanceTime(kBoard, kDivisor - 1);
    EXPECT_EQ(counters().words_clocked_out, 0u);
    KVX_AdvanceTime(kBoard, 1);
    EXPECT_EQ(counters().words_clocked_out, 1u);
    EXPECT_EQ(counters().outputs[0], 100);

    // advanceTicks counts sample periods, so three more take words two to four; the channel-3 word
    // stays in the FIFO and output 3 keeps its reset code.
    advanceTicks(3);
    const KVX_Counters c = counters();
    EXPECT_EQ(c.words_clocked_out, 4u);
    EXPECT_EQ(c.fill, 1u);
    std::array<std::uint16_t, KVX_CHANNELS> expected{};
    expected.fill(KVX_RESET_CODE);  // the outputs no word reached keep their power-on code
    expected[0] = 300;              // the later word on channel 0 replaced the earlier one
    expected[1] = 200;
    expected[15] = 400;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), c.outputs));
    EXPECT_EQ(c.underruns, 0u);
}

// Thousands of words clocked out in one catch-up hold, on each output, the last word of its channel,
// whether or not a capture records them one by one; the FIFO keeps the rest in order.
TEST_F(SampleClockTest, OneLongCatchUpHoldsTheLastWordOfEachChannel) {
    // Each case writes kFifoWords - 1 words whose channels cycle through channels and whose codes
    // count up from 1000, then clocks for ticks sample periods.
    struct Case {
        const char* name;
        std::vector<std::uint32_t> channels;  // the words' channels, in turn
        std::uint32_t lone;                   // a channel written by the first word only (16: none)
        std::uint64_t ticks;
    };
    const std::vector<Case> cases = {
        {"four channels in rotation, all clocked out", {0, 1, 2, 3}, 16, 2000},
        {"four channels, some left in the FIFO", {0, 1, 2, 3}, 16, 1500},
        {"two channels far apart", {5, 9}, 16, 2000},
        {"a channel named only by the first word", {2, 3}, 15, 2000},
        {"channel 15 alone", {15}, 16, 1999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool captured : {false, true}) {
            SCOPED_TRACE(captured ? "captured" : "not captured");
            ASSERT_EQ(virtual_boards::Configure({.boards = 1, .fifoWords = kFifoWords}), 0);
            // With capture on, its limit is the FIFO size, so every word of the catch-up can be
            // recorded; 0 turns capture off.
            KVX_SetCapture(kBoard, captured ? kFifoWords : 0);
            // Half a FIFO clocked out first, so that the words wrap round the end of its storage.
            fill(kFifoWords / 2);
            startClock();
            advanceTicks(kFifoWords / 2);
            std::vector<std::uint32_t> words;
            for (std::uint32_t i = 0; i < kFifoWords - 1; ++i)
                words.push_back(word(c.channels[i % c.channels.size()], 1000 + i));
            // Replacing the first word gives channel lone a single write with code 7, which must
            // still be held at the end because no later word names it.
            if (c.lone < KVX_CHANNELS) words.front() = word(c.lone, 7);
            ASSERT_EQ(PIO_OUTS32(kBoard, dac::RegFifo, words.size(), words.data()), 0);
            std::array<std::uint16_t, KVX_CHANNELS> expected{};
            KVX_Counters before = counters();
            // Expected outputs start from the outputs before the catch-up and replay each word the
            // clock will take, upper half as channel and lower half as code, so each channel ends
            // on its last clocked word.
            std::copy(before.outputs, before.outputs + KVX_CHANNELS, expected.begin());
            // When ticks is below the word count, only the first ticks words are clocked out.
            const auto clocked = static_cast<std::size_t>(std::min<std::uint64_t>(c.ticks, words.size()));
            for (std::size_t i = 0; i < clocked; ++i) expected[words[i] >> 16] = words[i] & 0xffff;

            advanceTicks(c.ticks);
            const KVX_Counters after = counters();
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), after.outputs));
            EXPECT_EQ(after.fill, words.size() - clocked);
            EXPECT_EQ(peek(), std::vector<std::uint32_t>(words.begin() + static_cast<std::ptrdiff_t>(clocked),
                                                         words.end()));
        }
    }
}

TEST_F(SampleClockTest, TicksAfterTheFifoRunsEmptyAreUnderruns) {
    // Three words, 70 to 72, go to channel 0; 10 ticks clock out 3 and count the other 7 as
    // underruns.
    fill(3, 70);
    startClock();
    advanceTicks(10);
    const KVX_Counters c = counters();
    EXPECT_EQ(c.words_clocked_out, 3u);
    EXPECT_EQ(c.underruns, 7u);
    EXPECT_EQ(c.outputs[0], 72) << "the output holds the last word";
}

TEST_F(SampleClockTest, CountsAYearOfUnderrunsAtOnce) {
    // A year of base-clock ticks: with divisor 1 each tick is a sample period, and with the FIFO
    // empty each one is an underrun.
    constexpr std::uint64_t kYear = 365ull * 24 * 3600 * KVX_DEFAULT_BASE_CLOCK;
    startClock(1);
    KVX_AdvanceTime(kBoard, kYear);
    EXPECT_EQ(counters().underruns, kYear);
    EXPECT_EQ(KVX_Now(kBoard), start_ + kYear);
}

TEST_F(SampleClockTest, DivisorWriteSettlesTheOldRateThenRestartsTheDivider) {
    fill(10);
    startClock(100);
    KVX_AdvanceTime(kBoard, 250);
    EXPECT_EQ(counters().words_clocked_out, 2u);

    // Divisor 100 over 250 ticks clocks out two words, at 100 and at 200.
    startClock(1000);  // at 250: the next tick is at 1250, neither 300 nor 1000
    EXPECT_EQ(read(dac::RegRateDivisor), 1000u);
    KVX_AdvanceTime(kBoard, 999);
    EXPECT_EQ(counters().words_clocked_out, 2u);
    KVX_AdvanceTime(kBoard, 1);
    EXPECT_EQ(counters().words_clocked_out, 3u);

    KVX_AdvanceTime(kBoard, 500);
    // At 1750 a divisor of 0 stops the clock, so a million ticks neither drain the 7 words left
    // nor count underruns.
    startClock(0);
    KVX_AdvanceTime(kBoard, 1'000'000);
    EXPECT_EQ(counters().words_clocked_out, 3u);
    EXPECT_EQ(counters().underruns, 0u);
}

TEST_F(SampleClockTest, CaptureRecordsClockedWordsUpToItsLimit) {
    // A limit of 3 records only the first three of the five words clocked out, 40 to 42, though
    // the read offers room for eight.
    KVX_SetCapture(kBoard, 3);
    fill(5, 40);
    startClock();
    advanceTicks(5);
    std::array<std::uint32_t, 8> captured{};
    ASSERT_EQ(KVX_ReadCapture(kBoard, captured.data(), captured.size()), 3u);
    EXPECT_EQ(captured[0], 40u);
    EXPECT_EQ(captured[2], 42u);

    KVX_SetCapture(kBoard, 0);
    EXPECT_EQ(KVX_ReadCapture(kBoard, captured.data(), captured.size()), 0u);
}

}  // namespace
}  // namespace vbtest
