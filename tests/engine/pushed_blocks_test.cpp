// Blocks written into the player's ring while the stream runs, on the virtual board in manual time: they
// come back with no gap and no extra frame; and what the output does while the writer falls behind, by
// the underrun policy.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "stream/dac_thread.h"
#include "tests/engine/player_fixture.h"

namespace {

using samples::TSampleKind;
using TStatus = TSamplePlayer::TWrite::TStatus;

class PushedBlocksTest : public PlayerFixture {};

TEST_F(PushedBlocksTest, BlocksWrittenOneAfterAnotherComeBackWithNoGapAndNoExtraFrame) {
    // Three channels, blocks of sizes that fit neither a frame of the FIFO nor each other; more frames than
    // the ring holds, so that the writer waits for the streaming thread.
    constexpr int kChannels = 3;
    const std::size_t blocks[] = {1, 1000, 4097, 333, 8192, 2, 5000};
    std::vector<std::uint16_t> codes;
    for (int round = 0; round < 4; ++round) {
        for (const std::size_t frames : blocks) {
            const std::vector<std::uint16_t> block =
                Codes(frames, kChannels, static_cast<std::uint16_t>(codes.size() * 7));
            codes.insert(codes.end(), block.begin(), block.end());
        }
    }
    const std::size_t ringWords = TSamplePlayer::kMinBlockRingWords;
    ASSERT_GT(codes.size(), ringWords);
    TSamplePlayer player(kChannels, TSamplePlayer::TFeed::Blocks, {.RingFrames = 1});

    std::atomic<bool> started{false};
    std::atomic<bool> neededStart{false};
    std::thread writer([&] {
        std::size_t at = 0;  // in frames
        for (int round = 0; round < 4; ++round) {
            for (const std::size_t frames : blocks) {
                std::size_t done = 0;
                while (done < frames) {
                    const TSamplePlayer::TWrite write = player.Write(codes.data() + (at + done) * kChannels,
                                                                     TSampleKind::Unsigned16, frames - done);
                    done += write.Frames;
                    if (write.Status == TStatus::NeedsStart) {
                        neededStart = true;
                        while (!started) std::this_thread::yield();
                    }
                    ASSERT_NE(write.Status, TStatus::Stopped);
                }
                at += frames;
            }
        }
        player.CloseInput();
    });
    ASSERT_TRUE(Eventually([&] { return neededStart.load(); })) << "a full ring before the start";
    EXPECT_TRUE(player.ReadyToStart(virtual_boards::kFifoWords));
    EXPECT_EQ(player.WriteAvailable(), 0u);
    StartStream(0, &player);
    started = true;
    PlayToTheEnd();
    writer.join();
    const std::uint64_t underruns = Counters().underruns;  // before the stop's drain runs the FIFO dry
    const TStreamReport report = StopPlayingOut();

    EXPECT_EQ(report.Ended->How, TStreamEnd::EndOfInput) << "the close drains to the last frame written";
    EXPECT_EQ(report.Playback->InputUnderruns, 0u);
    EXPECT_EQ(report.Playback->FramesRead, static_cast<std::int64_t>(codes.size() / kChannels));
    EXPECT_EQ(report.Worker.OutCount, static_cast<std::int64_t>(codes.size()));
    EXPECT_EQ(underruns, 0u);
    EXPECT_TRUE(Captured() == Words(codes, kChannels)) << "the board clocked out other words than written";
}

TEST_F(PushedBlocksTest, AWriteWaitingForRoomEndsWhenAskedOrWhenTheStreamStops) {
    TSamplePlayer player(1, TSamplePlayer::TFeed::Blocks);
    const std::vector<std::uint16_t> codes(2 * TSamplePlayer::kMinBlockRingWords, 32768);
    EXPECT_EQ(player.Write(codes.data(), TSampleKind::Unsigned16, codes.size()).Status, TStatus::NeedsStart);
    StartStream(0, &player);
    // Started: a full ring now waits, until the predicate says stop.
    std::atomic<int> asked{0};
    const TSamplePlayer::TWrite stopped =
        player.Write(codes.data(), TSampleKind::Unsigned16, codes.size(), [&] { return ++asked == 3; });
    EXPECT_EQ(stopped.Status, TStatus::Stopped);
    EXPECT_EQ(asked, 3);
    // A write that waits without a predicate is released by the stop.
    std::thread writer([&] {
        EXPECT_EQ(player.Write(codes.data(), TSampleKind::Unsigned16, codes.size()).Status, TStatus::Stopped);
    });
    StopStream();
    writer.join();
}

// The writer falls silent for longer than the FIFO lasts: with hold and idle the board never runs dry, the
// filled frames are counted, and the input resumes where it stopped.
struct FillCase {
    const char* name;
    TUnderrunPolicy policy;
    TRestCodes idle;
    bool holdsLastFrame;
};

class UnderrunFillTest : public PlayerFixture, public ::testing::WithParamInterface<FillCase> {
  protected:
    void SetUp() override { PlayerFixture::SetUp(); }
    void TearDown() override { PlayerFixture::TearDown(); }
};

TEST_P(UnderrunFillTest, AWriterThatPausesLongerThanTheFIFOLastsLeavesNoUnderrun) {
    const FillCase c = GetParam();
    constexpr int kChannels = 2;
    constexpr std::size_t kFrames = 8192;
    TSamplePlayer player(kChannels, TSamplePlayer::TFeed::Blocks,
                         {.OnUnderrun = c.policy, .IdleCodes = c.idle});
    const std::vector<std::uint16_t> before = Codes(kFrames, kChannels, 1000);
    const std::vector<std::uint16_t> after = Codes(kFrames, kChannels, 30000);
    ASSERT_EQ(player.Write(before.data(), TSampleKind::Unsigned16, kFrames).Status, TStatus::Written);
    StartStream(0, &player);
    Step();
    // The pause: four interrupts' worth of ticks, over three FIFOs' play-out time.
    for (int step = 0; step < 4; ++step) Step(false);
    EXPECT_EQ(Counters().underruns, 0u);
    ASSERT_EQ(player.Write(after.data(), TSampleKind::Unsigned16, kFrames).Status, TStatus::Written);
    player.CloseInput();
    PlayToTheEnd();
    EXPECT_EQ(Counters().underruns, 0u) << "the board ran dry";
    const TStreamReport report = StopPlayingOut();
    ASSERT_EQ(report.Ended->How, TStreamEnd::EndOfInput);

    // Captured: the frames before the pause, the filled ones, the frames after.
    const std::vector<std::uint32_t> captured = Captured();
    const std::int64_t filled = report.Playback->FramesFilled;
    EXPECT_GT(filled * kChannels, 2 * std::int64_t{virtual_boards::kFifoWords});
    EXPECT_GE(report.Playback->InputUnderruns, 2u);
    const std::vector<std::uint32_t> first = Words(before, kChannels);
    const std::vector<std::uint32_t> last = Words(after, kChannels);
    ASSERT_EQ(captured.size(), first.size() + static_cast<std::size_t>(filled * kChannels) + last.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), captured.begin()));
    EXPECT_TRUE(
        std::equal(last.begin(), last.end(), captured.end() - static_cast<std::ptrdiff_t>(last.size())))
        << "the input did not resume where it stopped";
    const std::uint32_t fill[kChannels] = {
        c.holdsLastFrame ? first[first.size() - 2] : PackFIFOWord(0, 0, c.idle[0]),
        c.holdsLastFrame ? first[first.size() - 1] : PackFIFOWord(0, 1, c.idle[1])};
    for (std::int64_t i = 0; i < filled * kChannels; ++i) {
        ASSERT_EQ(captured[first.size() + static_cast<std::size_t>(i)], fill[i % kChannels])
            << "filled word " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    HoldAndIdle, UnderrunFillTest,
    ::testing::Values(FillCase{"Hold", TUnderrunPolicy::Hold, kMidScaleRest, true},
                      FillCase{"IdleAtMidScale", TUnderrunPolicy::Idle, kMidScaleRest, false},
                      FillCase{"IdleAtGivenCodes", TUnderrunPolicy::Idle, {100, 65535, 7, 8}, false}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

// The stop policy ends the stream at the first short refill, or at a wake-up that finds the FIFO empty,
// naming the first frame that had no input.
struct StopCase {
    const char* name;
    std::size_t frames;       // written before the start
    std::uint64_t firstStep;  // ticks of the first step
    std::int64_t frame;       // the frame named
    bool dry;
};

class UnderrunStopTest : public PlayerFixture, public ::testing::WithParamInterface<StopCase> {};

TEST_P(UnderrunStopTest, TheFirstShortRefillOrDryWakeupEndsTheStreamWithTheFrame) {
    const StopCase c = GetParam();
    TSamplePlayer player(1, TSamplePlayer::TFeed::Blocks, {.OnUnderrun = TUnderrunPolicy::Stop});
    const std::vector<std::uint16_t> codes = Codes(c.frames, 1, 0);
    ASSERT_EQ(player.Write(codes.data(), TSampleKind::Unsigned16, codes.size()).Status, TStatus::Written);
    StartStream(0, &player);
    ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
    KVX_AdvanceTime(0, c.firstStep * virtual_boards::kDivisor);
    ASSERT_TRUE(Eventually([] { return CurrentStreamReport().Ended.has_value(); }));
    const TStreamReport report = StopPlayingOut();
    ASSERT_EQ(report.Ended->How, TStreamEnd::InputUnderrun);
    EXPECT_EQ(report.Ended->Result, kInputUnderrunResult);
    ASSERT_TRUE(report.Playback->UnderrunStop);
    EXPECT_EQ(report.Playback->UnderrunStop->Frame, c.frame);
    EXPECT_EQ(report.Playback->UnderrunStop->Dry, c.dry);
    EXPECT_EQ(report.Worker.OutCount, c.frame) << "nothing written after the frame named";
    EXPECT_EQ(Captured().size(), static_cast<std::size_t>(c.frame));
}

INSTANTIATE_TEST_SUITE_P(
    ShortAndDry, UnderrunStopTest,
    ::testing::Values(
        // 10000 frames: the prime takes 8192, the first refill finds 1808 where 6145 fit.
        StopCase{"ShortRefill", 10000, virtual_boards::kWordsToFirstIrq, 10000, false},
        // Plenty of input, but the thread wakes only after the FIFO ran dry.
        StopCase{"DryWakeup", 30000, virtual_boards::kFifoWords + 5, virtual_boards::kFifoWords, true}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
