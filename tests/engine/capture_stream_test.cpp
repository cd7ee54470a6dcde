// A stream on the virtual board captured into a WAV file: the file is what the board put out.
#include <unistd.h>

#include <filesystem>

#include "stream/notifications.h"
#include "tests/engine/stream_fixture.h"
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

}  // namespace
