// Generator streams of the session layer on the virtual board in manual time: the clocked words are the
// definition's, a change given with the source lands on its frame, and a source that is not sound is refused
// before any register but the base clock is touched.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "board/dac_registers.h"
#include "session/session_stream.h"
#include "tests/support/board_log.h"
#include "tests/support/fake_drain_clock.h"
#include "tests/support/reference_generator.h"
#include "tests/support/virtual_boards.h"
#include "tests/support/wave_of.h"
#include "virtual_board/korvex_virtual.h"

namespace {

using generator::TFunction;
using generator::TWave;
using generator::TWaveChange;
using generator::TWhen;

using test_waves::Wave;

// One session stream on one virtual board; TearDown stops it, so a failed assertion leaves no
// worker thread running into the next test.
class SessionGeneratorTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(virtual_boards::Configure({.boards = 1}), 0); }
    void TearDown() override { stream_.Stop(); }

    // Lets the board play until the next refill has been written and the thread waits again.
    void NextRefill() {
        // The count before advancing, so the wait below sees a new refill and not the priming.
        const std::int64_t before = stream_.Live().Worker.OutCount;
        // Virtual time moves only when advanced; this many counts plays the board down to its
        // almost-empty interrupt.
        KVX_AdvanceTime(0, virtual_boards::kCountsToFirstIrq);
        ASSERT_TRUE(Eventually([&] { return stream_.Live().Worker.OutCount > before; }));
        // Waiting until the thread blocks again leaves the board still before the next step, so
        // OutCount and the capture stay put.
        ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
    }

    fake_drain_clock::Installed drainClock_;
    session::Stream stream_;
};

TEST_F(SessionGeneratorTest, TwoChannelsComeOutAsDefinedWithTheScheduledChangeOnItsFrame) {
    // Channels 1 and 3 share the word rate, so each frame is two words.
    const std::vector<TWave> set = {Wave(1, TFunction::Sine, 120, 30000),
                                    Wave(3, TFunction::Square, 45, 20000)};
    const TWaveChange step{.frequency = 300, .amplitude = 10000, .phase = 90};
    // The change of channel 1 comes with the source, to land exactly on frame 3000.
    session::GeneratedSource source{set, virtual_boards::kSampleRate, {{1, step, TWhen::AtFrame(3000)}}};
    KVX_SetCapture(0, 1 << 20);
    stream_.Start(0, source);
    ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
    // Two refills past the priming carry the written frames beyond frame 3000, as the next
    // assertion checks.
    NextRefill();
    NextRefill();
    const std::uint64_t written = stream_.Generator()->FramesWritten();
    ASSERT_GT(written, 3000u) << "the change's frame was written";
    // Everything written is played out before the stop.
    KVX_AdvanceTime(0, std::uint64_t{virtual_boards::kFifoWords} * virtual_boards::kDivisor);
    const auto summary = stream_.Stop();
    ASSERT_TRUE(summary);

    std::vector<std::uint32_t> clocked(1 << 20);
    clocked.resize(KVX_ReadCapture(0, clocked.data(), static_cast<std::uint32_t>(clocked.size())));
    ReferenceGenerator reference(set, KVX_DEFAULT_BASE_CLOCK, virtual_boards::kDivisor);
    reference.ChangeAt(3000, 1, step);
    // Two channels: the written frames give twice as many words.
    ASSERT_GE(clocked.size(), 2 * written);
    const std::vector<std::uint32_t> expected = reference.Words(written);
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(clocked[i], expected[i]) << "word " << i;

    ASSERT_TRUE(summary->generated);
    // The word rate split over the two channels.
    EXPECT_DOUBLE_EQ(summary->generated->frameRateHz, virtual_boards::kSampleRate / 2.0);
    ASSERT_EQ(summary->generated->channels.size(), 2u);
    const summary::GeneratedChannel& first = summary->generated->channels[0];
    EXPECT_EQ(first.channel, 1);
    EXPECT_EQ(first.function, "sine");
    // The summary reports the settings as they end, after the change.
    EXPECT_EQ(first.frequencyRequested, 300) << "the settings after the change";
    EXPECT_EQ(first.amplitudeCode, 10000);
    EXPECT_EQ(summary->generated->channels[1].function, "square");
    ASSERT_EQ(summary->changes.size(), 1u);
    EXPECT_EQ(summary->changes[0].channel, 1);
    EXPECT_EQ(summary->changes[0].requestedFrame, 3000u);
    EXPECT_EQ(summary->changes[0].appliedFrame, 3000u);
    EXPECT_EQ(summary->changes[0].lateFrames, 0u);
    const std::string json = summary::SummaryJson(*summary);
    EXPECT_NE(json.find(R"("source":{"kind":"generator")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("changes":[{"channel":1,)"), std::string::npos) << json;
    EXPECT_NE(summary::SummaryText(*summary).find("applied at sample 3,000 of channel 1, out "),
              std::string::npos);
}

