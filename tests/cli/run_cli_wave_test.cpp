// dacstream-cli's --wave and --at, in-process on the virtual board in manual time: the clocked words are the
// generator's definition, a change lands on the frame its time names, and bad input is a usage error naming
// its option before any driver call.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "board/dac_registers.h"
#include "cli/run_cli.h"
#include "session/board_claims.h"
#include "stream/stream.h"
#include "tests/support/board_log.h"
#include "tests/support/fake_drain_clock.h"
#include "tests/support/reference_generator.h"
#include "tests/support/virtual_boards.h"
#include "tests/support/wave_of.h"
#include "virtual_board/korvex_virtual.h"

namespace {

using namespace dac;
using Json = nlohmann::json;

// Stop requests by script, as the tool's wait loop asks for them; stopped after a while in any case, so
// that a broken build cannot hang.
class ScriptedStops final : public cli::StopSignals {
  public:
    // Gets the zero-based index of each Wait call; true asks the tool to stop. The default never
    // stops, so only the 30 s guard would end the run.
    std::function<bool(int call)> script = [](int) { return false; };

    // Numbers the call, asks the script, then the guard; otherwise sleeps 100 µs and returns
    // false, so the tool's loop keeps polling.
    bool Wait(std::chrono::milliseconds) override {
        const int call = calls_++;
        if (script(call)) return true;
        if (std::chrono::steady_clock::now() - created_ > std::chrono::seconds(30)) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        return false;
    }

  private:
    // Counts from 0 for each RunTool, since every run builds a fresh ScriptedStops, which also
    // restarts the 30 s guard.
    int calls_ = 0;
    std::chrono::steady_clock::time_point created_ = std::chrono::steady_clock::now();
};

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

class RunCliWaveTest : public ::testing::Test {
  protected:
    // Two boards, so tests can address boards 0 and 1.
    void SetUp() override { ASSERT_EQ(virtual_boards::Configure({.boards = 2}), 0); }

    // Runs the tool in-process with string streams in place of stdout and stderr, under a copy of
    // the fixture's current script.
    ToolRun RunTool(const std::vector<std::string>& args) {
        ScriptedStops stops;
        stops.script = script_;
        std::ostringstream out, err;
        const int status = cli::RunCli(args, out, err, {stops, false});
        return {status, out.str(), err.str()};
    }

    // The words the tool's stream on the board has written so far.
    static std::int64_t OutCount(std::int64_t board) {
        const TStream* stream = session::StreamOn(board);
        // -1 when the board has no stream, so it never equals a word count.
        return stream != nullptr ? stream->State().OutCount.load() : -1;
    }

    // Until the stream on the board has written words and sleeps on the interrupt.
    static void AwaitWait(std::int64_t words, std::int64_t board = 0) {
        ASSERT_TRUE(Eventually([&] { return OutCount(board) == words; })) << OutCount(board);
        ASSERT_GT(KVX_AwaitWaiter(board, 20000), 0);
    }

