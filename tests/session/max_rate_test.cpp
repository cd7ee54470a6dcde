// The search for the highest clean rate with each source, in manual time on a 1 MHz board: every run
// starts its source from its first word at the rate of the ladder (generated waves at rate / channels
// frames per second, a played table looped and read again), the machine's figures come with every run, a
// source that cannot stream at a rate skips it, and a refusal after the first rate ends the search as a
// failure, not as a stop. The stop's drain plays each run's FIFO out into the capture.
#include "session/max_rate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/board_drain_clock.h"
#include "tests/support/reference_generator.h"
#include "tests/support/table_source.h"
#include "tests/support/virtual_boards.h"
#include "tests/support/wave_of.h"
#include "virtual_board/korvex_virtual.h"

namespace {

using generator::TFunction;
using generator::TWave;

constexpr std::uint32_t kBaseClock = 1000000;
constexpr std::uint32_t kFifo = virtual_boards::kFifoWords;
// The rest words that follow each run's frames: one per channel 0 to 3.
constexpr std::size_t kRestWords = 4;

using test_waves::Wave;

class MaxRateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(virtual_boards::Configure({.boards = 1, .baseClock = kBaseClock}), 0);
        board_drain_clock::countsPerMs = kBaseClock / 1000;
        KVX_SetCapture(0, 1 << 20);
    }
    void TearDown() override { board_drain_clock::countsPerMs = KVX_DEFAULT_BASE_CLOCK / 1000; }

    session::MaxRateResult Find(session::WordSource source, int runs,
                                const std::function<void(const session::RateTrial&)>& onTrial = {}) {
        session::MaxRateSettings settings;
        settings.source = std::move(source);
        settings.runs = runs;
        settings.runTime = std::chrono::milliseconds(5);
        return session::FindMaxRate(
            settings, [](std::chrono::milliseconds) { return false; }, onTrial);
    }

    // Each run's words as the drain played them out: the FIFO it primed, then the rest words.
    static std::vector<std::vector<std::uint32_t>> RunsCaptured() {
        std::vector<std::uint32_t> clocked(1 << 20);
        clocked.resize(KVX_ReadCapture(0, clocked.data(), static_cast<std::uint32_t>(clocked.size())));
        std::vector<std::vector<std::uint32_t>> runs;
        for (std::size_t at = 0; at + kFifo <= clocked.size(); at += kFifo + kRestWords)
            runs.emplace_back(clocked.begin() + static_cast<std::ptrdiff_t>(at),
                              clocked.begin() + static_cast<std::ptrdiff_t>(at + kFifo));
        EXPECT_EQ(clocked.size() % (kFifo + kRestWords), 0u) << clocked.size();
        return runs;
    }

    // Every run counted, clean in manual time (nothing clocks until the drain), with the machine's figure.
    static void ExpectRunsWithFigures(const session::MaxRateResult& result, int runs) {
        std::size_t figures = 0;
        for (const session::RateTrial& trial : result.trials) {
            if (trial.skipped) continue;
            SCOPED_TRACE(trial.rate);
            EXPECT_EQ(trial.runs, runs);
            EXPECT_TRUE(trial.clean());
            ASSERT_EQ(trial.machineWakeP999Us.size(), static_cast<std::size_t>(runs));
            for (const double us : trial.machineWakeP999Us) EXPECT_GE(us, 1.0);
            figures += trial.machineWakeP999Us.size();
        }
        const session::MachineLimit& machine = result.machine;
        EXPECT_EQ(machine.runs, figures);
        EXPECT_EQ(machine.fifoWords, static_cast<std::int32_t>(kFifo));
        EXPECT_EQ(machine.almostEmptyWords, kFifo / 4);
        EXPECT_FALSE(machine.almostEmptyGiven);
        EXPECT_NE(machine.priority.kind, platform::PriorityGrant::None);
        ASSERT_TRUE(machine.wakeP999Us && machine.limitHz && machine.highestCleanOfLimit);
        EXPECT_DOUBLE_EQ(*machine.limitHz, machine.almostEmptyWords / (*machine.wakeP999Us * 1e-6));
        EXPECT_DOUBLE_EQ(*machine.highestCleanOfLimit, *result.highestClean / *machine.limitHz);
    }

    board_drain_clock::Installed drainClock_;
};

