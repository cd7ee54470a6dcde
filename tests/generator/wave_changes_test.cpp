// Changes of a running generator: a scheduled one lands on exactly the frame it names, a late one on the
// first frame not yet written with its lateness, a live one on the next frame; a frequency change keeps
// the phase running; several settings land on one frame; many changes wait in order; bad ones are refused
// with nothing changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>

#include "platform/monotonic_clock.h"
#include "tests/generator/generator_fixture.h"

namespace {

using generator::TFunction;
using generator::TWave;
using generator::TWaveChange;
using generator::TWhen;
using namespace generator_tests;

// Two channels at divisor 40: F = 500 kHz.
constexpr std::uint32_t kDivisor = 40;

std::vector<TWave> TwoChannels() {
    TWave sine;
    sine.channel = 0;
    sine.frequency = 1000;
    TWave square;
    square.channel = 3;
    square.function = TFunction::Square;
    square.frequency = 2500;
    square.duty = 0.25;
    return {sine, square};
}

class ChangesTest : public ::testing::Test {
  protected:
    ChangesTest() : waves_(TwoChannels()), reference_(TwoChannels(), kBaseClock, kDivisor) {}
    void SetUp() override { waves_.Prepare(8192, kBaseClock, kDivisor); }

    // Renders frames in refills as the stream would and compares the words with the reference's.
    void RenderAndCompare(std::size_t frames, std::size_t turn = 0) {
        const std::uint64_t first = waves_.FramesWritten();
        ASSERT_TRUE(SameWords(RenderInRefills(waves_, frames, turn), reference_.Words(frames), first * 2));
    }

    // The reports so far, with the clock started at 0.
    std::vector<generator::TChangeReport> Reports() {
        waves_.ClockStarted(0);
        return waves_.TakeReports();
    }

    generator::TWaveGenerator waves_;
    ReferenceGenerator reference_;
};

TEST_F(ChangesTest, ScheduledChangeLandsOnTheFrameItNames) {
    // Frames inside a refill, on either side of a refill's first frame, at frame 0, and a time.
    struct Row {
        TWhen when;
        std::uint64_t frame;
    };
    const std::vector<Row> rows = {{TWhen::AtFrame(0), 0},         {TWhen::AtFrame(5), 5},
                                   {TWhen::AtFrame(6), 6},         {TWhen::AtFrame(1300), 1300},
                                   {TWhen::AtFrame(1777), 1777},   {TWhen::AtSeconds(0.0051234), 2562},
                                   {TWhen::AtSeconds(0.004), 2000}};
    int step = 0;
    for (const Row& row : rows) {
        TWaveChange change;
        change.frequency = 1000 + 100 * ++step;
        waves_.Change(0, change, row.when);
        reference_.ChangeAt(row.frame, 0, change);
    }
    RenderAndCompare(10000);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), rows.size());
    std::vector<std::uint64_t> applied;
    for (const auto& report : reports) {
        EXPECT_EQ(report.lateFrames, 0u);
        ASSERT_TRUE(report.requestedFrame);
        EXPECT_EQ(report.appliedFrame, *report.requestedFrame);
        applied.push_back(report.appliedFrame);
    }
    EXPECT_TRUE(std::is_sorted(applied.begin(), applied.end())) << "reports come in the order they applied";
    EXPECT_EQ(applied, (std::vector<std::uint64_t>{0, 5, 6, 1300, 1777, 2000, 2562}));
}

TEST_F(ChangesTest, LateChangeLandsOnTheFirstUnwrittenFrameAndSaysHowLate) {
    RenderAndCompare(3000);
    TWaveChange change;
    change.amplitude = 30000;
    waves_.Change(3, change, TWhen::AtFrame(2500));
    waves_.Change(0, change, TWhen::AtFrame(3000));  // the first unwritten frame: in time
    TWaveChange live;
    live.offset = -1000;
    waves_.Change(0, live);
    reference_.ChangeAt(3000, 3, change);
    reference_.ChangeAt(3000, 0, live);
    reference_.ChangeAt(3000, 0, change);
    RenderAndCompare(2000, 4);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 3u);
    for (const auto& report : reports) EXPECT_EQ(report.appliedFrame, 3000u);
    EXPECT_EQ(reports[0].lateFrames + reports[1].lateFrames + reports[2].lateFrames, 500u);
    for (const auto& report : reports) {
        if (report.channel == 3) {
            EXPECT_EQ(report.lateFrames, 500u);
        }
        if (!report.requestedFrame) {
            EXPECT_EQ(report.lateFrames, 0u) << "a live change is never late";
        }
    }
}