    // By default the tool is asked to stop at its first wait.
    std::function<bool(int)> script_ = [](int) { return true; };
    fake_drain_clock::Installed drainClock_;
};

using test_waves::Wave;

TEST_F(RunCliWaveTest, TwoChannelsComeBackAsDefinedWithTheChangeOnTheFrameItsTimeNames) {
    // 10,000 words a second on two channels: F = 5,000 frames a second, so 1.2 s is frame 6,000, in the
    // refill after the first interrupt.
    constexpr std::uint32_t kFifo = virtual_boards::kFifoWords;
    // The refill writes whole frames: 6,144 of the 6,145 words of room.
    constexpr std::uint32_t kRefilled = virtual_boards::kWordsToFirstIrq / 2 * 2;
    KVX_SetCapture(0, 1 << 20);
    // Only call 0 drives the board: the initial fill, time to the first interrupt, the refill,
    // then draining. Every later call stops at once.
    script_ = [](int call) {
        if (call > 0) return true;
        AwaitWait(kFifo);
        // Enough counts to take the fill below the interrupt level, so the stream wakes and
        // refills.
        KVX_AdvanceTime(0, virtual_boards::kCountsToFirstIrq);
        AwaitWait(kFifo + kRefilled);
        // Everything written is clocked out before the stop.
        KVX_AdvanceTime(0, std::uint64_t{kFifo} * virtual_boards::kDivisor);
        return true;
    };
    // Two waves, on channels 0 and 2, make two words a frame. The --at changes channel 0's
    // frequency and amplitude at 1.2 s.
    const ToolRun run =
        RunTool({"--rate", "10000", "--wave", "0:sine,freq=120,amp=30000", "--wave",
                 "2:square,freq=45,amp=20000,duty=25%", "--at", "1.2:0:freq=300,amp=10000", "--json"});
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;

    // "25%" on the command line is a duty of 0.25.
    generator::TWave square = Wave(2, generator::TFunction::Square, 45, 20000);
    square.duty = 0.25;
    // The reference is built from the base clock and divisor, so it follows the rate the board
    // actually clocks.
    ReferenceGenerator reference({Wave(0, generator::TFunction::Sine, 120, 30000), square},
                                 KVX_DEFAULT_BASE_CLOCK, virtual_boards::kDivisor);
    // 1.2 s × 5,000 frames a second = frame 6,000.
    reference.ChangeAt(6000, 0, {.frequency = 300, .amplitude = 10000});
    std::vector<std::uint32_t> clocked(1 << 20);
    // Shrinks the buffer to the number of words the capture held.
    clocked.resize(KVX_ReadCapture(0, clocked.data(), static_cast<std::uint32_t>(clocked.size())));
    ASSERT_EQ(clocked.size(), kFifo + kRefilled);
    // Two words a frame, so size / 2 frames are compared.
    EXPECT_EQ(clocked, reference.Words(clocked.size() / 2));

    const Json summary = Json::parse(run.out);
    const Json& source = summary["source"];
    EXPECT_EQ(source["kind"], "generator");
    EXPECT_EQ(source["frame_rate_hz"], 5000.0);
    // The channel-2 wave is the second entry, at index 1.
    ASSERT_EQ(source["channels"].size(), 2u);
    EXPECT_EQ(source["channels"][0]["channel"], 0);
    EXPECT_EQ(source["channels"][0]["function"], "sine");
    EXPECT_EQ(source["channels"][0]["frequency_requested"], 300.0) << "the settings after the change";
    EXPECT_EQ(source["channels"][0]["amplitude_code"], 10000.0);
    EXPECT_EQ(source["channels"][1]["function"], "square");
    EXPECT_EQ(source["channels"][1]["duty"], 0.25);
    EXPECT_EQ(source["channels"][1]["clipped_samples"], 0);
    ASSERT_EQ(summary["changes"].size(), 1u);
    const Json& change = summary["changes"][0];
    EXPECT_EQ(change["channel"], 0);
    // The change was applied on the frame it asked for, with no lateness.
    EXPECT_EQ(change["requested_frame"], 6000);
    EXPECT_EQ(change["applied_frame"], 6000);
    EXPECT_EQ(change["late_frames"], 0);
    EXPECT_TRUE(change["out_after_ms"].is_number());
    EXPECT_EQ(summary["rate_requested"], 10000);
}

TEST_F(RunCliWaveTest, SeveralBoardsEachGenerateTheWaves) {
    // Two --board options give a JSON array with one summary for each board. There is no --at, so
    // each summary's change list is empty.
    const ToolRun run = RunTool({"--board", "0", "--board", "1", "--wave", "1:triangle,freq=10", "--json"});
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    const Json summaries = Json::parse(run.out);
    ASSERT_EQ(summaries.size(), 2u);
    for (const Json& summary : summaries) {
        EXPECT_EQ(summary["source"]["kind"], "generator");
        EXPECT_EQ(summary["source"]["channels"][0]["function"], "triangle");
        EXPECT_EQ(summary["changes"], Json::array());
    }
    // The second summary is board 1's.
    EXPECT_EQ(summaries[1]["board"], 1);
}

TEST_F(RunCliWaveTest, BadInputIsAUsageErrorNamingTheOptionBeforeAnyDriverCall) {
    // Each case holds the arguments and the message that must appear between the tool's prefix and
    // the --help hint.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--wave", "0:sawtooth"},
         "--wave \"0:sawtooth\": unknown function \"sawtooth\" (one of sine, square, triangle, ramp, pulse, "
         "dc, "
         "noise, arbitrary)."},
        {{"--wave", "0:sine,gain=2"}, "--wave \"0:sine,gain=2\": unknown key \"gain\"."},
        {{"--wave", "0:square,duty=1.5"}, "--wave \"0:square,duty=1.5\": duty 1.5 is outside 0 to 1."},
        {{"--wave", "0:square,duty=-1%"}, "--wave \"0:square,duty=-1%\": duty -0.01 is outside 0 to 1."},
        {{"--wave", "1:sine", "--wave", "1:dc"}, "--wave \"1:dc\": channel 1 is given twice."},
        {{"--wave", "4:sine"}, "--wave \"4:sine\": the channel \"4\" is not one of 0 to 3."},
        {{"--wave", "0:sine,amp=32769"},
         "--wave \"0:sine,amp=32769\": amplitude 32769 is outside 0 to 32768."},
        {{"--wave", "0:sine", "--at", "1:2:amp=5"},
         "--at \"1:2:amp=5\": channel 2 is not generated (no --wave 2:...)."},
        {{"--wave", "0:sine", "--at", "-0.5:0:amp=5"},
         "--at \"-0.5:0:amp=5\": the time -0.5 s is before the clock started."},
        {{"--at", "1:0:amp=5"}, "--at requires --wave."},
        {{"--wave", "0:sine", "--play", "-"}, "--play excludes --wave."},
        {{"--wave", "0:sine", "--amplitude", "5"}, "--amplitude excludes --wave."},
        {{"--wave", "0:sine", "--samples", "4"}, "--samples excludes --wave."},
        {{"--wave", "0:sine", "--write", "4"}, "--write excludes --wave."},
        {{"--list", "--wave", "0:sine"}, "--list excludes --wave."},
    };
    for (const auto& usage : cases) {
        SCOPED_TRACE(usage.message);
        const ToolRun run = RunTool(usage.args);
        EXPECT_EQ(run.status, cli::kExitUsage);
        // Each message ends with its own period. The tool adds the prefix and a space before the
        // hint.
        EXPECT_EQ(run.err, "dacstream-cli: " + usage.message + " Run with --help for more information.\n");
        EXPECT_EQ(run.out, "");
    }
    // Checked after all the cases: no case reached either board's driver.
    EXPECT_TRUE(BoardLog(0).empty());
    EXPECT_TRUE(BoardLog(1).empty());
}

