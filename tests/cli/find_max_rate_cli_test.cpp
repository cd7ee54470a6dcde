// --find-max-rate with --wave and --play, in-process on a 1 MHz virtual board in manual time: each run's
// words are the source's from its start (the generator at rate / channels frames per second, the file from
// its first frame, looped), every rate is clean (nothing clocks until the stop's drain plays the FIFO out),
// and the table and the JSON carry the machine's wake-up and limit.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "cli/run_cli.h"
#include "cli/wave_option.h"
#include "session/max_rate.h"
#include "tests/support/board_drain_clock.h"
#include "tests/support/reference_generator.h"
#if defined(DACSTREAM_TEST_SOUND_FILES)
#include "tests/support/sound_files.h"
#endif
#include "tests/support/virtual_boards.h"
#include "virtual_board/korvex_virtual.h"

namespace {

using Json = nlohmann::ordered_json;

// The virtual board's clock; SetUp sets the drain clock to count it at 1000 counts per ms.
constexpr std::uint32_t kBaseClock = 1000000;
constexpr std::uint32_t kFifo = virtual_boards::kFifoWords;
constexpr std::size_t kRestWords = 4;  // after each run's frames, one per channel

// Never asks for a stop, so every run ends on its own. Each Wait sleeps for its timeout or 1 ms,
// whichever is shorter, and then reports no request.
class NoStops final : public cli::StopSignals {
  public:
    bool Wait(std::chrono::milliseconds timeout) override {
        std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(1)));
        return false;
    }
};

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

class FindMaxRateCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // One board at the 1 MHz clock. Board 0's capture is switched on with room for the 1 << 20
        // words that RunsCaptured reads back.
        ASSERT_EQ(virtual_boards::Configure({.boards = 1, .baseClock = kBaseClock}), 0);
        board_drain_clock::countsPerMs = kBaseClock / 1000;
        KVX_SetCapture(0, 1 << 20);
    }
    // Puts the drain clock back to the default base clock's rate, so that later tests do not
    // inherit the 1 MHz one.
    void TearDown() override { board_drain_clock::countsPerMs = KVX_DEFAULT_BASE_CLOCK / 1000; }

    ToolRun RunTool(std::vector<std::string> args) {
        // Every call is a --find-max-rate run of 0.005 s per run; the caller's arguments add the
        // source and any other options.
        for (const char* arg : {"--find-max-rate", "--find-seconds", "0.005"}) args.emplace_back(arg);
        std::ostringstream out, err;
        // The false is the progress flag: there is no terminal, so no status line is written.
        const int status = cli::RunCli(args, out, err, {stops_, false});
        return {status, out.str(), err.str()};
    }

    // Each run's words as the drain played them out: the FIFO it primed, then the rest words.
    static std::vector<std::vector<std::uint32_t>> RunsCaptured() {
        // Reads everything board 0 clocked out, and trims the buffer to the count that
        // KVX_ReadCapture returns.
        std::vector<std::uint32_t> clocked(1 << 20);
        clocked.resize(KVX_ReadCapture(0, clocked.data(), static_cast<std::uint32_t>(clocked.size())));
        // Each run should leave exactly one block of kFifo + kRestWords words, so any other total
        // means some run clocked more or fewer words.
        EXPECT_EQ(clocked.size() % (kFifo + kRestWords), 0u) << clocked.size();
        std::vector<std::vector<std::uint32_t>> runs;
        // Steps one block at a time and keeps the block's first kFifo words, dropping its rest
        // words; a trailing partial block is never taken.
        for (std::size_t at = 0; at + kFifo <= clocked.size(); at += kFifo + kRestWords)
            runs.emplace_back(clocked.begin() + static_cast<std::ptrdiff_t>(at),
                              clocked.begin() + static_cast<std::ptrdiff_t>(at + kFifo));
        return runs;
    }

    NoStops stops_;
    board_drain_clock::Installed drainClock_;
};

