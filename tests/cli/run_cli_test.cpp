// dacstream-cli's body, in-process on the virtual board in manual time: its stream is the window's Go and
// Stop, its words the plain formula's, and every way out has its status and its text.
#include "cli/run_cli.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "board/dac_registers.h"
#include "cli/cli_options.h"
#include "platform/window_message.h"
#include "session/board_claims.h"
#include "stream/board_list.h"
#include "stream/driver_library.h"
#include "stream/fifo_refill.h"
#include "stream/notifications.h"
#include "stream/stream.h"
#include "stream/stream_control.h"
#include "stream/stream_state.h"
#include "summary/stream_record.h"
#include "summary/stream_summary.h"
#include "tests/support/allocation_limit.h"
#include "tests/support/board_log.h"
#include "tests/support/fake_drain_clock.h"
#include "tests/support/reference_synthesis.h"
#if defined(DACSTREAM_TEST_SOUND_FILES)
#include "tests/support/sound_files.h"
#endif
#include "tests/support/virtual_boards.h"
#include "virtual_board/korvex_virtual.h"

namespace {

using namespace dac;
using Json = nlohmann::json;

// Stop requests by script: each Wait runs the script with the number of the call, from 0. A script that
// never stops the tool is stopped after a while, so that a broken build cannot hang.
class ScriptedStops final : public cli::StopSignals {
  public:
    // By default the script never asks for a stop, which leaves a run to the 30 s guard in Wait.
    std::function<bool(int call)> script = [](int) { return false; };

    bool Wait(std::chrono::milliseconds) override {
        // The script sees the call's number before the increment, so the first call is 0. The
        // count goes on across every RunTool in one test.
        const int call = calls_++;
        if (script(call)) return true;
        // The guard counts from the object's creation. gtest makes a fresh fixture for each test,
        // so this is 30 s per test and not per run.
        if (std::chrono::steady_clock::now() - created_ > std::chrono::seconds(30)) return true;
        // Sleeps 100 us whatever the timeout asked for, so the tool polls again soon without
        // spinning.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        return false;
    }

  private:
    int calls_ = 0;
    std::chrono::steady_clock::time_point created_ = std::chrono::steady_clock::now();
};

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

class RunCliTest : public ::testing::Test {
  protected:
    // Two virtual boards for every test, unless the test calls Configure again.
    void SetUp() override { Configure(2); }

    // Stops the window's stream after each test; the first test starts one with StartStream.
    void TearDown() override { StopStream(); }

    // Also called between runs within a test, so that each run starts on freshly configured
    // boards. Tests compare a board's log against one run's accesses, so each run needs its own
    // fresh log.
    static void Configure(std::int32_t boards) {
        ASSERT_EQ(virtual_boards::Configure({.boards = boards}), 0);
    }

    // progress stands for a terminal; with it false the tool writes no status line.
    ToolRun RunTool(const std::vector<std::string>& args, bool progress = false) {
        std::ostringstream out, err;
        const int status = cli::RunCli(args, out, err, {stops_, progress});
        return {status, out.str(), err.str()};
    }

    // The state record of the tool's stream on the board, or the window's while the tool streams to none.
    static TStreamState& ToolState(std::int64_t board = 0) {
        TStream* stream = session::StreamOn(board);
        return stream != nullptr ? stream->State() : StreamState;
    }

    // Waits until the streaming thread sleeps on the interrupt with outCount words written.
    static void AwaitWait(std::int64_t outCount, std::int64_t board = 0) {
        // Both steps are needed. OutCount can reach the count before the thread sleeps, so the
        // waiter check confirms that it sleeps on the interrupt. Only then is advancing time sure
        // to wake it.
        ASSERT_TRUE(Eventually([&] { return ToolState(board).OutCount == outCount; }))
            << ToolState(board).OutCount;
        ASSERT_GT(KVX_AwaitWaiter(board, 20000), 0) << "the thread never waited for the interrupt";
    }

    // Counts board 0's block writes that returned nonzero, from the virtual board's log.
    static std::size_t FailedWrites() {
        std::size_t failed = 0;
        for (const auto& entry : BoardLog(0)) failed += entry.op == KVX_OP_OUTS32 && entry.result != 0;
        return failed;
    }