// The frame rate depends on the board's base clock, so this check can only run after that register
// is read.
TEST_F(RunCliWaveTest, AFrequencyAboveHalfTheFrameRateIsRefusedOnceTheClockIsKnown) {
    // Two channels at 10,000 words a second: F / 2 = 2,500 Hz.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--wave", "0:sine,freq=2.6k", "--wave", "1:dc"},
         "--wave \"0:sine,freq=2.6k\": frequency 2600 Hz is above half the frame rate (2500 Hz)"},
        {{"--wave", "0:sine", "--wave", "1:dc", "--at", "2:1:freq=3k"},
         "--at \"2:1:freq=3k\": frequency 3000 Hz is above half the frame rate (2500 Hz)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Cleared for each case, so each case's log shows only its own run.
        KVX_ClearLog(0);
        std::vector<std::string> args = c.args;
        // --rate 10000 over two channels gives 5,000 frames a second, so the limit is 2,500 Hz.
        // "2.6k" and "3k" are read as 2,600 and 3,000 Hz.
        args.insert(args.end(), {"--rate", "10000"});
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, cli::kExitUsage);
        // These messages have no period, unlike the earlier ones; the tool adds ". Run with
        // --help…".
        EXPECT_EQ(run.err, "dacstream-cli: " + c.message + ". Run with --help for more information.\n");
        // The log must hold exactly one access: the 32-bit read of RegBaseClock, returning
        // 40000000.
        EXPECT_EQ(Accesses(BoardLog(0)), (std::vector<Access>{{KVX_OP_IN32, RegBaseClock, 40000000}}))
            << "nothing after the base clock's read";
    }
}

}  // namespace