TEST_F(FindMaxRateCliTest, TheWaveChannelsStreamAtEachRateWithTheMachinesFiguresInTheJson) {
    // Two generator channels, 0 and 2, so channels 1 and 3 carry no wave.
    const std::vector<std::string> texts = {"0:sine,freq=1k,amp=30000", "2:square,freq=100,duty=25%"};
    std::vector<generator::TWave> waves;
    // The same texts are parsed here, so that the reference generator below gets the same waves
    // the tool reads.
    for (const std::string& text : texts) {
        cli::TWaveOption wave;
        ASSERT_EQ(cli::ParseWaveOption(text, wave), "");
        waves.push_back(wave.wave);
    }
    const ToolRun run = RunTool({"--wave", texts[0], "--wave", texts[1], "--find-runs", "2", "--json"});
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    EXPECT_EQ(run.err, "");
    const Json found = Json::parse(run.out);
    std::vector<std::string> keys;
    // The key order is checked as well as the keys, which works because Json is ordered_json and
    // keeps the order the keys were written in.
    for (const auto& [key, value] : found.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"board", "base_clock", "runs_per_rate", "run_seconds", "rates",
                                              "highest_clean_rate", "recommended_rate", "stopped", "failed",
                                              "source", "machine"}));
    EXPECT_EQ(found["source"], "generator");
    // One "rates" entry is expected per rung of the ladder for this clock, in ladder order.
    const std::vector<std::uint32_t> ladder = session::RateLadder(kBaseClock);
    ASSERT_EQ(found["rates"].size(), ladder.size());
    for (std::size_t i = 0; i < ladder.size(); ++i) {
        const Json& rate = found["rates"][i];
        SCOPED_TRACE(rate.dump());
        keys.clear();
        for (const auto& [key, value] : rate.items()) keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"rate", "runs", "clean_runs", "clean", "dry_wakeups",
                                                  "closest_margin_us", "refill_p99_us",
                                                  "machine_wake_p999_us", "skipped"}));
        EXPECT_EQ(rate["rate"], ladder[i]);
        // --find-runs 2, and both runs of every rate came out clean.
        EXPECT_EQ(rate["clean_runs"], 2);
        EXPECT_GE(rate["machine_wake_p999_us"].get<double>(), 1.0);
        EXPECT_TRUE(rate["skipped"].is_null());
    }
    const Json& machine = found["machine"];
    keys.clear();
    for (const auto& [key, value] : machine.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"wake_p999_us", "runs", "sleeper", "real_time", "fifo_words",
                                              "almost_empty_words", "almost_empty_given", "limit_rate",
                                              "highest_clean_of_limit"}));
    // Two runs per rung: the machine's figures are taken over every run of the whole ladder.
    EXPECT_EQ(machine["runs"], 2 * ladder.size());
    EXPECT_EQ(machine["fifo_words"], kFifo);
    // No --almost-empty was given here, so the level is a quarter of the FIFO.
    EXPECT_EQ(machine["almost_empty_words"], kFifo / 4);
    const double p999 = machine["wake_p999_us"].get<double>();
    EXPECT_GE(p999, 1.0);
    // The limit is the almost-empty words played out during one p99.9 wake-up: words divided by
    // seconds. For example, 1000 words over 500 us gives 2000000 words/s. kFifo / 4 is an integer
    // division, done before the conversion to double.
    EXPECT_DOUBLE_EQ(machine["limit_rate"].get<double>(), kFifo / 4 / (p999 * 1e-6));
    EXPECT_DOUBLE_EQ(machine["highest_clean_of_limit"].get<double>(),
                     found["highest_clean_rate"].get<double>() / machine["limit_rate"].get<double>());
    EXPECT_FALSE(machine["sleeper"].get<std::string>().empty());

    const auto runs = RunsCaptured();
    // The captured blocks come out in run order, two per rate, so run i belongs to rate ladder[i /
    // 2].
    ASSERT_EQ(runs.size(), 2 * ladder.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(ladder[i / 2]);
        // Each run starts the generator from its first frame, at the divisor the base clock gives
        // for that rate.
        EXPECT_EQ(runs[i],
                  ReferenceGenerator(waves, kBaseClock, kBaseClock / ladder[i / 2]).Words(kFifo / 2));
    }
}

