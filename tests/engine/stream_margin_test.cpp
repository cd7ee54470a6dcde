// The margin, refill time and measured rate of a stream, in manual time: the board drains to levels the
// test chooses, and the streaming thread's clock is the board's own time at a rate the test sets.
#include "stream/stream_margin.h"

#include <atomic>
#include <optional>
#include <vector>

#include "platform/monotonic_clock.h"
#include "stream/dac_thread.h"
#include "tests/engine/stream_fixture.h"
#include "tests/support/board_log.h"

namespace {

using virtual_boards::kFifoWords;
using virtual_boards::kWordsToFirstIrq;

// The streaming thread's clock: board 0's time at nsPerCount nanoseconds a count (the board's true base
// clock is 10^9 / nsPerCount, whatever register 0x0C says), plus stepNs more at every read.
std::atomic<std::int64_t> nsPerCount{25};
std::atomic<std::int64_t> stepNs{0};
std::atomic<std::int64_t> steps{0};

std::int64_t BoardTimeNs() noexcept {
    const std::int64_t step = stepNs.load();
    return static_cast<std::int64_t>(KVX_Now(0)) * nsPerCount.load() + steps.fetch_add(step) + step;
}

class StreamMarginTest : public StreamFixture {
  protected:
    void SetUp() override {
        StreamFixture::SetUp();
        nsPerCount = 25;
        stepNs = 0;
        steps = 0;
        previous_ = platform::ReplaceMonotonicClock(BoardTimeNs);
    }
    void TearDown() override {
        StreamFixture::TearDown();
        platform::ReplaceMonotonicClock(previous_);
    }

    // Configures board 0 with the base clock it reports, starts a stream and waits for its first wait.
    void Go(std::uint32_t baseClock = KVX_DEFAULT_BASE_CLOCK) {
        ASSERT_EQ(virtual_boards::Configure({.boards = 2, .baseClock = baseClock}), 0);
        StartStream(0);
        ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
        outCount_ = kFifoWords;
        divisor_ = PIO_In32(0, 0x08);
    }

    // Plays `played` words from the full FIFO (it holds 8192 - played, or 0, when the thread wakes) and
    // waits until the thread has refilled it and waits again.
    void Play(std::uint64_t played) {
        KVX_AdvanceTime(0, played * divisor_);
        const std::uint32_t left = played >= kFifoWords ? 0 : static_cast<std::uint32_t>(kFifoWords - played);
        outCount_ += kFifoWords - left;
        ASSERT_TRUE(Eventually([&] { return StreamState.OutCount == outCount_; }));
        ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
    }