TEST_F(ChangesTest, FrequencyChangeKeepsThePhaseRunning) {
    // A rising ramp at full scale: the code climbs 2 x 32768 x Delta / 2^64 a frame, so its steps show the
    // phase step of every frame, and a jump of the phase would show as a step of another size.
    std::vector<TWave> set(1);
    set[0].function = TFunction::Ramp;
    set[0].amplitude = 32768;
    set[0].offset = -0.5;  // keeps the codes off the top, so no step is clamped
    generator::TWaveGenerator waves(set);
    waves.Prepare(8192, kBaseClock, kDivisor);  // F = 1 MHz
    set[0].frequency = 1e6 / 256;               // 256 codes a frame
    TWaveChange faster;
    faster.frequency = 1e6 / 64;  // 1024 codes a frame
    waves.Change(0, {.frequency = set[0].frequency}, TWhen::AtFrame(0));
    waves.Change(0, faster, TWhen::AtFrame(1000));
    const std::vector<std::uint32_t> words = RenderInRefills(waves, 2000);
    const auto step = [&](std::size_t j) {
        return static_cast<std::int32_t>(words[j] & 0xFFFF) -
               static_cast<std::int32_t>(words[j - 1] & 0xFFFF);
    };
    for (std::size_t j = 1; j < 2000; ++j) {
        const std::int32_t expected = j <= 1000 ? 256 : 1024;
        // The ramp falls back by a whole turn (65536 codes) where it wraps.
        const std::int32_t got = step(j) < 0 ? step(j) + 65536 : step(j);
        ASSERT_EQ(got, expected) << "frame " << j;
    }
}

TEST_F(ChangesTest, SeveralSettingsLandOnOneFrame) {
    TWaveChange three;
    three.frequency = 3000;
    three.amplitude = 8000;
    three.offset = 12000;
    TWaveChange phase;
    phase.phase = 90;
    phase.duty = 0.75;
    phase.function = TFunction::Pulse;
    // Frame 1300 lies inside a refill of 1000 frames (kRefillFrames), 1.0 ms into the stream.
    waves_.Change(0, three, TWhen::AtFrame(1300));
    waves_.Change(3, phase, TWhen::AtFrame(1300));
    reference_.ChangeAt(1300, 0, three);
    reference_.ChangeAt(1300, 3, phase);
    RenderAndCompare(4000);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].appliedFrame, 1300u);
    EXPECT_EQ(reports[1].appliedFrame, 1300u);
    const generator::TChannelFigures figures = waves_.Figures(0);
    EXPECT_EQ(figures.settings.frequency, 3000);
    EXPECT_EQ(figures.settings.amplitude, 8000);
    EXPECT_EQ(figures.settings.offset, 12000);
}

TEST_F(ChangesTest, ManyChangesWaitInTheirOrder) {
    // The capacity's worth, given in a shuffled order, some on the same frame.
    std::mt19937_64 random(11);
    const std::size_t count = waves_.ChangeCapacity();
    ASSERT_GE(count, 1024u);
    std::vector<std::uint64_t> frames(count);
    for (auto& frame : frames) frame = random() % 30000;
    std::vector<std::pair<std::uint64_t, TWaveChange>> given;
    for (std::size_t i = 0; i < count; ++i) {
        TWaveChange change;
        change.amplitude = static_cast<double>(i % 32769);
        change.frequency = 10.0 * static_cast<double>(i);
        const int channel = i % 3 == 0 ? 3 : 0;
        waves_.Change(channel, change, TWhen::AtFrame(frames[i]));
        reference_.ChangeAt(frames[i], channel, change);
    }
    TWaveChange more;
    more.amplitude = 1;
    EXPECT_THROW(waves_.Change(0, more, TWhen::AtFrame(1)), std::length_error);
    RenderAndCompare(32000);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(reports[i].appliedFrame, frames[reports[i].id - 1]);
        if (i > 0) {
            ASSERT_LE(reports[i - 1].appliedFrame, reports[i].appliedFrame);
            if (reports[i - 1].appliedFrame == reports[i].appliedFrame) {
                ASSERT_LT(reports[i - 1].id, reports[i].id) << "one frame's changes in the order given";
            }
        }
    }
    EXPECT_EQ(waves_.Waiting(), 0u);
    EXPECT_NO_THROW(waves_.Change(0, more)) << "reports taken free the places";
}