TEST_F(MaxRateTest, GeneratedWavesStartAfreshAtEachRatesFrameRate) {
    const std::vector<TWave> waves = {Wave(0, TFunction::Sine, 1000, 30000),
                                      Wave(2, TFunction::Triangle, 250, 20000)};
    const session::MaxRateResult result = Find(session::GeneratedSource{waves, 0}, 2);
    const std::vector<std::uint32_t> ladder = session::RateLadder(kBaseClock);
    ASSERT_EQ(result.trials.size(), ladder.size());
    ExpectRunsWithFigures(result, 2);
    EXPECT_EQ(result.highestClean, ladder.back());

    const auto runs = RunsCaptured();
    ASSERT_EQ(runs.size(), 2 * ladder.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::uint32_t rate = ladder[i / 2];
        SCOPED_TRACE(rate);
        EXPECT_EQ(runs[i], ReferenceGenerator(waves, kBaseClock, kBaseClock / rate).Words(kFifo / 2));
    }
}

TEST_F(MaxRateTest, APlayedTableIsReadAgainAndLoopedInEachRun) {
    // 300 frames of two channels: shorter than a FIFO, so each run loops it.
    std::vector<std::uint16_t> table;
    for (std::uint16_t frame = 0; frame < 300; ++frame) {
        table.push_back(static_cast<std::uint16_t>(1000 + frame));
        table.push_back(static_cast<std::uint16_t>(60000 - frame));
    }
    TableSource source(samples::TSampleKind::Unsigned16, 2, table);
    session::PlayedSource played;
    played.source = &source;
    played.frameRate = 1;  // the ladder's, not this
    const session::MaxRateResult result = Find(played, 2);
    const std::vector<std::uint32_t> ladder = session::RateLadder(kBaseClock);
    ASSERT_EQ(result.trials.size(), ladder.size());
    ExpectRunsWithFigures(result, 2);

    std::vector<std::uint32_t> expected;
    for (std::size_t word = 0; word < kFifo; ++word) {
        const std::size_t at = word % table.size();
        expected.push_back((static_cast<std::uint32_t>(at % 2) << 16) | table[at]);
    }
    const auto runs = RunsCaptured();
    ASSERT_EQ(runs.size(), 2 * ladder.size());
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i], expected) << "run " << i;
}

TEST_F(MaxRateTest, RatesASourceCannotStreamAtAreSkippedAndNoneAtAllIsTheRefusal) {
    // 100 kHz on two channels: above half the frame rate at 125000 and 250000 words/s.
    const std::vector<TWave> fast = {Wave(0, TFunction::Sine, 100000, 30000),
                                     Wave(1, TFunction::Sine, 10, 1)};
    const session::MaxRateResult result = Find(session::GeneratedSource{fast, 0}, 1);
    ASSERT_EQ(result.trials.size(), 4u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(result.trials[i].skipped) << i;
        EXPECT_EQ(result.trials[i].runs, 0);
        EXPECT_FALSE(result.trials[i].clean());
        EXPECT_TRUE(result.trials[i].machineWakeP999Us.empty());
    }
    EXPECT_NE(result.trials[0].skipped->find("above half the frame rate"), std::string::npos)
        << *result.trials[0].skipped;
    EXPECT_TRUE(result.trials[2].clean() && result.trials[3].clean());
    EXPECT_EQ(result.highestClean, 1000000u);
    EXPECT_EQ(result.recommended, 500000u);
    EXPECT_EQ(RunsCaptured().size(), 2u);

    const std::vector<TWave> tooFast = {Wave(0, TFunction::Sine, 900000, 30000)};
    try {
        Find(session::GeneratedSource{tooFast, 0}, 1);
        ADD_FAILURE() << "no rate streams it";
    } catch (const session::Error& error) {
        EXPECT_EQ(error.kind, session::Error::Kind::WaveSetting);
    }
}

// A start refused after the first rate (here the board taken by another stream) ends the search with
// what it had, as a failure: neither a stop request nor a clean end.
TEST_F(MaxRateTest, ALaterRefusalEndsTheSearchAsAFailure) {
    session::Stream other;
    const session::MaxRateResult result =
        Find(session::CosineSource{16384, 0, 100}, 1, [&other](const session::RateTrial&) {
            if (!other.Running()) other.Start(0, session::CosineSource{16384, 10000, 100});
        });
    other.Stop();
    ASSERT_EQ(result.trials.size(), 1u);
    EXPECT_FALSE(result.stopped);
    ASSERT_TRUE(result.failed);
    EXPECT_NE(result.failed->find("streaming already"), std::string::npos) << *result.failed;
}

}  // namespace