#if defined(DACSTREAM_TEST_SOUND_FILES)
TEST_F(FindMaxRateCliTest, TheFileIsPlayedFromItsFirstFrameInEveryRunWithTheMachineLinesBelowTheTable) {
    namespace fs = std::filesystem;
    // The test's random seed goes into the file name, so runs with different seeds use different
    // files.
    const fs::path file =
        fs::temp_directory_path() /
        ("dacstream-find-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".wav");
    // 300 frames of two channels at a frame rate of its own, which the ladder replaces.
    std::vector<std::int16_t> samples;
    // Channel 0 rises by 7 from -1000 and ends at 1093, while channel 1 falls by 3 from 20000 and
    // ends at 19103; both stay well inside the int16 range.
    for (std::int16_t frame = 0; frame < 300; ++frame) {
        samples.push_back(static_cast<std::int16_t>(frame * 7 - 1000));
        samples.push_back(static_cast<std::int16_t>(20000 - frame * 3));
    }
    ASSERT_TRUE(WriteSoundFile(file.string(), 2, 8000, samples));
    // --almost-empty 1000 replaces the quarter-FIFO level, and the limit line then names 1000
    // words.
    const ToolRun run = RunTool({"--play", file.string(), "--almost-empty", "1000"});
    // Removed before any assertion, so that a failing assertion still leaves no file behind.
    fs::remove(file);
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    std::istringstream lines(run.out);
    std::vector<std::string> table;
    for (std::string line; std::getline(lines, line);) table.push_back(line);
    const std::vector<std::uint32_t> ladder = session::RateLadder(kBaseClock);
    // One header line, then one line per rate, then four lines: highest clean rate, recommended
    // rate, the machine's wake-up and the machine's limit.
    ASSERT_EQ(table.size(), ladder.size() + 5) << run.out;
    EXPECT_EQ(table[0], "   words/s  runs  clean  dry wake-ups  closest margin  refill p99  machine p99.9");
    for (std::size_t i = 0; i < ladder.size(); ++i) {
        EXPECT_EQ(table[i + 1].substr(0, 10), (std::ostringstream() << std::setw(10) << ladder[i]).str());
        EXPECT_NE(table[i + 1].find(" us  clean"), std::string::npos) << table[i + 1];
    }
    // Every rate ran clean, so the highest clean rate is the 1 MHz base clock itself.
    EXPECT_EQ(table[ladder.size() + 1], "highest clean rate: 1000000 words/s");
    EXPECT_EQ(table[ladder.size() + 2], "recommended rate: 500000 words/s");
    EXPECT_EQ(table[ladder.size() + 3].rfind("machine's wake-up p99.9: ", 0), 0u) << table[ladder.size() + 3];
    EXPECT_NE(table[ladder.size() + 3].find("(the median of 12 runs; a sleeper "), std::string::npos)
        << table[ladder.size() + 3];
    EXPECT_EQ(table[ladder.size() + 4].rfind("machine's limit: ", 0), 0u) << table[ladder.size() + 4];
    EXPECT_NE(table[ladder.size() + 4].find(" words/s (almost-empty level 1000 words, / "), std::string::npos)
        << table[ladder.size() + 4];
    EXPECT_NE(table[ladder.size() + 4].find("; the highest clean rate is "), std::string::npos);

    // The file looped: word w plays sample w % 600. Bits 16 and up carry the channel (at % 2 for
    // two interleaved channels), and the low 16 bits carry the sample offset by 32768. For
    // example, frame 0 gives 31768 on channel 0 and (1 << 16) | 52768 on channel 1.
    std::vector<std::uint32_t> expected;
    for (std::size_t word = 0; word < kFifo; ++word) {
        const std::size_t at = word % samples.size();
        expected.push_back((static_cast<std::uint32_t>(at % 2) << 16) |
                           static_cast<std::uint16_t>(samples[at] + 32768));
    }
    const auto runs = RunsCaptured();
    // No --find-runs was given, and the count here is three runs per rate.
    ASSERT_EQ(runs.size(), 3 * ladder.size());
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i], expected) << "run " << i;
}
#endif

}  // namespace
