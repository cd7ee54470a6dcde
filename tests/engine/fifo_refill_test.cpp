// Synthesis and refill: codes bit for bit against the defining formula, channel rotation, periods, and
// the failed write, on the virtual board.
#include "stream/fifo_refill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <thread>
#include <vector>

#include "board/dac_registers.h"
#include "stream/fifo_word.h"
#include "stream/notifications.h"
#include "stream/stream.h"
#include "stream/stream_state.h"
#include "tests/support/recording_window.h"
#include "tests/support/reference_synthesis.h"
#include "tests/support/virtual_board_reads.h"
#include "tests/support/virtual_boards.h"
#include "virtual_board/korvex_virtual.h"

namespace {

// 2^20 words is more than any test here writes, so everything written stays readable through
// Fifo().
constexpr std::uint32_t kFifoWords = 1 << 20;

// Each test starts on a freshly configured board 0 with an empty recording window. All four phases
// are zero, with amplitude 16384 and 256 samples per wave. RefillFIFO reads and advances this
// global StreamState.
class RefillTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(virtual_boards::Configure({.fifoWords = kFifoWords}), 0);
        recording_window::Clear();
        StreamState.BoardIndex = 0;
        StreamState.Phases = {0, 0, 0, 0};
        // These defaults are the ones later ReferenceSynthesis calls pass as 256 and 16384.
        Set(16384, 256);
    }

    static void Set(std::uint32_t amplitude, std::uint32_t waveSamples) {
        StreamState.Amplitude = amplitude;
        StreamState.WaveSamples = waveSamples;
    }

    // Everything written to the FIFO so far, oldest first.
    static std::vector<std::uint32_t> Fifo() { return FifoWords(0, kFifoWords); }

    static std::vector<unsigned> Channels(const std::vector<std::uint32_t>& words) {
        std::vector<unsigned> channels;
        // Bits 16 to 19 of a word name the channel; Code keeps bits 0 to 15.
        for (auto word : words) channels.push_back((word >> 16) & 0xF);
        return channels;
    }

    static std::uint32_t Code(std::uint32_t word) { return word & 0xFFFF; }
};

// From the cases: the first argument lands in bits 20 to 23, the channel in bits 16 to 19 and the
// code in bits 0 to 15, each masked. So 0x1F, 0x12, 0x12345 give 0xF, 0x2, 0x2345, and a code of
// -1 gives 0xFFFF.
TEST(PackFIFOWordTest, MasksEachArgumentToItsWidth) {
    EXPECT_EQ(PackFIFOWord(0, 0, 32768), 0x00008000u);
    EXPECT_EQ(PackFIFOWord(0, 3, 0xC000), 0x0003C000u);
    EXPECT_EQ(PackFIFOWord(0x1F, 0x12, 0x12345), 0x00F22345u);
    EXPECT_EQ(PackFIFOWord(0, 1, -1), 0x0001FFFFu);
}

// Zero phases start every channel at its peak, 32768 + 16384 = 0xC000. The board log shows a
// single OUTS32 of four words to the FIFO register.
TEST_F(RefillTest, FirstWordsAfterZeroedPhasesCarryThePeakOnEveryChannel) {
    RefillFIFO(4);
    EXPECT_EQ(Fifo(), (std::vector<std::uint32_t>{0x0000C000, 0x0001C000, 0x0002C000, 0x0003C000}));
    std::vector<KVX_LogEntry> log(8);
    log.resize(KVX_ReadLog(0, log.data(), 8));
    ASSERT_EQ(log.size(), 1u) << "one write for the whole call";
    EXPECT_EQ(log[0].op, KVX_OP_OUTS32);
    EXPECT_EQ(log[0].offset, dac::RegFifo);
    EXPECT_EQ(log[0].value, 4u);
}

// Each setting covers full amplitude, two or three samples per wave, odd periods or one large
// call. The FIFO is compared word for word with a reference that keeps its own phases across
// calls. SetUp is rerun so every setting starts from zero phases and an empty board.
TEST_F(RefillTest, CodesMatchTheDefiningFormulaBitForBit) {
    struct Setting {
        std::uint32_t amplitude, waveSamples;
        int calls, wordsPerCall;
    };
    for (const Setting s :
         {Setting{16384, 256, 64, 2048}, Setting{32767, 258, 64, 2048}, Setting{1, 2, 8, 1024},
          Setting{12345, 7, 32, 4096}, Setting{32767, 3, 32, 1024}, Setting{20000, 100, 1, 65536}}) {
        SCOPED_TRACE(testing::Message() << "amplitude " << s.amplitude << ", samples " << s.waveSamples);
        SetUp();
        Set(s.amplitude, s.waveSamples);
        ReferenceSynthesis reference;
        std::vector<std::uint32_t> expected;
        for (int call = 0; call < s.calls; ++call) {
            RefillFIFO(s.wordsPerCall);
            const auto words = reference.Words(s.wordsPerCall, s.waveSamples, s.amplitude);
            expected.insert(expected.end(), words.begin(), words.end());
        }
        ASSERT_EQ(Fifo(), expected);
        // Exact double equality: the phases must accumulate the same way, not merely come close.
        for (int c = 0; c < 4; ++c) EXPECT_EQ(StreamState.Phases[c], reference.phase[c]);
    }
}