    ScriptedStops stops_;
    // Installed for each test's life, so that the drain's pauses go through the fake clock; the
    // second-stop test reads its Sleeps count.
    fake_drain_clock::Installed drainClock_;
};

// 6145 words played from a full FIFO of 8192 leave 2047, below the level of 2048: one interrupt, one
// refill of 6145.
constexpr std::uint64_t kPlayed = virtual_boards::kWordsToFirstIrq;

TEST_F(RunCliTest, StreamIsTheWindowsGoAndStopWithThePlainFormulasWords) {
    // With no --amplitude-code, the tool's percentage becomes the code that the window's
    // StreamState is given below.
    const std::uint32_t amplitude = cli::AmplitudeCode(37);
    EXPECT_EQ(amplitude, 12124u) << "37 % of 32767 is 12123.79";
    // 40 MHz / 125000 = 320 exactly, so the board clocks exactly the rate asked.
    const std::uint32_t divisor = 40000000 / 125000;
    std::vector<std::uint32_t> fifoAfterRefill;
    // Waits for the 8192-word prime, advances the board by the clock counts of 6145 words at
    // divisor 320, waits for the one refill, and then takes a snapshot of the FIFO.
    const auto playOneRefill = [&] {
        AwaitWait(8192);
        KVX_AdvanceTime(0, kPlayed * divisor);
        AwaitWait(8192 + kPlayed);
        fifoAfterRefill = FifoWords(0, 8192);
    };

    // The window's Go and Stop with the same settings.
    StreamState.Amplitude = amplitude;
    StreamState.SampleRate = 125000;
    StreamState.WaveSamples = 100;
    StartStream(0);
    playOneRefill();
    StopStream();
    // Taken before Configure, which starts a fresh log for the tool's run.
    const auto windowAccesses = AccessesWithoutAborts(BoardLog(0));

    Configure(2);
    // Only the first Wait plays the refill and asks for the stop; the stop sequence then runs with
    // the FIFO as the refill left it.
    stops_.script = [&](int call) {
        if (call == 0) playOneRefill();
        return call == 0;
    };
    const ToolRun run =
        RunTool({"--amplitude", "37", "--rate", "125000", "--samples", "100", "--json", "--end", "hold"});
    EXPECT_EQ(run.status, cli::kExitOk) << run.err;
    EXPECT_EQ(run.err, "");
    // The tool's one access of its own comes first: the base clock, to check the rate against it.
    auto toolAccesses = AccessesWithoutAborts(BoardLog(0));
    ASSERT_FALSE(toolAccesses.empty());
    EXPECT_EQ(toolAccesses.front(), (Access{KVX_OP_IN32, RegBaseClock, 40000000}));
    toolAccesses.erase(toolAccesses.begin());
    // Once the base-clock read is taken off, the tool's register accesses must match the window's,
    // access for access.
    EXPECT_EQ(toolAccesses, windowAccesses);
    ASSERT_EQ(windowAccesses.back(), (Access{KVX_OP_OUT32, RegRateDivisor, 0})) << "clock off";

    // The FIFO holds the last 2047 primed words and the 6145 of the refill.
    ReferenceSynthesis reference;
    // The reference runs 8192 + 6145 words from phase 0; the FIFO should hold its last 8192, those
    // from word 6145 on.
    const auto words = reference.Words(8192 + kPlayed, 100, amplitude);
    EXPECT_EQ(fifoAfterRefill, std::vector<std::uint32_t>(words.begin() + kPlayed, words.end()));

    const Json summary = Json::parse(run.out);
    EXPECT_EQ(summary["board"], 0);
    EXPECT_EQ(summary["words_written"], 8192 + kPlayed);
    EXPECT_GT(summary["seconds"].get<double>(), 0);
    // 40000000 / 320 gives exactly 125000, so the error against the request below is 0 ppm.
    EXPECT_EQ(summary["rate_hz"], 125000.0);
    EXPECT_EQ(summary["divisor"], divisor);
    EXPECT_EQ(summary["fifo_words"], 8192);
    EXPECT_FALSE(summary["scheduling"].get<std::string>().empty());
    EXPECT_NE(summary["scheduling"], "priority not set yet");
    EXPECT_EQ(summary["dry_wakeups"], 0);
    EXPECT_EQ(summary["write_error_count"], 0);
    EXPECT_EQ(summary["write_errors"], Json::array());
    // 995 is the worker result for a stream stopped on request, as the text summary in the next
    // test spells out.
    EXPECT_EQ(summary["worker_result"], 995);
    EXPECT_EQ(summary["worker_exception"], nullptr);
    EXPECT_EQ(summary["ended"], "stop request");
    // What was asked for beside what the board does.
    EXPECT_EQ(summary["rate_requested"], 125000);
    EXPECT_EQ(summary["rate_request_error_ppm"], 0.0);
    EXPECT_EQ(summary["amplitude_code"], amplitude);
    EXPECT_EQ(summary["amplitude_percent"], 37);
    EXPECT_EQ(summary["samples_per_wave"], 100);
    // 125000 divided by 400, 800, 1200 and 1600: each channel's cosine takes a longer period than
    // the one before it.
    EXPECT_EQ(summary["channel_hz"], Json({312.5, 156.25, 125000 / 1200.0, 78.125}));
    // One wake-up, to the 2047 words left: 16.376 ms at 125000 words/s. One wake-up measures no rate.
    EXPECT_EQ(summary["wakeups"], 1);
    EXPECT_EQ(summary["margin_min_words"], 2047);
    EXPECT_DOUBLE_EQ(summary["margin_min_us"].get<double>(), 16376.0);
    // The single margin of 2047 words is counted in the bucket named 1024.
    EXPECT_EQ(summary["margin_histogram"], Json({{"1024", 1}}));
    EXPECT_GE(summary["refill_us_max"].get<double>(), summary["refill_us_p99"].get<double>());
    EXPECT_GE(summary["refill_us_p99"].get<double>(), summary["refill_us_p50"].get<double>());
    EXPECT_EQ(summary["measured_rate_hz"], nullptr);
    EXPECT_EQ(summary["measured_rate_error_ppm"], nullptr);
    EXPECT_EQ(summary["driver_library"], DriverLibraryPath());
    EXPECT_EQ(summary["source"], Json::parse(R"({"kind": "cosine"})"));
    EXPECT_EQ(summary["clock_start_offset_us"], nullptr) << "started alone";
    EXPECT_EQ(summary["warnings"], 0);
    EXPECT_EQ(summary["end_state"], "hold");
    // The summary's key count: any key added to or taken from the JSON changes this number.
    EXPECT_EQ(summary.size(), 33u);
}

TEST_F(RunCliTest, SecondsEndTheStreamTheNormalWayWithAStatusLineOnATerminal) {
    // --seconds with a terminal: the stream ends when the time is up, and the status line is drawn
    // on stderr.
    const ToolRun run = RunTool({"--seconds", "0.05"}, true);
    EXPECT_EQ(run.status, cli::kExitOk) << run.err;
    // The line is rewritten in place; the last one shows the stream's final figures.
    const std::string last = run.err.substr(run.err.rfind('\r') + 1);
    // No time is advanced, so only the 8192-word prime is written. With no --rate, the default is
    // 10000 words/s, and no wake-up has happened yet.
    EXPECT_EQ(last.substr(last.find(" s, ")),
              " s, 8192 words, 10000 words/s, 0 dry wake-ups, closest to empty: no wake-up yet\n")
        << run.err;
    EXPECT_EQ(run.err.back(), '\n') << "the summary starts on a line of its own";
    EXPECT_NE(
        run.out.find("\nworker result: 995 (stopped on request)\nsource: cosine\nended: seconds elapsed\n"),
        std::string::npos)
        << run.out;
    // The default rate's divisor: 40000000 / 4000 = 10000.
    EXPECT_NE(run.out.find("\nrate: 10000.000 words/s (40000000 / 4000)\n"), std::string::npos) << run.out;
    const auto accesses = Accesses(BoardLog(0));
    // The clock is switched off last, as on a stop request.
    EXPECT_EQ(accesses.back(), (Access{KVX_OP_OUT32, RegRateDivisor, 0}));
    // Without a terminal no progress at all.
    Configure(2);
    // Progress defaults to false, so nothing at all goes to stderr for a clean run.
    const ToolRun quiet = RunTool({"--seconds", "0.01"});
    EXPECT_EQ(quiet.status, cli::kExitOk);
    EXPECT_EQ(quiet.err, "");
}

TEST_F(RunCliTest, ASecondStopRequestCutsTheDrainShortAndStillStopsTheClock) {
    // The board never reports empty, so the drain waits until its deadline or a second stop ends
    // it.
    KVX_SetNeverEmpty(0, 1);
    stops_.script = [](int call) {
        if (call == 0) AwaitWait(8192);
        // Calls 1 and 2 are the drain's first two pauses, which is why the fake clock counts two
        // sleeps.
        return call == 0 || call == 3;  // the first stops, the next during the drain's third pause
    };
    const ToolRun run = RunTool({"--end", "hold"});
    EXPECT_EQ(run.status, cli::kExitOk) << run.err;
    EXPECT_EQ(run.err, "dacstream-cli: drain cut short by a stop request; clock stopped\n");
    EXPECT_EQ(fake_drain_clock::Sleeps(), 2) << "the third pause found the request instead";
    const auto accesses = AccessesWithoutAborts(BoardLog(0));
    ASSERT_GE(accesses.size(), 6u);
    const std::vector<Access> end(accesses.end() - 6, accesses.end());
    // A status read before each pause, and one after the cut, which then finds the deadline passed.
    const Access status{KVX_OP_IN32, RegStatus, StatusDacBusy | StatusLdac};
    EXPECT_EQ(end,
              (std::vector<Access>{
                  {KVX_OP_POLL_IRQ}, status, status, status, status, {KVX_OP_OUT32, RegRateDivisor, 0}}));
}

TEST_F(RunCliTest, FailedWritesExitOneWithTheFirstTenTexts) {
    stops_.script = [](int call) {
        if (call != 0) return false;
        AwaitWait(8192);
        // Failed refills leave the FIFO almost empty, so the burst repeats until one succeeds.
        KVX_SetWriteError(0, 5);
        // Plays the 6145 words at the default divisor of 4000, which wakes the thread for its
        // first refill.
        KVX_AdvanceTime(0, kPlayed * 4000);
        // More than 12 failures is more than the 10 texts kept, so the count and the kept texts
        // can be told apart.
        EXPECT_TRUE(Eventually([] { return FailedWrites() >= 12; }));
        KVX_SetWriteError(0, 0);
        // The stop comes once a refill has succeeded and the thread waits again: a stop seen in the middle
        // of the burst would leave that refill out.
        EXPECT_GT(KVX_AwaitWaiter(0, 20000), 0) << "no refill succeeded after the failures";
        return true;
    };
    const ToolRun run = RunTool({"--json"});
    EXPECT_EQ(run.status, cli::kExitFailed);
    const std::size_t failed = FailedWrites();
    const Json summary = Json::parse(run.out);
    EXPECT_EQ(summary["write_error_count"], failed);
    // Only ten texts are kept, each for the 6145-word refill that failed.
    EXPECT_EQ(summary["write_errors"], Json(std::vector<std::string>(10, "Writing 6145 DWords, error 5.")));
    EXPECT_EQ(summary["worker_result"], 995);
    // The prime plus one 6145-word refill per failed attempt, plus the one that succeeded: words
    // are counted whether the write failed or not.
    EXPECT_EQ(summary["words_written"], 8192 + kPlayed * (failed + 1)) << "failed words are counted too";
    EXPECT_NE(run.err.find("dacstream-cli: Writing 6145 DWords, error 5.\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("dacstream-cli: " + std::to_string(failed) + " FIFO writes failed\n"),
              std::string::npos)
        << run.err;
}

TEST_F(RunCliTest, AFailedWaitStopsAtOnceAndExitsOneWithItsResult) {
    // The interrupt wait returns 31, so the worker ends before any refill.
    KVX_SetWaitError(0, 31);
    const ToolRun run = RunTool({"--json"});
    EXPECT_EQ(run.status, cli::kExitFailed);
    // The wait's own code becomes the worker result.
    EXPECT_EQ(Json::parse(run.out)["worker_result"], 31);
    EXPECT_EQ(Json::parse(run.out)["ended"], "interrupt wait failed");
    EXPECT_EQ(run.err, "dacstream-cli: the interrupt wait failed with error 31; stream stopped\n");
    // Even a failed wait ends with the clock switched off.
    EXPECT_EQ(Accesses(BoardLog(0)).back(), (Access{KVX_OP_OUT32, RegRateDivisor, 0}));
}

TEST_F(RunCliTest, AnExceptionOnTheWorkerExitsOneWithItsText) {
    stops_.script = [](int call) {
        if (call == 0) {
            AwaitWait(8192);
            // A refill too large to allocate: this program's operator new refuses it
            // (tests/support/allocation_limit.cpp).
            ToolState().FIFOSize = INT32_MAX;
            KVX_AdvanceTime(0, kPlayed * 4000);
        }
        // The stop comes from the worker's end, not from the script.
        return false;  // the worker's own end stops the tool
    };
    const ToolRun run = RunTool({"--json"});
    EXPECT_EQ(run.status, cli::kExitFailed);
    const Json summary = Json::parse(run.out);
    EXPECT_EQ(summary["worker_exception"], TooLargeRefillText());
    // An exception gives no driver code, so the field is null, not 995.
    EXPECT_EQ(summary["worker_result"], nullptr) << "no driver code";
    EXPECT_EQ(summary["ended"], "exception");
    EXPECT_EQ(summary["write_error_count"], 0);
    EXPECT_EQ(run.err, "dacstream-cli: the streaming thread ended on an exception: " + TooLargeRefillText() +
                           "; stream stopped\n");
    EXPECT_EQ(Accesses(BoardLog(0)).back(), (Access{KVX_OP_OUT32, RegRateDivisor, 0}));
}

// One rule for every rate: the board must come within 1 % of it, and more than 0.1 % off is said once.
// Rates are read as people type them; the range ends at the board's base clock.
TEST_F(RunCliTest, TheRateGoesUpToTheBoardsBaseClock) {
    // The suffix that ends every usage error's line.
    const std::string help = ". Run with --help for more information.\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::uint32_t divisor;  // the divisor the clock started with; 0: no stream
        std::string err;
    } cases[] = {
        {{"--rate", "40000001"},
         cli::kExitUsage,
         0,
         "dacstream-cli: --rate: 40000001 words/s is above the board's base clock of 40000000 counts/s, its "
         "fastest rate (divisor 1)" +
             help},
        {{"--rate", "40000000"}, cli::kExitOk, 1, ""},
        {{"--rate", "40M"}, cli::kExitOk, 1, ""},
        // Divisor 1 is a third too fast, divisor 2 a third too slow.
        {{"--rate", "30000000"},
         cli::kExitUsage,
         0,
         "dacstream-cli: --rate: 30000000 words/s is not within 1 % of a rate that board 0 can clock (base "
         "clock 40000000 Hz); the nearest: 20000000.0 words/s or 40000000.0 words/s" +
             help},
        // Within 1 %, more than 0.1 % off: said, and streamed.
        {{"--rate", "150000"},
         cli::kExitOk,
         267,
         "dacstream-cli: the board clocks 40000000 / 267 = 149812.7 words/s, -0.12 % from the 150000 asked "
         "for\n"},
        // 3000 words/s is 25 ppm off, within 0.1 %: nothing said.
        {{"--rate", "3000"}, cli::kExitOk, 13333, ""},
        {{"--rate", "12.5k"}, cli::kExitOk, 3200, ""},
        {{"--rate", "1e6"}, cli::kExitOk, 40, ""},
        {{"--rate", "0.1M"}, cli::kExitOk, 400, ""},
        {{"--rate", "0"},
         cli::kExitUsage,
         0,
         "dacstream-cli: --rate: '0' is not a whole number from 1 to 40000000, the board's base clock" +
             help},
        {{"--rate", "4294967296"},
         cli::kExitUsage,
         0,
         "dacstream-cli: --rate: '4294967296' is not a whole number from 1 to 40000000, the board's base "
         "clock" +
             help},
        {{"--rate", "1e30"},
         cli::kExitUsage,
         0,
         "dacstream-cli: --rate: '1e30' is not a whole number from 1 to 40000000, the board's base clock" +
             help},
        {{"--play", "-", "--format", "s16", "--channels", "2", "--frame-rate", "0"},
         cli::kExitUsage,
         0,
         "dacstream-cli: --frame-rate: '0' is not a whole number from 1 to 40000000, the board's base clock" +
             help},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        // Fresh boards for each case, so the log check sees only this run's accesses.
        Configure(2);
        // A stream at the base clock runs dry at once: stop it at the first look, let the drain run.
        int first = -1;
        // The call numbers go on from the case before, so the first number seen in this run is
        // kept, and only that call asks for the stop.
        stops_.script = [&](int call) {
            if (first < 0) first = call;
            return call == first;
        };
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        const auto accesses = Accesses(BoardLog(0));
        // A rejected rate stops after the one base-clock read, with nothing on stdout.
        if (c.divisor == 0) {
            EXPECT_EQ(run.err, c.err);
            EXPECT_EQ(accesses, (std::vector<Access>{{KVX_OP_IN32, RegBaseClock, 40000000}}))
                << "no access after the base clock's";
            EXPECT_EQ(run.out, "");
        } else {
            // The note comes first; a stream at the base clock runs dry, which is said at its end.
            EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
            // Divisor 1 streams at the base clock and runs dry, so its stderr also has the dry
            // text after the note; only the start is compared there.
            if (c.divisor > 1) {
                EXPECT_EQ(run.err, c.err);
            }
            EXPECT_EQ(Json::parse(run.out)["divisor"], c.divisor);
        }
    }
}

// A stream that ran dry says so at its end, and its status line counts the dry wake-ups as they come; the
// stream went on, so the exit status stays 0.
TEST_F(RunCliTest, AStreamThatRanDrySaysSoAndStillExitsZero) {
    // Once without a terminal and once with one; the dry text must end stderr either way.
    for (const bool progress : {false, true}) {
        SCOPED_TRACE(progress ? "on a terminal" : "no terminal");
        Configure(2);
        int first = -1;  // the calls count on from the run before
        stops_.script = [&first](int call) {
            if (first < 0) first = call;
            if (call != first) return false;
            AwaitWait(8192);
            // Past a full FIFO: the thread wakes to an empty one and refills it whole.
            KVX_AdvanceTime(0, (8192 + 10) * 4000ull);
            // A refill of the whole FIFO: 8192 more words.
            AwaitWait(8192 + 8192);
            return true;
        };
        const ToolRun run = RunTool({"--json"}, progress);
        EXPECT_EQ(run.status, cli::kExitOk) << run.err;
        EXPECT_EQ(Json::parse(run.out)["dry_wakeups"], 1) << run.out;
        // The output had gaps, but the stream went on, so the status stays 0.
        const std::string dry = "dacstream-cli: the FIFO ran dry at 1 of 1 wake-ups: the output had gaps\n";
        if (!progress) {
            EXPECT_EQ(run.err, dry);
            continue;
        }
        ASSERT_GE(run.err.size(), dry.size());
        EXPECT_EQ(run.err.substr(run.err.size() - dry.size()), dry) << run.err;
        // The status lines come before the dry text; the last of them shows the dry count.
        const std::string status = run.err.substr(0, run.err.size() - dry.size());
        const std::string last = status.substr(status.rfind('\r') + 1);
        EXPECT_NE(last.find(", 1 dry wake-ups, "), std::string::npos) << run.err;
    }
}

#if defined(DACSTREAM_TEST_SOUND_FILES)
// Played frames follow the rule of the cosine's rate: more than 0.1 % off is said at the start.
TEST_F(RunCliTest, APlayedFileWhoseFrameRateTheBoardMissesBy0Point1PercentSaysSo) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() /
        ("dacstream-note-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(dir);
    const struct {
        int channels;
        std::string note;
    } cases[] = {
        // 192000 words/s: divisor 208 gives 192307.7.
        {4,
         "dacstream-cli: the board clocks 40000000 / 208 = 48076.9 frames/s (4 channels), +1602.6 ppm from "
         "the 48000 asked for\n"},
        // 96000 words/s: divisor 417 gives 95923.3, -799 ppm.
        {2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        Configure(2);
        const std::string file = (dir / ("tone" + std::to_string(c.channels) + ".wav")).string();
        // One second of frames at 48000 frames/s, every sample 5, for the channel count of the
        // case.
        ASSERT_TRUE(
            WriteSoundFile(file, c.channels, 48000, std::vector<std::int16_t>(48000 * c.channels, 5)));
        // Stops at the first Wait: the note is written at the start, before any stop.
        stops_.script = [](int) { return true; };
        const ToolRun run = RunTool({"--play", file, "--json"});
        EXPECT_EQ(run.status, cli::kExitOk) << run.err;
        // The note must begin stderr; with no note, "the board clocks" must appear nowhere in it.
        EXPECT_EQ(run.err.substr(0, c.note.size()), c.note) << run.err;
        if (c.note.empty()) {
            EXPECT_EQ(run.err.find("the board clocks"), std::string::npos) << run.err;
        }
    }
    fs::remove_all(dir);
}
#endif

TEST_F(RunCliTest, UsageErrorsExitTwoWithOneLineAndNoDriverCall) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--rate", "1.5"}, "--rate: '1.5' is not a whole number of words per second."},
        {{"--rate", "12.5"}, "--rate: '12.5' is not a whole number of words per second."},
        {{"--rate", "0x10"},
         "--rate: '0x10' is not a number of words per second (as 48000, 12.5k, 1M or 1e6)."},
        {{"--rate", "-5"}, "--rate: '-5' is not a number of words per second (as 48000, 12.5k, 1M or 1e6)."},
        {{"--rate"}, "--rate needs a value."},
        {{"--rate", "1", "--rate", "2"}, "--rate is given more than once."},
        {{"--amplitude", "0"}, "--amplitude: '0' is not a whole number from 1 to 100."},
        {{"--amplitude", "101"}, "--amplitude: '101' is not a whole number from 1 to 100."},
        {{"--amplitude-code", "32768"}, "--amplitude-code: '32768' is not a whole number from 1 to 32767."},
        {{"--amplitude", "5", "--amplitude-code", "7"}, "--amplitude excludes --amplitude-code."},
        {{"--samples", "1"}, "--samples: '1' is not a whole number from 2 to 258."},
        {{"--samples", "259"}, "--samples: '259' is not a whole number from 2 to 258."},
        {{"--board", "-1"}, "--board: '-1' is not a whole number from 0 to 2147483647."},
        {{"--seconds", "0"},
         "--seconds: '0' is not a decimal number of seconds above 0 and up to 1000000000."},
        {{"--seconds", "nan"},
         "--seconds: 'nan' is not a decimal number of seconds above 0 and up to 1000000000."},
        {{"--seconds", "1e3"},
         "--seconds: '1e3' is not a decimal number of seconds above 0 and up to 1000000000."},
        {{"--frobnicate"}, "unknown option --frobnicate."},
        {{"extra"}, "unexpected argument extra."},
        {{"a", "--seconds", "1", "b", "c"}, "unexpected argument a b c."},
        {{"--json=x"}, "--json takes no value ('x' given)."},
        {{"--write", "5", "--seconds", "1"}, "--seconds excludes --write."},
        {{"--write", "abc"}, "--write: 'abc' is not a valid integer value."},
        {{"--write", "1e3"}, "--write: '1e3' is not a valid integer value."},
        {{"--write", "5 "}, "--write: '5 ' is not a valid integer value."},
        {{"--write", "0"}, "--write: '0' is not a number of words above 0."},
        {{"--write", "-5"}, "--write: '-5' is not a number of words above 0."},
        {{"--write", "16777217"}, "--write: 16777217 words are more than the 16777216 that one write takes."},
        {{"--write", "1", "--write", "2"}, "--write is given more than once."},
        {{"--find-runs", "2"}, "--find-runs requires --find-max-rate."},
        {{"--find-max-rate", "--rate", "5"}, "--rate excludes --find-max-rate."},
        {{"--find-max-rate", "--find-runs", "0"}, "--find-runs: '0' is not a whole number from 1 to 100."},
        {{"--find-max-rate", "--find-seconds", "0"},
         "--find-seconds: '0' is not a decimal number of seconds above 0 and up to 1000000000."},
        {{"--find-max-rate", "--play", "-", "--format", "s16", "--channels", "1"},
         "--find-max-rate cannot play standard input: it plays its input again in each run, and standard "
         "input is read once."},
        {{"--find-max-rate", "--play", "a.wav", "--play", "b.wav"},
         "--find-max-rate plays one file, looped, in each run: give one --play FILE, without a repeat "
         "count."},
        {{"--find-max-rate", "--play", "a.wav:2"},
         "--find-max-rate plays one file, looped, in each run: give one --play FILE, without a repeat "
         "count."},
        {{"--find-max-rate", "--play", "a.wav", "--frame-rate", "8000"},
         "--frame-rate excludes --find-max-rate."},
        {{"--find-max-rate", "--play", "."},
         "--find-max-rate plays its file again in each run: '.' is not a regular file."},
        {{"--almost-empty", "5"}, "--almost-empty requires --find-max-rate."},
        {{"--find-max-rate", "--idle", "0"}, "--idle excludes --find-max-rate."},
        {{"--find-max-rate", "--warn-margin", "5"}, "--warn-margin excludes --find-max-rate."},
        {{"--find-max-rate", "--almost-empty", "0"},
         "--almost-empty: '0' is not a whole number from 1 to 2147483647."},
    };
    for (const auto& usage : cases) {
        // Names each case by its first one or two arguments.
        SCOPED_TRACE(usage.args.front() + " " + (usage.args.size() > 1 ? usage.args[1] : ""));
        const ToolRun run = RunTool(usage.args);
        EXPECT_EQ(run.status, cli::kExitUsage);
        // Every parser error is one line with the tool's prefix and the pointer to the help.
        EXPECT_EQ(run.err, "dacstream-cli: " + usage.message + " Run with --help for more information.\n");
        EXPECT_EQ(run.out, "");
    }
    // No board sees any driver call, not even the base-clock read: these errors are all found
    // before the board is touched.
    EXPECT_TRUE(BoardLog(0).empty());
    EXPECT_TRUE(BoardLog(1).empty());
}