    std::int64_t outCount_ = 0;
    std::uint32_t divisor_ = 0;
    platform::MonotonicClock previous_ = nullptr;
};

TEST_F(StreamMarginTest, KeepsTheLowestFillItsHistogramAndTheWakeUps) {
    Go();
    struct Episode {
        std::uint64_t played;
        std::uint32_t minWords;  // the lowest fill at a wake-up so far
    };
    // From a full FIFO of 8192: 2047, 1192, 1500, 92, 0 (dry) and 0 (dry, the ticks beyond underrun).
    const Episode episodes[] = {
        {kWordsToFirstIrq, 2047}, {7000, 1192}, {6692, 1192}, {8100, 92}, {8192, 0}, {8300, 0}};
    std::uint64_t wakeups = 0;
    for (const Episode& episode : episodes) {
        SCOPED_TRACE(testing::Message() << "played " << episode.played);
        Play(episode.played);
        const TStreamReport::TMargin margin = CurrentStreamReport().Margin;
        EXPECT_EQ(margin.Wakeups, ++wakeups);
        EXPECT_EQ(margin.MinWords, episode.minWords);
        // At 40 MHz / 4000, a word lasts 100 us.
        ASSERT_TRUE(margin.MinMicroseconds.has_value());
        EXPECT_DOUBLE_EQ(*margin.MinMicroseconds, episode.minWords * 100.0);
    }
    const TStreamReport report = StopStream();
    using Buckets = std::vector<std::pair<std::uint32_t, std::uint64_t>>;
    EXPECT_EQ(report.Margin.Histogram, (Buckets{{0, 2}, {64, 1}, {1024, 3}}));
    EXPECT_EQ(report.Margin.Wakeups, 6u);
    EXPECT_EQ(report.Worker.DryWakeups, 2u);
    // The next stream starts again from nothing.
    Go();
    EXPECT_EQ(CurrentStreamReport().Margin.Wakeups, 0u);
    EXPECT_FALSE(CurrentStreamReport().Margin.MinWords.has_value());
}

TEST_F(StreamMarginTest, AStreamThatNeverWaitsReportsNoWakeUpAndNoMargin) {
    Go();
    KVX_AdvanceTime(0, 100 * divisor_);  // above the almost-empty level: no interrupt
    const TStreamReport report = StopStream();
    EXPECT_EQ(report.Margin.Wakeups, 0u);
    EXPECT_FALSE(report.Margin.MinWords.has_value());
    EXPECT_FALSE(report.Margin.MinMicroseconds.has_value());
    EXPECT_TRUE(report.Margin.Histogram.empty());
    EXPECT_FALSE(report.Margin.RefillP50Us.has_value());
    EXPECT_FALSE(report.Margin.RefillMaxUs.has_value());
    EXPECT_FALSE(report.Margin.MeasuredRateHz.has_value());
    EXPECT_FALSE(report.Margin.MeasuredRateErrorPpm.has_value());
}

TEST_F(StreamMarginTest, TimesEachRefillFromTheWakeUpToItsLastWrite) {
    Go();
    // Every clock read moves the clock by the step, so each wake-up's two reads are one step apart.
    for (const std::int64_t step : {20000, 20000, 20000, 300000}) {
        stepNs = step;
        Play(kWordsToFirstIrq);
    }
    const TStreamReport::TMargin margin = StopStream().Margin;
    EXPECT_EQ(margin.RefillP50Us, 20.0);
    EXPECT_EQ(margin.RefillP99Us, 300.0);
    EXPECT_EQ(margin.RefillMaxUs, 300.0);
}

struct RateCase {
    std::uint32_t reportedClock;  // what register 0x0C says
    std::int64_t nsPerCount;      // the board's true clock: 10^9 / nsPerCount counts per second
    double measuredHz;            // at the window's 10000 words/s and the divisor it gives
    double errorPpm;
};

class MeasuredRateTest : public StreamMarginTest, public testing::WithParamInterface<RateCase> {};

TEST_P(MeasuredRateTest, IsWordsConsumedOverTheTimeBetweenTwoWakeUps) {
    const RateCase& c = GetParam();
    nsPerCount = c.nsPerCount;
    Go(c.reportedClock);
    Play(kWordsToFirstIrq);
    EXPECT_FALSE(CurrentStreamReport().Margin.MeasuredRateHz.has_value()) << "one wake-up spans no time";
    Play(7000);
    Play(kWordsToFirstIrq);
    const TStreamReport::TMargin margin = CurrentStreamReport().Margin;
    ASSERT_TRUE(margin.MeasuredRateHz && margin.MeasuredRateErrorPpm);
    EXPECT_DOUBLE_EQ(*margin.MeasuredRateHz, c.measuredHz);
    EXPECT_NEAR(*margin.MeasuredRateErrorPpm, c.errorPpm, 1e-6);
    EXPECT_DOUBLE_EQ(margin.MeasuredSeconds, (7000.0 + kWordsToFirstIrq) * divisor_ * c.nsPerCount * 1e-9);
}

INSTANTIATE_TEST_SUITE_P(BaseClocks, MeasuredRateTest,
                         testing::Values(RateCase{40000000, 25, 10000, 0},       // true to its word
                                         RateCase{1000000000, 1, 10000, 0},      // 1 GHz, divisor 100000
                                         RateCase{40000000, 20, 12500, 250000},  // the board runs at 50 MHz
                                         RateCase{40004000, 25, 10000, -99.990000999900}
                                         // 100 ppm fast on paper
                                         ));

TEST_F(StreamMarginTest, TheRateMeasurementStartsAgainAtADivisorWrite) {
    Go();
    Play(kWordsToFirstIrq);
    Play(kWordsToFirstIrq);
    ASSERT_EQ(CurrentStreamReport().Margin.MeasuredRateHz, 10000.0);
    // As the sample-rate slider does while streaming.
    StreamState.SampleRate = 20000;
    StreamState.SetRate();
    divisor_ = 2000;
    Play(kWordsToFirstIrq);
    EXPECT_FALSE(CurrentStreamReport().Margin.MeasuredRateHz.has_value()) << "the old rate is forgotten";
    Play(kWordsToFirstIrq);
    const TStreamReport::TMargin margin = CurrentStreamReport().Margin;
    EXPECT_EQ(margin.MeasuredRateHz, 20000.0);
    EXPECT_EQ(margin.MeasuredRateErrorPpm, 0.0);
}

// The early warning: wake-ups that find less than the margin count, with the lowest fill among those since
// the last look; wake-ups in time do not. At 10 kHz a word is 100 us, so 50 ms is 500 words.
TEST_F(StreamMarginTest, TheWarningFiresWhenALateWakeupLetsTheMarginFallAndNotOtherwise) {
    struct Off {
        ~Off() { StreamMargin.SetWarnMargin({}); }
    } off;
    StreamMargin.SetWarnMargin(std::chrono::milliseconds(50));
    Go();
    struct Look {
        std::vector<std::uint64_t> played;  // each from a full FIFO of 8192
        std::uint64_t warnings;             // new at the look
        std::uint32_t lowest;
    };
    const Look looks[] = {
        {{kWordsToFirstIrq}, 0, 0},               // 2047 words left: 204.7 ms
        {{8192 - 500}, 0, 0},                     // exactly the margin is not closer than it
        {{8000}, 1, 192},                         // 19.2 ms
        {{7900, kWordsToFirstIrq, 8100}, 2, 92},  // two since the last look: the lower one
        {{kWordsToFirstIrq, kWordsToFirstIrq}, 0, 0},
    };
    std::uint64_t total = 0;
    for (const Look& look : looks) {
        for (const std::uint64_t played : look.played) Play(played);
        const std::optional<TStreamMargin::TWarning> warning = StreamMargin.TakeWarning();
        total += look.warnings;
        if (look.warnings == 0) {
            EXPECT_FALSE(warning) << "a warning after " << look.played.front();
            continue;
        }
        ASSERT_TRUE(warning) << "no warning after " << look.played.front();
        EXPECT_EQ(warning->New, look.warnings);
        EXPECT_EQ(warning->Total, total);
        EXPECT_EQ(warning->LowestWords, look.lowest);
        EXPECT_DOUBLE_EQ(*warning->LowestMicroseconds, look.lowest * 100.0);
    }
    EXPECT_EQ(CurrentStreamReport().Margin.Warnings, total);
}

}  // namespace