TEST_F(ChangesTest, BadChangesAreRefusedWithNothingChanged) {
    struct Row {
        const char* name;
        int channel;
        TWaveChange change;
        TWhen when;
        const char* text;
    };
    const std::vector<Row> rows = {
        {"not generated", 1, {.amplitude = 1}, TWhen::Next(), "channel 1 is not generated"},
        {"nothing", 0, {}, TWhen::Next(), "channel 0: the change sets nothing"},
        {"duty", 3, {.duty = 1.5}, TWhen::Next(), "channel 3: duty 1.5 is outside 0 to 1"},
        {"symmetry", 0, {.symmetry = -0.1}, TWhen::Next(), "channel 0: symmetry -0.1 is outside 0 to 1"},
        {"amplitude",
         0,
         {.amplitude = 32769},
         TWhen::Next(),
         "channel 0: amplitude 32769 is outside 0 to 32768"},
        {"offset", 0, {.offset = 32768}, TWhen::Next(), "channel 0: offset 32768 is outside -32768 to 32767"},
        {"above F/2",
         0,
         {.frequency = 250000.5},
         TWhen::Next(),
         "channel 0: frequency 250000.5 Hz is above half the frame rate (250000 Hz)"},
        {"negative frequency",
         0,
         {.frequency = -1},
         TWhen::Next(),
         "channel 0: frequency -1 Hz is not a frequency of 0 Hz or more"},
        {"no period",
         0,
         {.function = TFunction::Arbitrary},
         TWhen::Next(),
         "channel 0: the arbitrary function needs a period of 1 to 16777216 samples, not 0"},
        {"time before 0",
         0,
         {.amplitude = 1},
         TWhen::AtSeconds(-0.5),
         "channel 0: time -0.5 s is before the clock started"},
    };
    for (const Row& row : rows) {
        try {
            waves_.Change(row.channel, row.change, row.when);
            ADD_FAILURE() << row.name << ": accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), row.text) << row.name;
        }
    }
    EXPECT_EQ(waves_.Waiting(), 0u);
    RenderAndCompare(3000);
    EXPECT_TRUE(Reports().empty());
}

// The report's times: the word that first carried the change, and when the clock put it out.
TEST(ChangeTimesTest, OutTimeIsTheWordsClockedAtTheRate) {
    static std::int64_t now = 0;
    const platform::MonotonicClock before = platform::ReplaceMonotonicClock([]() noexcept { return now; });
    generator::TWaveGenerator waves(TwoChannels());
    waves.Prepare(8192, kBaseClock, kDivisor);  // 1 us a word
    now = 5'000'000;                            // asked 5 ms after the clock started at 1 ms
    waves.Change(3, {.amplitude = 100}, TWhen::AtFrame(10000));
    std::vector<std::uint32_t> words(2 * 12000);
    waves.Render(words.data(), 12000);
    waves.ClockStarted(1'000'000);
    const auto reports = waves.TakeReports();
    platform::ReplaceMonotonicClock(before);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].channel, 3);
    EXPECT_EQ(reports[0].appliedFrame, 10000u);
    EXPECT_EQ(reports[0].word, 20001u) << "channel 3 is the second word of its frame";
    // Out at 1 ms + 20002 us = 21.002 ms; asked at 5 ms.
    EXPECT_DOUBLE_EQ(reports[0].outAfterMs, 16.002);
    EXPECT_DOUBLE_EQ(reports[0].askedAtS, 0.004);
}

TEST(ChangeTimesTest, ReportsWaitForTheClockStart) {
    generator::TWaveGenerator waves(TwoChannels());
    waves.Prepare(8192, kBaseClock, kDivisor);
    waves.Change(0, {.amplitude = 100});
    std::vector<std::uint32_t> words(2 * 10);
    waves.Render(words.data(), 10);
    EXPECT_TRUE(waves.TakeReports().empty());
    waves.ClockStarted(0);
    EXPECT_EQ(waves.TakeReports().size(), 1u);
}

// Settings that need the frame rate are checked again when the stream starts, for the waves and for the
// changes given before it.
TEST(PrepareTest, RefusesWhatTheFrameRateRulesOut) {
    std::vector<TWave> set = TwoChannels();
    set[1].frequency = 250001;
    generator::TWaveGenerator high(set);
    try {
        high.Prepare(8192, kBaseClock, kDivisor);
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "channel 3: frequency 250001 Hz is above half the frame rate (250000 Hz)");
    }
    EXPECT_FALSE(high.Prepared());
    generator::TWaveGenerator early(TwoChannels());
    early.Change(0, {.frequency = 300000}, TWhen::AtSeconds(1));
    EXPECT_THROW(early.Prepare(8192, kBaseClock, kDivisor), std::invalid_argument);
    EXPECT_FALSE(early.Prepared());
    EXPECT_THROW((void)generator::TWaveGenerator(std::vector<TWave>{}), std::invalid_argument);
    EXPECT_THROW((void)generator::TWaveGenerator(std::vector<TWave>{TwoChannels()[0], TwoChannels()[0]}),
                 std::invalid_argument);
}

}  // namespace
