// A stream on the virtual board captured into a WAV file: the file is what the board put out.
#include <unistd.h>

#include <filesystem>

#include "stream/notifications.h"
#include "stream/output_rest.h"
#include "stream/sample_player.h"
#include "stream/span_source.h"
#include "tests/engine/stream_fixture.h"
#include "tests/support/board_drain_clock.h"
#include "tests/support/board_log.h"
#include "tests/support/virtual_boards.h"
#include "tests/support/wav_reading.h"

namespace {

namespace fs = std::filesystem;

class CaptureStreamTest : public StreamFixture {
  protected:
    void SetUp() override {
        StreamFixture::SetUp();
        path_ =
            (fs::temp_directory_path() / ("dacstream-capture-" + std::to_string(getpid()) + ".wav")).string();
        fs::remove(path_);
    }
    void TearDown() override {
        StreamFixture::TearDown();
        KVX_SetCaptureFile(0, nullptr);
        fs::remove(path_);
    }
    std::string path_;
};

TEST_F(CaptureStreamTest, FileHoldsEveryTickAtTheStreamsRate) {
    constexpr std::uint64_t kPlayed =
        virtual_boards::kWordsToFirstIrq;  // takes the fill below the almost-empty level
    constexpr std::uint64_t kUnderruns = 50;
    ASSERT_EQ(KVX_SetCaptureFile(0, path_.c_str()), 0);
    KVX_SetCapture(0, 1 << 20);  // the words clocked out, as the oracle
    StartStream(0);
    ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
    for (std::int32_t refill = 1; refill <= 2; ++refill) {
        KVX_AdvanceTime(0, kPlayed * virtual_boards::kDivisor);
        ASSERT_TRUE(Eventually([&] {
            return StreamState.OutCount == 8192 + refill * static_cast<std::int32_t>(kPlayed) &&
                   Count(WM_DACOUTCOUNT) == static_cast<std::size_t>(refill) + 1;
        }));
        ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
    }
    // The thread ends, the clock plays the FIFO out and runs dry before Stop.
    EndStreamThread();
    KVX_AdvanceTime(0, (8192 + kUnderruns) * virtual_boards::kDivisor);
    StopStream();

    KVX_Counters counters{};
    ASSERT_EQ(KVX_GetCounters(0, &counters), 0);
    EXPECT_EQ(counters.underruns, kUnderruns);
    std::vector<std::uint32_t> words(1 << 20);
    words.resize(KVX_ReadCapture(0, words.data(), static_cast<std::uint32_t>(words.size())));
    ASSERT_EQ(words.size(), counters.words_clocked_out);

    const WavContents capture = ReadWav(path_);
    ASSERT_TRUE(capture.opened) << path_;
    EXPECT_EQ(capture.rate, 10000);
    EXPECT_EQ(capture.channels, 4);
    EXPECT_EQ(capture.Frames(), counters.words_clocked_out + counters.underruns);
    EXPECT_TRUE(capture.samples == ExpectedFrames(words, kUnderruns)) << "the frames differ from the outputs";
}

// A stop that rests the outputs: after the stream's last frame, one word per channel at its rest code,
// played out before the clock stops (a full FIFO is waited on for room); with hold, the last frame stays.
struct RestCase {
    const char* name;
    TOutputRest rest;
};

class OutputRestTest : public CaptureStreamTest, public ::testing::WithParamInterface<RestCase> {};

TEST_P(OutputRestTest, TheCapturesLastFrameIsTheRestOrTheLastFrame) {
    const RestCase c = GetParam();
    ASSERT_EQ(KVX_SetCaptureFile(0, path_.c_str()), 0);
    KVX_SetCapture(0, 1 << 20);
    StartStream(0);
    ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
    KVX_AdvanceTime(0, virtual_boards::kCountsToFirstIrq);
    ASSERT_TRUE(Eventually([] { return Count(WM_DACOUTCOUNT) == 2; }));
    ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
    TStreamReport report;
    {
        board_drain_clock::Installed clock;
        report = StopStream(c.rest);
    }
    ASSERT_TRUE(report.Rest);
    EXPECT_EQ(report.Rest->End, c.rest.End);
    const bool rests = c.rest.End == TOutputEnd::Rest;
    EXPECT_EQ(report.Rest->Written, rests);
    EXPECT_FALSE(report.Rest->NoRoom) << "the FIFO was full: the words wait for room";

    KVX_Counters counters{};
    ASSERT_EQ(KVX_GetCounters(0, &counters), 0);
    EXPECT_EQ(counters.words_clocked_out,
              static_cast<std::uint64_t>(report.Worker.OutCount) + (rests ? 4 : 0))
        << "the rest words are not counted, and every word played";
    std::vector<std::uint32_t> words(1 << 20);
    words.resize(KVX_ReadCapture(0, words.data(), static_cast<std::uint32_t>(words.size())));
    ASSERT_GE(words.size(), 8u);
    const WavContents capture = ReadWav(path_);
    ASSERT_TRUE(capture.opened);
    const std::vector<std::int16_t> lastFrame(capture.samples.end() - 4, capture.samples.end());
    // The last word on each channel, as the outputs hold it.
    std::vector<std::int16_t> held(4);
    for (const std::uint32_t word : words)
        held[FIFOWordChannel(word)] = static_cast<std::int16_t>(FIFOWordCode(word) - 32768);
    std::vector<std::int16_t> expected;
    for (std::uint32_t ch = 0; ch < 4; ++ch) {
        if (rests) {
            EXPECT_EQ(words[words.size() - 4 + ch], PackFIFOWord(0, ch, c.rest.Codes[ch]))
                << "channel " << ch;
            expected.push_back(static_cast<std::int16_t>(c.rest.Codes[ch] - 32768));
        } else {
            EXPECT_NE(held[ch], 0) << "a cosine word left channel " << ch << " at mid-scale: no test of hold";
            expected.push_back(held[ch]);
        }
    }
    EXPECT_EQ(lastFrame, expected);
}

INSTANTIATE_TEST_SUITE_P(
    RestAndHold, OutputRestTest,
    ::testing::Values(RestCase{"MidScale", {}},
                      RestCase{"GivenCodes", {TOutputEnd::Rest, {0, 1000, 65535, 40000}}},
                      RestCase{"Hold", {TOutputEnd::Hold, kMidScaleRest}}),
    [](const ::testing::TestParamInfo<RestCase>& info) { return std::string(info.param.name); });

// A 2-channel stream plays nothing on channels 2 and 3: they stay at the board's power-on mid-scale
// throughout, and the rest after the last frame puts 0 and 1 there too.
TEST_F(CaptureStreamTest, ChannelsAStreamDoesNotPlayRestAtMidScaleThroughout) {
    ASSERT_EQ(KVX_SetCaptureFile(0, path_.c_str()), 0);
    std::vector<std::int16_t> table(2 * 3000);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<std::int16_t>(i % 2 ? -20000 : 20000);
    TSpanSource source(table.data(), samples::TSampleKind::Signed16, 2, 3000);
    TSamplePlayer player(source, false);
    StartStream(0, &player);
    ASSERT_TRUE(Eventually([] { return CurrentStreamReport().Ended.has_value(); }));
    {
        board_drain_clock::Installed clock;
        StopStream(TOutputRest{});
    }
    const WavContents capture = ReadWav(path_);
    ASSERT_TRUE(capture.opened);
    ASSERT_GT(capture.Frames(), 6000u);
    for (std::size_t f = 0; f < capture.Frames(); ++f) {
        ASSERT_EQ(capture.samples[4 * f + 2], 0) << "channel 2, frame " << f;
        ASSERT_EQ(capture.samples[4 * f + 3], 0) << "channel 3, frame " << f;
    }
    EXPECT_EQ(std::vector<std::int16_t>(capture.samples.end() - 4, capture.samples.end()),
              std::vector<std::int16_t>(4, 0));
}

}  // namespace
