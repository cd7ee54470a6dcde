// Segments played one after another, on the virtual board in manual time: what the board clocked out is
// the queue's frames with no gap and no added frame, a replace lands at the end of a pass, and each switch
// is reported at the output frame where it happened.
#include <gtest/gtest.h>

#include <stdexcept>

#include "stream/callback_source.h"
#include "stream/span_source.h"
#include "tests/engine/player_fixture.h"

inline std::ostream& operator<<(std::ostream& out, const TSegmentSwitch& s) {
    return out << "segment " << s.Segment << " at frame " << s.Frame;
}

namespace {

using samples::TSampleKind;

class SegmentQueueTest : public PlayerFixture {
  protected:
    // A segment of frames frames of codes counting up from first.
    TSpanSource& Segment(std::size_t frames, std::uint16_t first) {
        tables_.push_back(std::make_unique<std::vector<std::uint16_t>>(Codes(frames, kChannels, first)));
        sources_.push_back(std::make_unique<TSpanSource>(tables_.back()->data(), TSampleKind::Unsigned16,
                                                         kChannels, frames));
        return *sources_.back();
    }
    const std::vector<std::uint16_t>& Table(std::size_t segment) const { return *tables_[segment]; }

    static std::vector<TSegmentSwitch> Switches(TSamplePlayer& player) {
        std::vector<TSegmentSwitch> switches;
        while (const auto next = player.NextSwitch()) switches.push_back(*next);
        return switches;
    }

    static constexpr int kChannels = 2;
    std::vector<std::unique_ptr<std::vector<std::uint16_t>>> tables_;
    std::vector<std::unique_ptr<TSpanSource>> sources_;
};

TEST_F(SegmentQueueTest, ThreeSegmentsWithRepeatCountsComeBackExactly) {
    // Lengths that divide neither the FIFO nor a refill, so that switches fall inside refills.
    struct Queued {
        std::size_t frames;
        std::uint64_t repeat;
    };
    const Queued queued[] = {{1000, 3}, {777, 1}, {1501, 2}};
    TSamplePlayer player(kChannels, TSamplePlayer::TFeed::Segments);
    std::vector<std::uint32_t> expected;
    std::vector<TSegmentSwitch> switches;
    for (std::size_t i = 0; i < std::size(queued); ++i) {
        const auto first = static_cast<std::uint16_t>(10000 * (i + 1));
        const TSegmentQueue::TId id = player.Queue(Segment(queued[i].frames, first), queued[i].repeat);
        EXPECT_EQ(id, i);
        switches.push_back({id, static_cast<std::int64_t>(expected.size() / kChannels)});
        for (std::uint64_t pass = 0; pass < queued[i].repeat; ++pass) {
            const std::vector<std::uint32_t> words = Words(Table(i), kChannels);
            expected.insert(expected.end(), words.begin(), words.end());
        }
    }
    player.CloseInput();
    StartStream(0, &player);
    PlayToTheEnd();
    const std::uint64_t underruns = Counters().underruns;  // before the stop's drain runs the FIFO dry
    const TStreamReport report = StopPlayingOut();

    EXPECT_EQ(report.Ended->How, TStreamEnd::EndOfInput);
    EXPECT_EQ(report.Playback->InputUnderruns, 0u);
    EXPECT_EQ(underruns, 0u) << "no gap: the FIFO never ran dry before the end";
    EXPECT_TRUE(Captured() == expected) << "the board clocked out other words than the queue's";
    EXPECT_EQ(Switches(player), switches);
}

TEST_F(SegmentQueueTest, ReplaceLandsAtTheEndOfAPassAtTheFrameReported) {
    // A small ring: the replace takes effect at most a ring ahead of the output.
    constexpr std::size_t kLoop = 500;
    TSamplePlayer player(kChannels, TSamplePlayer::TFeed::Segments, {.RingFrames = 8192});
    player.Queue(Segment(kLoop, 1000), std::nullopt);
    player.Queue(Segment(100, 5000), 1);  // behind a segment for ever: the replace drops it
    StartStream(0, &player);
    for (int step = 0; step < 4; ++step) Step();
    const std::int64_t outAtReplace = StreamState.OutCount;
    EXPECT_EQ(player.Replace(Segment(300, 20000), 2), 2u);
    player.CloseInput();
    EXPECT_THROW(player.Queue(Segment(1, 0), 1), std::logic_error) << "a closed input takes no segment";
    PlayToTheEnd();
    const std::uint64_t underruns = Counters().underruns;  // before the stop's drain runs the FIFO dry
    const TStreamReport report = StopPlayingOut();
    ASSERT_EQ(report.Ended->How, TStreamEnd::EndOfInput);
    EXPECT_EQ(report.Playback->InputUnderruns, 0u);

    const std::vector<TSegmentSwitch> switches = Switches(player);
    ASSERT_EQ(switches.size(), 2u);
    EXPECT_EQ(switches[0], (TSegmentSwitch{0, 0}));
    EXPECT_EQ(switches[1].Segment, 2u);
    const std::int64_t at = switches[1].Frame;
    EXPECT_EQ(at % kLoop, 0) << "not at the end of a pass";
    EXPECT_GE(at * kChannels, outAtReplace) << "before the replace was asked for";
    EXPECT_LE(at * kChannels, outAtReplace + 2 * 8192 + 8192 + 2 * kLoop) << "later than a ring and a pass";

    std::vector<std::uint32_t> expected;
    for (std::int64_t pass = 0; pass < at / static_cast<std::int64_t>(kLoop); ++pass) {
        const std::vector<std::uint32_t> words = Words(Table(0), kChannels);
        expected.insert(expected.end(), words.begin(), words.end());
    }
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<std::uint32_t> words = Words(Table(2), kChannels);
        expected.insert(expected.end(), words.begin(), words.end());
    }
    EXPECT_TRUE(Captured() == expected) << "the output is not whole passes of the loop, then the new segment";
    EXPECT_EQ(underruns, 0u);
}