TEST_F(RunCliTest, BadInputToPlayIsAUsageErrorAndNothingStarts) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() /
        ("dacstream-play-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(dir);
    const std::string good = (dir / "good.wav").string(), text = (dir / "text.wav").string();
    // Text with a .wav name, which no sound file reader takes.
    std::ofstream(text) << "not a sound file\n";
#if defined(DACSTREAM_TEST_SOUND_FILES)
    const std::string empty = (dir / "empty.wav").string(), five = (dir / "five.wav").string();
    // Good: 100 frames of 2 channels. Empty: no frames at all. Five: 10 frames of 5 channels, one
    // more channel than the board plays.
    ASSERT_TRUE(WriteSoundFile(good, 2, 8000, std::vector<std::int16_t>(200, 5)));
    ASSERT_TRUE(WriteSoundFile(empty, 1, 8000, {}));
    ASSERT_TRUE(WriteSoundFile(five, 5, 8000, std::vector<std::int16_t>(50, 5)));
#else
    // Without sound-file support, good is plain text; only its --play case reaches the file, and
    // the others fail on their options first.
    std::ofstream(good) << "this build reads no sound files\n";
#endif
    const struct {
        std::vector<std::string> args;
        std::string message;  // the start of the one line
    } cases[] = {
#if defined(DACSTREAM_TEST_SOUND_FILES)
        {{"--play", (dir / "missing.wav").string()},
         "cannot play '" + (dir / "missing.wav").string() +
             "': libsndfile says \"System error : No such file or directory.\""},
        {{"--play", text}, "cannot play '" + text + "': libsndfile says \""},
        {{"--play", empty}, "cannot play '" + empty + "': it holds no frames"},
        {{"--play", five}, "cannot play '" + five + "': it has 5 channels; the board plays 1 to 4"},
#else
        {{"--play", good},
         "cannot play '" + good +
             "': this build reads no sound files; use --play - with raw samples on stdin"},
#endif
        {{"--play", good, "--frame-rate", "44.1"},
         "--frame-rate: '44.1' is not a whole number of frames per second"},
        {{"--play", good, "--amplitude", "5"}, "--amplitude excludes --play"},
        {{"--play", good, "--amplitude-code", "5"}, "--amplitude-code excludes --play"},
        {{"--play", good, "--samples", "5"}, "--samples excludes --play"},
        {{"--play", good, "--rate", "5"}, "--rate excludes --play"},
        {{"--play", good, "--write", "5"}, "--write excludes --play"},
        {{"--play", good, "--list"}, "--list excludes --play"},
        {{"--play", good, "--channels", "2"},
         "--format and --channels are for --play - only: a file tells its own"},
        {{"--play", "-", "--format", "s16", "--channels", "2", "--frame-rate", "8000", "--loop"},
         "--loop cannot play standard input again: it is read once"},
        {{"--play", "-", "--format", "s16"}, "--play - needs --format, --channels and --frame-rate"},
        {{"--play", "-", "--format", "s8", "--channels", "1", "--frame-rate", "8000"},
         "--format: s8 not in {s16,u16,s32,f32}"},
        {{"--play", "-", "--format", "s16", "--channels", "5", "--frame-rate", "8000"},
         "--channels: '5' is not a whole number from 1 to 4"},
        {{"--loop"}, "--loop requires --play"},
        {{"--frame-rate", "8000"}, "--frame-rate requires --play"},
    };
    for (const auto& usage : cases) {
        SCOPED_TRACE(usage.message);
        const ToolRun run = RunTool(usage.args);
        EXPECT_EQ(run.status, cli::kExitUsage);
        // The message is only the start of the line, since the sound-file library's own wording
        // follows.
        EXPECT_EQ(run.err.rfind("dacstream-cli: " + usage.message, 0), 0u) << run.err;
        // Exactly one line for each error.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // None of the cases above reads a register.
    EXPECT_TRUE(BoardLog(0).empty());
    // A rate that the board cannot come within 1 % of: the one look at the board is its base clock.
    const ToolRun fast =
        RunTool({"--play", "-", "--format", "s16", "--channels", "2", "--frame-rate", "30000000"});
    EXPECT_EQ(fast.status, cli::kExitUsage);
    EXPECT_EQ(
        fast.err,
        "dacstream-cli: a frame rate of 30000000 x 2 channels (60000000.000 words/s) is not within 1 % of a "
        "rate that board 0 can clock (base clock 40000000 Hz); the nearest: 20000000.000 frames/s. Run with "
        "--help for more information.\n");
    // Here the one look at the board is its base clock, read to check the rate.
    EXPECT_EQ(Accesses(BoardLog(0)), (std::vector<Access>{{KVX_OP_IN32, RegBaseClock, 40000000}}));
    fs::remove_all(dir);
}

// Usage errors found after the command line was read (by the input, or by the board's clock) end as those
// the option parser finds do.
TEST_F(RunCliTest, EveryUsageErrorEndsWithThePointerToTheHelp) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() /
        ("dacstream-usage-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(dir);
    const std::string six = (dir / "six.wav").string();
#if defined(DACSTREAM_TEST_SOUND_FILES)
    // Six channels, more than the board plays.
    ASSERT_TRUE(WriteSoundFile(six, 6, 8000, std::vector<std::int16_t>(60, 5)));
#else
    std::ofstream(six) << "this build reads no sound files\n";
#endif
    // Parser errors mixed with errors found from a file or from the board's clock; all of them
    // must end alike.
    const std::vector<std::vector<std::string>> cases = {
        {"--rate", "40000001"},
        {"--play", (dir / "missing.wav").string()},
        {"--play", six},
        {"--play", "-", "--format", "s16", "--channels", "2", "--frame-rate", "30000000"},
        {"--rate", "0"},
        {"--frobnicate"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
        Configure(2);
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, cli::kExitUsage);
        const std::string tail = ". Run with --help for more information.\n";
        ASSERT_GE(run.err.size(), tail.size());
        EXPECT_EQ(run.err.substr(run.err.size() - tail.size()), tail) << run.err;
        // A single line, ending in the help pointer.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.out, "");
    }
    fs::remove_all(dir);
}

TEST_F(RunCliTest, AMissingBoardExitsThreeWithoutARegisterAccess) {
    const struct {
        std::int32_t boards;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {2, {"--board", "2"}, "there is no board 2 (the list holds boards 0 to 1)"},
        {2, {"--board", "2", "--write", "252"}, "there is no board 2 (the list holds boards 0 to 1)"},
        {0, {}, "there is no board at all"},
    };
    for (const auto& missing : cases) {
        Configure(missing.boards);
        const ToolRun run = RunTool(missing.args);
        EXPECT_EQ(run.status, cli::kExitNoBoard);
        // A missing board is exit 3 with no help pointer, unlike the usage errors.
        EXPECT_EQ(run.err, "dacstream-cli: " + missing.message + "\n");
        // No board in the list is accessed.
        for (std::int64_t board = 0; board < missing.boards; ++board) EXPECT_TRUE(BoardLog(board).empty());
    }
}

TEST_F(RunCliTest, ListIsTheWindowsDeviceListAndTouchesNoRegister) {
    // Board 1's name query fails with 4294967295, and the list shows that code in the name's
    // place.
    KVX_SetNameError(1, 4294967295u);
    const ToolRun run = RunTool({"--list"});
    EXPECT_EQ(run.status, cli::kExitOk);
    EXPECT_EQ(run.out, "[0] Virtual DAC 0\n[1] <Error 4294967295 from BRD_GetName>\n");
    // --list names the driver library on stderr.
    EXPECT_EQ(run.err, "dacstream-cli: driver library " + DriverLibraryPath() + "\n");
    for (std::int64_t board : {0, 1}) {
        const auto log = BoardLog(board);
        // Names are the only thing read from either board.
        EXPECT_EQ(CountOf(log, KVX_OP_GET_NAME), log.size()) << "names only";
    }
    const ToolRun json = RunTool({"--list", "--json"});
    EXPECT_EQ(json.status, cli::kExitOk);
    EXPECT_EQ(Json::parse(json.out), Json::parse(R"([{"index": 0, "name": "Virtual DAC 0"},
                                                     {"index": 1, "name": "<Error 4294967295 from BRD_GetName>"}])"));

    // No board is no error, and says so.
    Configure(0);
    for (const bool asJson : {false, true}) {
        // With no boards, the text form prints nothing and the JSON form prints an empty array;
        // stderr says "no boards", and the exit is still 0.
        const ToolRun none = asJson ? RunTool({"--list", "--json"}) : RunTool({"--list"});
        EXPECT_EQ(none.status, cli::kExitOk);
        EXPECT_EQ(none.out, asJson ? "[]\n" : "");
        EXPECT_EQ(none.err,
                  "dacstream-cli: driver library " + DriverLibraryPath() + "\ndacstream-cli: no boards\n");
    }
}

// The write is read around by the fill, so that words the FIFO had no room for are said: the board drops
// them, and the write itself succeeded.
TEST_F(RunCliTest, WriteAppendsTheWordsFromPhaseZeroWithOneWriteAndNoClock) {
    constexpr std::uint32_t kFifo = virtual_boards::kFifoWords;
    const struct {
        std::string text;
        std::uint32_t words;
        // " 0x10" shows that leading space and hex are taken here, while "5 " is rejected among
        // the usage errors.
        std::uint32_t prior;  // words an earlier --write left in the FIFO
    } cases[] = {{"252", 252, 0},   {" 0x10", 16, 0},          {"1", 1, 0},
                 {"8192", 8192, 0}, {"16777216", 16777216, 0}, {"8000", 8000, 8000}};
    for (const auto& write : cases) {
        SCOPED_TRACE(write.text);
        Configure(2);
        if (write.prior > 0) {
            // The prior write goes to board 1 too; its log is then cleared, so the log below holds
            // only the second run.
            ASSERT_EQ(RunTool({"--write", std::to_string(write.prior), "--board", "1"}).status, cli::kExitOk);
            KVX_ClearLog(1);
        }
        // A stream before leaves its phases behind; the write still starts from phase 0.
        StreamState.Phases = {1, 2, 3, 4};
        // No --amplitude, so the reference below uses the code 16384.
        const ToolRun run = RunTool({"--write", write.text, "--board", "1", "--samples", "100"});
        EXPECT_EQ(run.status, cli::kExitOk) << run.err;
        EXPECT_EQ(run.out, "Wrote " + std::to_string(write.words) + " words to board 1.\n");
        // The FIFO keeps at most kFifo words. For example, 8000 prior plus 8000 written overflow
        // it, so fill is kFifo and the remainder of the 16000 is counted as dropped.
        const std::uint32_t fill = std::min(write.prior + write.words, kFifo);
        const std::uint32_t dropped = write.prior + write.words - fill;
        EXPECT_EQ(run.err, dropped == 0 ? ""
                                        : "dacstream-cli: board 1's FIFO held " + std::to_string(fill) +
                                              " words after the write: the board dropped the other " +
                                              std::to_string(dropped) + " words it had no room for\n");
        // A FIFO-level read, the one block write, and a second level read that shows what the FIFO
        // kept.
        EXPECT_EQ(Accesses(BoardLog(1)), (std::vector<Access>{{KVX_OP_IN32, RegFifo, write.prior},
                                                              {KVX_OP_OUTS32, RegFifo, write.words},
                                                              {KVX_OP_IN32, RegFifo, fill}}));
        // Words are compared only for an empty FIFO before the write, and only the first 1024 at
        // most.
        if (write.prior == 0) {
            ReferenceSynthesis reference;
            const std::uint32_t shown = std::min(write.words, 1024u);
            EXPECT_EQ(FifoWords(1, shown), reference.Words(static_cast<int>(shown), 100, 16384));
        }
        // Only board 1, the one named, is touched.
        EXPECT_TRUE(BoardLog(0).empty());
    }
    KVX_SetWriteError(1, 5);
    // A failed write exits 1 and prints no "Wrote" line.
    const ToolRun failed = RunTool({"--write", "252", "--board", "1"});
    EXPECT_EQ(failed.status, cli::kExitFailed);
    EXPECT_EQ(failed.err, "dacstream-cli: Writing 252 DWords, error 5.\n");
    EXPECT_EQ(failed.out, "");
}

TEST_F(RunCliTest, HelpAndVersionGoToStdoutAndExitZero) {
    const ToolRun help = RunTool({"--help"});
    EXPECT_EQ(help.status, cli::kExitOk);
    EXPECT_NE(help.out.find("Usage: dacstream-cli [OPTIONS]"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--amplitude-code"), std::string::npos);
    // Exclusions on a line of their own, in the description's column.
    EXPECT_NE(help.out.find("\n" + std::string(34, ' ') + "Excludes: --amplitude --play\n"),
              std::string::npos)
        << help.out;
    EXPECT_EQ(help.out.find("N Excludes:"), std::string::npos) << help.out;
    // Every option's description starts in the one column: what it needs, excludes or chooses from stays
    // out of the option's column.
    std::istringstream lines(help.out);
    bool anyOption = false;
    for (std::string line; std::getline(lines, line);) {
        // Only option lines, those starting "  -", are checked.
        if (line.rfind("  -", 0) != 0) continue;
        anyOption = true;
        ASSERT_GT(line.size(), 34u) << line;
        // Column 33 is a space and column 34 is not, so every description starts at column 34.
        EXPECT_EQ(line[33], ' ') << line;
        EXPECT_NE(line[34], ' ') << line;
        EXPECT_EQ(line.find("Needs:"), std::string::npos) << line;
        EXPECT_EQ(line.find(":{"), std::string::npos) << line;
    }
    EXPECT_TRUE(anyOption) << help.out;
    // "  --format F" is 12 characters; 22 spaces more bring the description to column 34.
    EXPECT_NE(help.out.find("\n  --format F" + std::string(22, ' ') + "--play -: the samples' format"),
              std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("or --seconds\n" + std::string(34, ' ') + "Needs: --play\n"), std::string::npos)
        << help.out;
    const ToolRun version = RunTool({"--version"});
    EXPECT_EQ(version.status, cli::kExitOk);
    EXPECT_EQ(version.out.rfind("dacstream-cli ", 0), 0u) << version.out;
    // One newline, at the very end.
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << "one line, the man page's version";
    EXPECT_EQ(help.err, "");
    // --version names the driver library on stderr, while --help writes nothing there.
    EXPECT_EQ(version.err, "dacstream-cli: driver library " + DriverLibraryPath() + "\n");
    EXPECT_TRUE(BoardLog(0).empty());
}

// Posts from several threads at once, delivered as they come: each thread's posts arrive in its order, none
// is lost while the queue has room, and a full queue drops and counts the rest.
TEST(PostQueueTest, KeepsEachPostersOrderAndCountsWhatAFullQueueDrops) {
    // Records every delivered message in order.
    struct Sink final : platform::MessageSink {
        std::vector<platform::TMessage> got;
        void Post(const platform::TMessage& message) noexcept override { got.push_back(message); }
    } sink;
    platform::SetMessageSink(&sink);
    // Fewer posts than the queue holds, so that none is dropped however the threads run.
    constexpr int kPosters = 3, kEach = static_cast<int>(platform::kPostQueueLength / 4);
    const std::uint64_t droppedBefore = platform::DroppedPosts();
    std::atomic<bool> posting{true};
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        // WParam carries the poster's number and LParam its post count, so order can be checked
        // per poster.
        posters.emplace_back([p] {
            for (int i = 0; i < kEach; ++i) {
                platform::PostToMainWindow(WM_DACWRITEERROR, static_cast<std::uintptr_t>(p), i);
            }
        });
    }
    // Delivers while the posters run, so posts arrive interleaved.
    std::thread deliverer([&] {
        while (posting) platform::DeliverPosted();
    });
    for (auto& poster : posters) poster.join();
    posting = false;
    deliverer.join();
    // Picks up posts made after the deliverer's last pass.
    platform::DeliverPosted();
    // Taken out before the sink goes out of scope.
    platform::SetMessageSink(nullptr);
    std::vector<std::intptr_t> next(kPosters, 0);
    // Each message must carry the next count of its own poster.
    for (const auto& message : sink.got) EXPECT_EQ(message.LParam, next[message.WParam]++);
    EXPECT_EQ(next, std::vector<std::intptr_t>(kPosters, kEach));
    EXPECT_EQ(platform::DroppedPosts(), droppedBefore);

    // With nobody delivering, the queue takes kPostQueueLength posts and drops the next.
    const std::uint64_t dropped = platform::DroppedPosts();
    // kPostQueueLength + 1 posts with nobody delivering: the last one finds the queue full.
    for (std::size_t i = 0; i <= platform::kPostQueueLength; ++i)
        platform::PostToMainWindow(WM_DACOUTCOUNT, 0, 0);
    EXPECT_EQ(platform::DroppedPosts(), dropped + 1);
    // The queue gives back exactly what it held.
    EXPECT_EQ(platform::DeliverPosted(), platform::kPostQueueLength);
}

// What a stream's gaps are said as, at its end and on its status line: the dry wake-ups of every stream,
// and for a played input the refills it fell behind at.
TEST(GapTextsTest, SayWhatTheCountsMeanForTheOutput) {
    const struct {
        std::uint32_t dry;
        std::uint64_t wakeups;
        std::optional<std::uint64_t> underruns;  // none: the cosine
        std::vector<std::string> texts;
        std::string status;  // the status line's counts
    } cases[] = {
        {0, 5, std::nullopt, {}, "0 dry wake-ups, closest"},
        {3086,
         6834,
         std::nullopt,
         {"the FIFO ran dry at 3086 of 6834 wake-ups: the output had gaps"},
         "3086 dry wake-ups, closest"},
        {0, 5, 0, {}, "0 dry wake-ups, 0 input underruns, closest"},
        {2,
         9,
         1,
         {"the FIFO ran dry at 2 of 9 wake-ups: the output had gaps",
          "the input fell behind at 1 refill, 700 words short in all: the FIFO was given less than it could "
          "hold"},
         "2 dry wake-ups, 1 input underruns, closest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // A report with the dry and wake-up counts; for a played input it also gets a Playback
        // section with 700 missing words per underrun.
        TStreamReport report;
        report.Worker.DryWakeups = c.dry;
        report.Margin.Wakeups = c.wakeups;
        if (c.underruns) {
            report.Playback.emplace();
            report.Playback->InputUnderruns = *c.underruns;
            report.Playback->InputWordsMissing = *c.underruns * 700;
        }
        EXPECT_EQ(summary::GapTexts(report), c.texts);
        // The status line shows the underruns only when there is a Playback section.
        EXPECT_NE(summary::ProgressText(1, 8192, report).find(", " + c.status), std::string::npos)
            << summary::ProgressText(1, 8192, report);
    }
}

TEST(StreamRecordTest, KeepsTheShownCountAndTheFirstTenErrorTexts) {
    // The record listens to the window's stream.
    summary::StreamRecord record(TStream::Window());
    // OutCount is 64 bits: the shown count goes on past 32.
    for (const std::int64_t count : {std::int64_t{8192}, std::int64_t{4294967296LL + 10}}) {
        StreamState.OutCount = count;
        platform::PostToMainWindow(WM_DACOUTCOUNT, 0, 0);
        // Before delivery the record still shows the previous count: 0 at first, then 8192.
        EXPECT_EQ(record.ShownCount(), count == 8192 ? 0 : 8192) << "nothing reaches it before delivery";
        EXPECT_EQ(platform::DeliverPosted(), 1u);
        EXPECT_EQ(record.ShownCount(), count);
    }
    // Twelve failures of 252 words, with errors 0 down to -11.
    for (int i = 0; i < 12; ++i) platform::PostToMainWindow(WM_DACWRITEERROR, 252, -i);
    EXPECT_EQ(platform::DeliverPosted(), 12u);
    EXPECT_EQ(record.WriteErrorCount(), 12u);
    const auto texts = record.WriteErrorTexts();
    ASSERT_EQ(texts.size(), 10u);
    // The first ten are kept, so the last one kept is error -9.
    EXPECT_EQ(texts[9], "Writing 252 DWords, error -9.");
}

// More failed writes than the post queue holds, none delivered meanwhile: the queue drops posts, the count
// of failures drops none.
TEST(StreamRecordTest, CountsEveryFailedWriteWhenTheQueueDropsItsPost) {
    ASSERT_EQ(virtual_boards::Configure(), 0);
    summary::StreamRecord record(TStream::Window());
    KVX_SetWriteError(0, 5);
    const std::size_t failures = platform::kPostQueueLength + 100;
    // Every refill fails, and the posts beyond the queue's length are dropped.
    for (std::size_t i = 0; i < failures; ++i) RefillFIFO(4);
    KVX_SetWriteError(0, 0);
    EXPECT_EQ(platform::DeliverPosted(), platform::kPostQueueLength);
    // The count covers every failure, including those whose post was dropped.
    EXPECT_EQ(record.WriteErrorCount(), failures);
    EXPECT_EQ(record.WriteErrorTexts().size(), summary::StreamRecord::kKeptErrors);
}

}  // namespace

namespace {

// Several boards: the same stream to each at once, a summary per board in the order given, the exit
// status of the worst.
TEST_F(RunCliTest, SeveralBoardsStreamTogetherWithASummaryEach) {
    stops_.script = [](int call) {
        if (call == 0) {
            // Waits for both primes, board 1's first, before the single stop.
            AwaitWait(8192, 1);
            AwaitWait(8192, 0);
        }
        return call == 0;
    };
    // Board 1 is named first, so its summary comes first.
    const ToolRun run = RunTool({"--board", "1", "--board", "0", "--samples", "100", "--json"});
    EXPECT_EQ(run.status, cli::kExitOk) << run.err;
    EXPECT_EQ(run.err, "");
    const Json summaries = Json::parse(run.out);
    ASSERT_TRUE(summaries.is_array());
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0]["board"], 1);
    EXPECT_EQ(summaries[1]["board"], 0);
    // The offset is measured from the first board's clock start, so the first board's offset is 0.
    EXPECT_EQ(summaries[0]["clock_start_offset_us"], 0.0) << "the first board's clock starts first";
    EXPECT_GE(summaries[1]["clock_start_offset_us"].get<double>(), 0.0);
    for (const std::int64_t board : {0, 1}) {
        EXPECT_EQ(summaries[board]["words_written"], 8192);
        // Both boards get the same words from phase 0.
        EXPECT_EQ(FifoWords(board, 8192), ReferenceSynthesis().Words(8192, 100, 16384)) << board;
        EXPECT_EQ(Accesses(BoardLog(board)).back(), (Access{KVX_OP_OUT32, RegRateDivisor, 0})) << board;
    }

    // A board whose interrupt wait fails ends the run: its own message, the other's summary clean, exit 1.
    Configure(2);
    KVX_SetWaitError(1, 31);
    // No stop request: board 1's failed wait ends the run.
    stops_.script = [](int) { return false; };
    const ToolRun failed = RunTool({"--board", "0", "--board", "1"});
    EXPECT_EQ(failed.status, cli::kExitFailed);
    EXPECT_EQ(failed.err,
              "dacstream-cli: board 1: the interrupt wait failed with error 31; stream stopped\n");
    // Text summaries are separated by a blank line, in the order the boards were given.
    EXPECT_EQ(failed.out.find("board: 0\n"), 0u) << "one block per board, in the order given";
    EXPECT_NE(failed.out.find("\n\nboard: 1\n"), std::string::npos) << failed.out;
    EXPECT_NE(failed.out.find("worker result: 995 (stopped on request)"), std::string::npos) << failed.out;
    EXPECT_NE(failed.out.find("worker result: 31 (the interrupt wait failed)"), std::string::npos)
        << failed.out;
}

TEST_F(RunCliTest, SeveralBoardsUsageErrors) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--board", "0", "--board", "0"}, "--board 0 is given more than once"},
        {{"--board", "0", "--board", "1", "--write", "252"}, "--write writes to one board: give one --board"},
        {{"--board", "0", "--board", "1", "--play", "-", "--format", "s16", "--channels", "1", "--frame-rate",
          "1000"},
         "--play - streams to one board: standard input is read once"},
        {{"--board", "0", "--board", "1", "--find-max-rate"},
         "--find-max-rate measures one board: give one --board"},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.status, cli::kExitUsage);
        EXPECT_EQ(run.err, "dacstream-cli: " + c.message + ". Run with --help for more information.\n");
        for (const std::int64_t board : {0, 1}) EXPECT_TRUE(BoardLog(board).empty());
    }
    // A missing board among several: nothing starts on the others.
    const ToolRun missing = RunTool({"--board", "0", "--board", "2"});
    EXPECT_EQ(missing.status, cli::kExitNoBoard);
    EXPECT_TRUE(BoardLog(0).empty());
}

}  // namespace
