// dacstream-scpi's instrument on the virtual board in manual time: a channel whose output is off is held
// at mid-scale while its phase runs on, one message's changes of several channels land on one frame, what
// a running generator cannot change is refused with nothing changed, and the engine's failures reach the
// error queues with the command line's texts.
#include "scpi/session_instrument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "summary/stream_summary.h"
#include "tests/support/board_log.h"
#include "tests/support/fake_drain_clock.h"
#include "tests/support/reference_generator.h"
#include "tests/support/virtual_boards.h"
#include "virtual_board/korvex_virtual.h"

namespace {

using generator::TFunction;
using scpi::ChannelSettings;
using scpi::InstrumentBatch;
using scpi::Waveform;

ChannelSettings Sine(double hz, double amplitude) {
    ChannelSettings settings;
    settings.function = Waveform::kSine;
    settings.frequencyHz = hz;
    settings.amplitudeCode = amplitude;
    return settings;
}

generator::TWave Wave(int channel, double hz, double amplitude) {
    generator::TWave wave;
    wave.channel = channel;
    wave.function = TFunction::Sine;
    wave.frequency = hz;
    wave.amplitude = amplitude;
    wave.symmetry = 0.5;
    return wave;
}

// Channels 0 and 1 as given, 2 and 3 at their defaults, at the virtual board's 10,000 words/s.
InstrumentBatch StartBatch(const ChannelSettings& first, const ChannelSettings& second, bool secondOn) {
    InstrumentBatch batch;
    for (int n = 0; n < scpi::kChannels; ++n) batch.channels[n] = ChannelSettings{};
    batch.channels[0] = first;
    batch.channels[1] = second;
    batch.outputs[0] = true;
    batch.outputs[1] = secondOn;
    batch.wordRate = virtual_boards::kSampleRate;
    return batch;
}

class SessionInstrumentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(virtual_boards::Configure({.boards = 1}), 0);
        instrument_ = std::make_unique<scpi::SessionInstrument>(0, "Virtual DAC 0");
        KVX_SetCapture(0, 1 << 20);
    }
    void TearDown() override { instrument_->Stop(); }

    void Start(const InstrumentBatch& batch) {
        ASSERT_EQ(instrument_->Apply(batch), std::nullopt);
        ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
    }
    // Lets the board play until the next refill has been written and the thread waits again.
    void NextRefill() {
        const std::uint64_t before = instrument_->Figures().wordsWritten;
        KVX_AdvanceTime(0, virtual_boards::kCountsToFirstIrq);
        ASSERT_TRUE(Eventually([&] { return instrument_->Figures().wordsWritten > before; }));
        ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
    }
    // Plays out what was written, stops, and compares the clocked words with the reference's.
    void StopAndCompare(ReferenceGenerator& reference) {
        const std::uint64_t written = instrument_->Figures().wordsWritten;
        KVX_AdvanceTime(0, std::uint64_t{virtual_boards::kFifoWords} * virtual_boards::kDivisor);
        instrument_->Stop();
        std::vector<std::uint32_t> clocked(1 << 20);
        clocked.resize(KVX_ReadCapture(0, clocked.data(), static_cast<std::uint32_t>(clocked.size())));
        ASSERT_GE(clocked.size(), written);
        const std::vector<std::uint32_t> expected = reference.Words(written / scpi::kChannels);
        for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(clocked[i], expected[i]) << "word " << i;
    }

    fake_drain_clock::Installed drainClock_;
    std::unique_ptr<scpi::SessionInstrument> instrument_;
};

std::vector<generator::TWave> DefinedWaves(double firstAmplitude, double secondAmplitude) {
    return {Wave(0, 120, firstAmplitude), Wave(1, 75, secondAmplitude), Wave(2, 1000, 0), Wave(3, 1000, 0)};
}

TEST_F(SessionInstrumentTest, AnOutputOffIsHeldAtMidScaleAndJoinsInPhaseWhenSwitchedOn) {
    Start(StartBatch(Sine(120, 30000), Sine(75, 20000), false));
    NextRefill();
    InstrumentBatch on;
    on.outputs[1] = true;
    ASSERT_EQ(instrument_->Apply(on), std::nullopt);
    NextRefill();
    NextRefill();
    const auto reports = instrument_->ChangeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].channel, 1);
    EXPECT_GT(reports[0].appliedFrame, 0u);
    // Its phase ran from the stream's start: the definition with the amplitude alone changed.
    ReferenceGenerator reference(DefinedWaves(30000, 0), KVX_DEFAULT_BASE_CLOCK, virtual_boards::kDivisor);
    reference.ChangeAt(reports[0].appliedFrame, 1, {.amplitude = 20000});
    StopAndCompare(reference);
}

TEST_F(SessionInstrumentTest, TheMarginBeforeTheFirstWakeUpIsTheFullFIFONotAnEmptyOne) {
    Start(StartBatch(Sine(120, 30000), Sine(75, 20000), true));
    // The clock runs, in manual time no word has played out and no wake-up has read the fill.
    const scpi::StreamFigures first = instrument_->Figures();
    EXPECT_EQ(first.marginWords, static_cast<std::uint64_t>(KVX_DEFAULT_FIFO_WORDS));
    EXPECT_DOUBLE_EQ(first.marginMicroseconds,
                     double{KVX_DEFAULT_FIFO_WORDS} * 1e6 / virtual_boards::kSampleRate);
    // After a wake-up the figure is the fill it read, below the level.
    NextRefill();
    EXPECT_LT(instrument_->Figures().marginWords, static_cast<std::uint64_t>(KVX_DEFAULT_FIFO_WORDS));
}