// New settings take effect from the next call without resetting the phases, so one reference
// continues across both calls.
TEST_F(RefillTest, NewSettingsReachTheNextCallAndThePhasesCarryOn) {
    ReferenceSynthesis reference;
    RefillFIFO(10);
    auto expected = reference.Words(10, 256, 16384);
    Set(30000, 16);
    RefillFIFO(10);
    const auto second = reference.Words(10, 16, 30000);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(Fifo(), expected);
}

// Amplitude 32767 around 32768 must reach 1 and 65535 exactly and go no further.
TEST_F(RefillTest, FullAmplitudeStaysWithinTheCodeRange) {
    Set(32767, 258);
    for (int call = 0; call < 32; ++call) RefillFIFO(8192);
    std::uint32_t lowest = 0xFFFF, highest = 0;
    for (auto word : Fifo()) {
        lowest = std::min(lowest, Code(word));
        highest = std::max(highest, Code(word));
    }
    EXPECT_EQ(lowest, 1u);
    EXPECT_EQ(highest, 65535u);
}

// Every fourth word is channel 0, which alternates between 32768 + 1000 and 32768 - 1000.
TEST_F(RefillTest, TwoSamplesPerWaveAlternateBetweenThePeaks) {
    Set(1000, 2);
    RefillFIFO(64);
    const auto words = Fifo();
    for (std::size_t j = 0; j < words.size(); j += 4) {
        EXPECT_EQ(Code(words[j]), (j / 4) % 2 == 0 ? 33768u : 31768u) << "word " << j;
    }
}

// Six words give 0,1,2,3,0,1 per call. With five words, the second call starts at channel 0 again,
// so channel 0 gets two words in a row across the boundary.
TEST_F(RefillTest, EveryCallRestartsTheRotationAtChannelZero) {
    RefillFIFO(6);
    RefillFIFO(6);
    EXPECT_EQ(Channels(Fifo()), (std::vector<unsigned>{0, 1, 2, 3, 0, 1, 0, 1, 2, 3, 0, 1}));

    SetUp();
    Set(16384, 256);
    RefillFIFO(5);
    RefillFIFO(5);
    const auto words = Fifo();
    EXPECT_EQ(Channels(words), (std::vector<unsigned>{0, 1, 2, 3, 0, 0, 1, 2, 3, 0}));
    // Channel 0 carries on from its phase across the boundary; channels 2 and 3 fall one word behind.
    ReferenceSynthesis reference;
    // Two separate reference calls of five mirror the restart at channel 0.
    auto expected = reference.Words(5, 256, 16384);
    const auto second = reference.Words(5, 256, 16384);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(words, expected);
}

// Channel ch repeats every waveSamples·(ch+1) frames of four words; with 16 samples that is 64
// words for channel 0 and 256 for channel 3. Each call of 64 words is whole frames, so the
// rotation stays aligned across calls.
TEST_F(RefillTest, ChannelPeriodsAreFourTimesWaveSamplesTimesChannelPlusOne) {
    const std::uint32_t waveSamples = 16;
    Set(30000, waveSamples);
    for (int call = 0; call < 64; ++call) RefillFIFO(64);
    const auto words = Fifo();
    for (unsigned ch = 0; ch < 4; ++ch) {
        const std::size_t period = 4 * waveSamples * (ch + 1);
        for (std::size_t j = ch; j + period < words.size(); j += 4) {
            // Rounding may differ by one code after whole periods of accumulated phase.
            const int drift = int(Code(words[j])) - int(Code(words[j + period]));
            ASSERT_LE(std::abs(drift), 1) << "channel " << ch << ", word " << j;
        }
        // Half a period later the channel sits at the opposite peak.
        EXPECT_EQ(Code(words[ch]), 62768u);
        // The trough is 32768 - 30000 = 2768 against the peak of 62768.
        EXPECT_EQ(Code(words[ch + period / 2]), 2768u) << "channel " << ch;
    }
}

TEST_F(RefillTest, NothingForZeroOrNegativeCounts) {
    // Zero, minus one and INT32_MIN must leave the board log, the posts and the phases untouched.
    for (const std::int32_t n : {0, -1, -2147483647 - 1}) RefillFIFO(n);
    EXPECT_EQ(KVX_ReadLog(0, nullptr, 0), 0u);
    EXPECT_TRUE(recording_window::Posted().empty());
    EXPECT_EQ(StreamState.Phases, (std::array<double, 4>{0, 0, 0, 0}));
}