TEST_F(SegmentQueueTest, BadSegmentsAreRefusedWithNothingChanged) {
    TSamplePlayer player(kChannels, TSamplePlayer::TFeed::Segments);
    std::vector<std::uint16_t> mono(10);
    TSpanSource wrongChannels(mono.data(), TSampleKind::Unsigned16, 1, mono.size());
    EXPECT_THROW(player.Queue(wrongChannels, 1), std::invalid_argument);
    EXPECT_THROW(player.Queue(Segment(10, 0), 0), std::invalid_argument) << "repeat 0";
    EXPECT_THROW(TSpanSource(mono.data(), TSampleKind::Unsigned16, 5, 2), std::invalid_argument);
    TSamplePlayer blocks(kChannels, TSamplePlayer::TFeed::Blocks);
    EXPECT_THROW(blocks.Queue(Segment(10, 0), 1), std::logic_error);
    EXPECT_EQ(player.Queue(Segment(10, 0), 1), 0u) << "the refused ones took no number";
}

// A fill function runs on the reader thread a ring ahead; what it throws ends the input there: the frames
// before it play out, the stream ends by itself, and the exception comes back to the control side.
TEST_F(SegmentQueueTest, AFillFunctionThatThrowsEndsTheStreamCleanlyAndHandsTheErrorBack) {
    constexpr std::size_t kBeforeThrow = 20000;
    std::size_t given = 0;  // reader thread only
    TCallbackSource source(TSampleKind::Unsigned16, 1, [&](void* samples, std::size_t frames) {
        if (given == kBeforeThrow) throw std::runtime_error("the script's callback failed");
        const std::size_t n = std::min(frames, kBeforeThrow - given);
        auto* codes = static_cast<std::uint16_t*>(samples);
        for (std::size_t i = 0; i < n; ++i) codes[i] = static_cast<std::uint16_t>(given + i);
        given += n;
        return TSampleSource::TRead{n, false};
    });
    TSamplePlayer player(source, false, {.RingFrames = 8192});
    StartStream(0, &player);
    PlayToTheEnd();
    const TStreamReport report = StopPlayingOut();
    ASSERT_EQ(report.Ended->How, TStreamEnd::EndOfInput);
    EXPECT_EQ(report.Playback->InputError, "the script's callback failed");
    ASSERT_TRUE(player.InputException());
    EXPECT_THROW(std::rethrow_exception(player.InputException()), std::runtime_error);
    EXPECT_EQ(report.Worker.OutCount, static_cast<std::int64_t>(kBeforeThrow));
    EXPECT_EQ(report.Clock.LastDivisor, 0u) << "the clock is off";
    EXPECT_EQ(Captured(), Words(Codes(kBeforeThrow, 1, 0), 1));
}

}  // namespace