TEST_F(SessionGeneratorTest, ALiveChangeIsReportedWithTheFirstFrameNotYetWritten) {
    stream_.Start(0, session::GeneratedSource{
                         {Wave(0, TFunction::Triangle, 50, 16384)}, virtual_boards::kSampleRate, {}});
    ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
    // Frames written while priming: the first frame a live change can still reach.
    const std::uint64_t primed = stream_.Generator()->FramesWritten();
    stream_.ChangeWave(0, {.amplitude = 1000});
    // Frame 10 was written during priming, so this change applies at primed and is reported primed
    // − 10 frames late.
    stream_.ChangeWave(0, {.duty = 0.25}, TWhen::AtFrame(10));  // long written
    NextRefill();
    stream_.Deliver();
    ASSERT_EQ(stream_.ChangeReports().size(), 2u);
    for (const auto& report : stream_.ChangeReports()) EXPECT_EQ(report.appliedFrame, primed);
    EXPECT_EQ(stream_.ChangeReports()[1].lateFrames, primed - 10);
    // Only channel 0 is generated by this source.
    EXPECT_THROW(stream_.ChangeWave(2, {.amplitude = 1}), session::Error) << "a channel not generated";
}

TEST_F(SessionGeneratorTest, UnsoundSourcesAreRefusedTouchingOnlyTheBaseClock) {
    // A one-channel source at the board's word rate, so its frame rate equals the word rate.
    const auto one = [](TWave wave, std::vector<session::WaveChangeAt> changes = {}) {
        return session::GeneratedSource{{wave}, virtual_boards::kSampleRate, std::move(changes)};
    };
    const TWave sine = Wave(0, TFunction::Sine, 1000, 16384);
    // Each case is refused in Start; the text is a part of the message, and an empty text matches
    // any message.
    const struct {
        const char* name;
        session::GeneratedSource source;
        session::Error::Kind kind;
        std::string text;  // a part of the error's text
    } cases[] = {
        {"frequency above F / 2", one(Wave(0, TFunction::Sine, 5000.5, 100)),
         session::Error::Kind::WaveSetting, "channel 0: frequency"},
        {"a change above F / 2", one(sine, {{0, {.frequency = 6000}, TWhen::AtSeconds(1)}}),
         session::Error::Kind::WaveSetting, "change of channel 0: frequency"},
        {"a change of a channel not generated", one(sine, {{2, {.amplitude = 5}, TWhen::Next()}}),
         session::Error::Kind::WaveSetting, "channel 2 is not generated"},
        {"no channel", session::GeneratedSource{{}, virtual_boards::kSampleRate, {}},
         session::Error::Kind::WaveSetting, ""},
        {"a word rate above the base clock", session::GeneratedSource{{sine}, KVX_DEFAULT_BASE_CLOCK + 1, {}},
         session::Error::Kind::RateAboveClock, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log per case makes the one-access check below about this case alone.
        KVX_ClearLog(0);
        try {
            stream_.Start(0, c.source);
            ADD_FAILURE() << "not refused";
        } catch (const session::Error& error) {
            EXPECT_EQ(error.kind, c.kind);
            EXPECT_NE(std::string(error.what()).find(c.text), std::string::npos) << error.what();
        }
        EXPECT_FALSE(stream_.Running());
        // The only access is the read of the base clock, which the rate and half-frame-rate checks
        // need; no register is written before the refusal.
        const std::vector<Access> accesses = Accesses(BoardLog(0));
        ASSERT_EQ(accesses.size(), 1u);
        EXPECT_EQ(accesses[0].op, KVX_OP_IN32);
        EXPECT_EQ(accesses[0].offset, dac::RegBaseClock);
    }
}

}  // namespace