TEST_F(SessionInstrumentTest, OneMessageOfSeveralChannelsLandsOnOneFrame) {
    Start(StartBatch(Sine(120, 30000), Sine(75, 20000), true));
    InstrumentBatch change;
    change.channels[0] = Sine(200, 30000);
    change.channels[1] = Sine(300, 10000);
    ASSERT_EQ(instrument_->Apply(change), std::nullopt);
    for (int i = 0; i < 4; ++i) NextRefill();
    const auto reports = instrument_->ChangeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].appliedFrame, reports[1].appliedFrame);
    EXPECT_EQ(reports[0].lateFrames + reports[1].lateFrames, 0u);
    // The live stream's summary, with its changes so far.
    const auto live = instrument_->SummaryJson();
    ASSERT_TRUE(live);
    EXPECT_NE(live->find("\"ended\":\"running\""), std::string::npos) << *live;
    EXPECT_NE(live->find("\"applied_frame\":" + std::to_string(reports[0].appliedFrame)), std::string::npos)
        << *live;
    EXPECT_EQ(live->find('\n'), std::string::npos);
    ReferenceGenerator reference(DefinedWaves(30000, 20000), KVX_DEFAULT_BASE_CLOCK,
                                 virtual_boards::kDivisor);
    reference.ChangeAt(reports[0].appliedFrame, 0, {.frequency = 200});
    reference.ChangeAt(reports[0].appliedFrame, 1, {.frequency = 300, .amplitude = 10000});
    StopAndCompare(reference);
}

TEST_F(SessionInstrumentTest, WhatARunningStreamCannotTakeIsRefusedWithNothingChanged) {
    Start(StartBatch(Sine(120, 30000), Sine(75, 20000), true));
    struct Refused {
        const char* what;
        InstrumentBatch batch;
        const char* says;
    };
    ChannelSettings sweep = Sine(120, 30000);
    sweep.sweep.on = true;
    ChannelSettings seed = Sine(120, 30000);
    seed.seed = 7;
    ChannelSettings tooFast = Sine(2000, 30000);  // above half the frame rate of 2,500
    std::vector<Refused> cases(4);
    cases[0] = {"a sweep", {}, "SWEep cannot change while an output is on"};
    cases[0].batch.channels[0] = sweep;
    cases[1] = {"a seed", {}, "FUNCtion:NOISe:SEED cannot change while an output is on"};
    cases[1].batch.channels[0] = seed;
    cases[2] = {"a frequency above half the frame rate, beside a sound change", {}, "channel 2: "};
    cases[2].batch.channels[0] = Sine(200, 30000);
    cases[2].batch.channels[1] = tooFast;
    cases[3] = {"the rate", {}, "SRATe while an output is on"};
    cases[3].batch.wordRate = 20000;
    for (const Refused& refused : cases) {
        const auto text = instrument_->Apply(refused.batch);
        ASSERT_TRUE(text) << refused.what;
        EXPECT_NE(text->find(refused.says), std::string::npos) << refused.what << ": " << *text;
    }
    NextRefill();
    NextRefill();
    EXPECT_TRUE(instrument_->ChangeReports().empty()) << "a refused message changed a channel";
    ReferenceGenerator reference(DefinedWaves(30000, 20000), KVX_DEFAULT_BASE_CLOCK,
                                 virtual_boards::kDivisor);
    StopAndCompare(reference);
}

TEST_F(SessionInstrumentTest, TheEnginesFailuresReachTheErrorQueuesWithTheCommandLinesTexts) {
    Start(StartBatch(Sine(120, 30000), Sine(75, 20000), true));
    KVX_SetWriteError(0, 5);
    KVX_AdvanceTime(0, virtual_boards::kCountsToFirstIrq);
    std::vector<scpi::DeviceEvent> events;
    ASSERT_TRUE(Eventually([&] {
        events = instrument_->TakeEvents();
        return !events.empty();
    }));
    KVX_SetWriteError(0, 0);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].kind, scpi::DeviceEvent::Kind::kFifoWriteFailed);
    EXPECT_FALSE(events[0].text.empty());
    EXPECT_FALSE(events[0].streamStopped);

    KVX_SetWaitError(0, 31);
    KVX_AdvanceTime(0, virtual_boards::kCountsToFirstIrq);
    ASSERT_TRUE(Eventually([&] {
        events = instrument_->TakeEvents();
        return !events.empty();
    }));
    KVX_SetWaitError(0, 0);
    const scpi::DeviceEvent& ended = events.back();
    EXPECT_EQ(ended.kind, scpi::DeviceEvent::Kind::kInterruptWaitFailed);
    EXPECT_EQ(ended.text, summary::FailedWaitText(31));
    EXPECT_TRUE(ended.streamStopped);
    EXPECT_TRUE(instrument_->Figures().streamed);
    ASSERT_TRUE(instrument_->SummaryJson());
    EXPECT_NE(instrument_->SummaryJson()->find("\"board\":0"), std::string::npos);
    // The outputs are off: the next on starts a new stream.
    EXPECT_EQ(instrument_->Apply(StartBatch(Sine(120, 30000), Sine(75, 20000), false)), std::nullopt);
}

}  // namespace