TEST_F(RefillTest, FailedWritePostsItsCountAndCodeAndKeepsThePhasesAdvanced) {
    // Board 0's next write fails with code 5.
    KVX_SetWriteError(0, 5);
    RefillFIFO(252);
    const auto posted = recording_window::Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].Msg, WM_DACWRITEERROR);
    // The post carries the number of words attempted and the board's code.
    EXPECT_EQ(posted[0].WParam, 252u);
    EXPECT_EQ(posted[0].LParam, 5);
    ReferenceSynthesis reference;
    reference.Words(252, 256, 16384);
    // The phases advance as though the 252 words had been written.
    EXPECT_EQ(StreamState.Phases[0], reference.phase[0]);
    EXPECT_EQ(StreamState.Phases[3], reference.phase[3]);
}

TEST_F(RefillTest, UnallocatableCountThrowsAndWritesNothing) {
    // INT32_MAX words cannot be allocated; the bad_alloc leaves the call before any board write or
    // phase change.
    EXPECT_THROW(RefillFIFO(2147483647), std::bad_alloc);
    EXPECT_EQ(KVX_ReadLog(0, nullptr, 0), 0u);
    EXPECT_EQ(StreamState.Phases, (std::array<double, 4>{0, 0, 0, 0}));
}

TEST_F(RefillTest, ConcurrentRefillsNeverInterleave) {
    // Two threads refill at once, as the streaming thread and the debug panel may: every call's words
    // arrive together, each call starting at channel 0.
    constexpr int kCalls = 200, kWords = 257;
    auto refill = [] {
        for (int i = 0; i < kCalls; ++i) RefillFIFO(kWords);
    };
    std::thread other(refill);
    refill();
    other.join();
    const auto words = Fifo();
    ASSERT_EQ(words.size(), std::size_t{2 * kCalls * kWords});
    ReferenceSynthesis reference;
    std::vector<std::uint32_t> expected;
    // Four hundred back-to-back reference calls match only if each call's words arrive together
    // and the phases advance in the same order.
    for (int i = 0; i < 2 * kCalls; ++i) {
        const auto call = reference.Words(kWords, 256, 16384);
        expected.insert(expected.end(), call.begin(), call.end());
    }
    EXPECT_EQ(words, expected);
}

}  // namespace

// Words synthesized ahead are taken only while they are still the stream's: whatever moved the phases or a
// setting between them and the refill, and a refill too short to hold them, gives the words of a refill
// made from scratch, bit for bit, and the phases carry on as they would.
TEST_F(RefillTest, WordsAheadAreTakenOnlyWhileNothingMovedThem) {
    // Each case sets what happens between the words synthesized ahead and the refill that may take
    // them.
    struct Case {
        const char* what;
        std::int32_t ahead, n;
        std::uint32_t amplitude, waveSamples;  // set between the words ahead and the refill
        std::int32_t between;                  // words of another refill in between
    };
    for (const Case c : {Case{"still the stream's", 1024, 1031, 16384, 256, 0},
                         Case{"exactly the room", 1024, 1024, 16384, 256, 0},
                         Case{"the amplitude moved", 1024, 1100, 9000, 256, 0},
                         Case{"the period moved", 1024, 1100, 16384, 100, 0},
                         Case{"another refill ran", 1024, 1100, 16384, 256, 6},
                         Case{"a room too short for them", 1024, 1000, 16384, 256, 0},
                         Case{"not whole frames", 1022, 1100, 16384, 256, 0}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        ReferenceSynthesis reference;
        RefillFIFO(10);  // phases away from zero, and channel 0 ahead of the others
        std::vector<std::uint32_t> expected = reference.Words(10, 256, 16384);
        std::vector<std::uint32_t> kept(2048);
        TWordsAhead ahead;
        // Synthesizes c.ahead words from the current phases into kept and records them in ahead.
        SynthesizeAhead(TStream::Window(), c.ahead, kept, ahead);
        Set(c.amplitude, c.waveSamples);
        if (c.between > 0) {
            RefillFIFO(c.between);
            const auto words = reference.Words(c.between, c.waveSamples, c.amplitude);
            expected.insert(expected.end(), words.begin(), words.end());
        }
        // Whether or not the words ahead are taken, the result must equal a refill from scratch
        // with the settings now in force.
        ASSERT_EQ(RefillFIFO(TStream::Window(), c.n, kept, ahead), 0);
        const auto words = reference.Words(c.n, c.waveSamples, c.amplitude);
        expected.insert(expected.end(), words.begin(), words.end());
        EXPECT_EQ(Fifo(), expected);
        for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(StreamState.Phases[ch], reference.phase[ch]);
        // The words ahead are consumed either way, and are never offered again.
        EXPECT_EQ(ahead.Count, 0) << "used up";
    }
}
