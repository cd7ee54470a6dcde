#include "cli/run_cli.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "board/korvex.h"
#include "cli/cli_options.h"
#include "cli/drain_cut.h"
#include "cli/play_input.h"
#include "platform/str_to_int.h"
#include "platform/window_message.h"
#include "session/board_rate.h"
#include "stream/board_list.h"
#include "stream/driver_library.h"
#include "stream/sample_player.h"
#include "stream/stream.h"
#include "stream/stream_control.h"
#include "stream/stream_state.h"
#include "stream/write_n.h"
#include "summary/stream_record.h"
#include "summary/stream_summary.h"

namespace cli {
namespace {

using summary::StreamRecord;
using summary::StreamSummary;

using Clock = std::chrono::steady_clock;

// How often the main thread looks at the streaming thread, which may end by itself (a failed wait); the
// stop then starts within this time.
constexpr std::chrono::milliseconds kWatchPeriod{10};
// How often the status line is refreshed.
constexpr std::chrono::milliseconds kProgressPeriod{500};

std::string Message(const std::string& text) { return std::string(kProgramName) + ": " + text + "\n"; }

std::string DriverLibraryLine() { return Message("driver library " + DriverLibraryPath()); }

void ApplySettings(const CliOptions& options) {
    StreamState.Amplitude.store(options.amplitude, std::memory_order_relaxed);
    StreamState.SampleRate.store(options.sampleRate, std::memory_order_relaxed);
    StreamState.WaveSamples.store(options.waveSamples, std::memory_order_relaxed);
}

// The board must be in the list; nothing else is asked of the driver before that.
bool BoardExists(std::int32_t board, std::ostream& err) {
    const auto missing = MissingBoardText(board);
    if (missing) err << Message(*missing);
    return !missing;
}

// The device list's items, or as JSON [{"index": 0, "name": "..."}]; no board is no error.
int ListBoardsTo(std::ostream& out, std::ostream& err, bool json) {
    err << DriverLibraryLine();
    const std::vector<std::string> items = ListBoards();
    if (items.empty()) err << Message("no boards");
    if (json) {
        nlohmann::ordered_json boards = nlohmann::ordered_json::array();
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::size_t name = items[i].find("] ");
            boards.push_back({{"index", i}, {"name", items[i].substr(name + 2)}});
        }
        out << boards.dump() << "\n";
        return kExitOk;
    }
    for (const auto& item : items) out << item << "\n";
    return kExitOk;
}

// The debug panel's "Write ×" from phase 0: the count as the panel reads it, one write, no clock.
int WriteWords(const CliOptions& options, std::ostream& out, std::ostream& err) {
    // Checked when the command line was read.
    const std::int32_t n = platform::StrToInt(*options.write);
    if (!BoardExists(options.board, err)) return kExitNoBoard;
    ApplySettings(options);
    StreamState.BoardIndex.store(options.board, std::memory_order_relaxed);
    {
        std::lock_guard lock(StreamState.RefillLock);
        StreamState.Phases = {0, 0, 0, 0};
    }
    StreamRecord record(TStream::Window());
    try {
        WriteN(n);
    } catch (const std::exception& error) {
        err << Message(std::string(error.what()) + ".");
        return kExitFailed;
    }
    platform::DeliverPosted();
    for (const auto& text : record.WriteErrorTexts()) err << Message(text);
    if (record.WriteErrorCount() > 0) return kExitFailed;
    out << "Wrote " << std::max(n, 0) << " words to board " << options.board << ".\n";
    return kExitOk;
}

// Shows the status line, or the write errors as they come.
class StreamWatch {
  public:
    StreamWatch(const StreamRecord& record, std::ostream& err, bool progress)
        : record_(record), err_(err), progress_(progress) {}

    // The rate shown is the clock's at its start: nothing in the tool changes it.
    void Update(double seconds, const TStreamReport& stream) {
        const auto texts = record_.WriteErrorTexts();
        if (texts.size() > shownErrors_) {
            EndLine();
            for (; shownErrors_ < texts.size(); ++shownErrors_) err_ << Message(texts[shownErrors_]);
        }
        if (!progress_) return;
        std::string line = summary::ProgressText(seconds, record_.ShownCount(), stream);
        const std::size_t shown = line.size();
        line.resize(std::max(shown, lineLength_), ' ');
        err_ << "\r" << line << std::flush;
        lineLength_ = shown;
    }

    // Leaves the status line so that what follows starts on a line of its own.
    void EndLine() {
        if (lineLength_ == 0) return;
        err_ << "\n";
        lineLength_ = 0;
    }

  private:
    const StreamRecord& record_;
    std::ostream& err_;
    bool progress_;
    std::size_t shownErrors_ = 0;
    std::size_t lineLength_ = 0;
};

// The rate against the board's base clock, read once: above it no divisor can clock it (usage error, no
// further access); a rate the divisors miss by more than 0.1 % is said once, and streamed all the same.
bool RateFitsBoard(const CliOptions& options, std::ostream& err) {
    const board::TBoardClock clock = session::ReadBoardClock(options.board);
    if (const std::string above = session::RateAboveClockText(options.sampleRate, clock); !above.empty()) {
        err << Message("--rate: " + above);
        return false;
    }
    if (const std::string mismatch = session::RateMismatchText(options.sampleRate, clock); !mismatch.empty())
        err << Message(mismatch);
    return true;
}

int Stream(const CliOptions& options, std::ostream& out, std::ostream& err, const CliContext& context) {
    // A bad input is found before the board is asked anything, and nothing starts.
    std::optional<PlayInput> input;
    if (options.play) {
        input = OpenPlayInput(options);
        if (!input->opened.error.empty()) {
            err << Message(input->opened.error);
            return kExitUsage;
        }
    }
    if (!BoardExists(options.board, err)) return kExitNoBoard;
    // The tool's one read of the base clock: the cosine rate's check here, a played file's in FitPlayRate.
    if (!input && !RateFitsBoard(options, err)) return kExitUsage;
    ApplySettings(options);
    std::optional<TSamplePlayer> player;
    if (input) {
        if (const std::string usage = FitPlayRate(options.board, *input); !usage.empty()) {
            err << Message(usage);
            return kExitUsage;
        }
        StreamState.SampleRate.store(input->wordRate, std::memory_order_relaxed);
        player.emplace(*input->opened.source, options.loop);
    }
    StreamRecord record(TStream::Window());
    StreamWatch watch(record, err, context.progress);

    const auto started = Clock::now();
    try {
        StartStream(options.board, player ? &*player : nullptr);
    } catch (const std::exception& error) {
        err << Message(std::string("cannot start the streaming thread: ") + error.what());
        return kExitFailed;
    }
    // Until a stop request, the time limit, or the streaming thread's own end.
    std::optional<Clock::time_point> deadline;
    if (options.seconds) {
        deadline = started + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(*options.seconds));
    }
    auto nextUpdate = started;
    const char* endedBy = summary::kEndedStopRequest;
    try {
        // The engine's notifications reach the record here, on this thread, as the window's timer takes them.
        const auto live = [] {
            platform::DeliverPosted();
            return CurrentStreamReport();
        };
        for (TStreamReport stream = live(); stream.Running && !stream.Ended; stream = live()) {
            const auto now = Clock::now();
            if (deadline && now >= *deadline) {
                endedBy = summary::kEndedSecondsElapsed;
                break;
            }
            if (now >= nextUpdate) {
                // The status line begins once the clock runs, so that it never tells of the moment before.
                if (stream.Clock.Started) {
                    watch.Update(std::chrono::duration<double>(now - started).count(), stream);
                    // Never left behind now (a start that waited for its input took longer than a period).
                    nextUpdate = std::max(nextUpdate + kProgressPeriod, now);
                } else {
                    nextUpdate = now + kWatchPeriod;
                }
            }
            auto until = std::min(now + kWatchPeriod, nextUpdate);
            if (deadline) until = std::min(until, *deadline);
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
            if (context.stops.Wait(std::max(wait, std::chrono::milliseconds::zero()))) break;
        }
    } catch (...) {
        StopStream();
        throw;
    }
    StreamSummary summary;
    summary.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    summary.rateRequested = options.sampleRate;
    summary.amplitudeCode = options.amplitude;
    summary.samplesPerWave = options.waveSamples;

    bool cut = false;
    {
        DrainCut drain(context.stops);
        summary.stream = StopStream();
        cut = drain.Cut();
    }
    platform::DeliverPosted();  // the thread's last notifications
    // After the end of input the stream lasted until its last frame was out.
    if (summary.stream.Ended && summary.stream.Ended->How == TStreamEnd::EndOfInput)
        summary.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    watch.Update(summary.seconds, summary.stream);
    watch.EndLine();

    summary.writeErrorCount = record.WriteErrorCount();
    summary.writeErrors = record.WriteErrorTexts();
    summary.driverLibrary = DriverLibraryPath();
    if (input) summary.source = PlayedSourceOf(*input, summary.stream, options.loop);

    // The worker's own end outranks what the tool was waiting for.
    summary.ended = summary::EndedText(summary.stream, endedBy);
    out << (options.json ? summary::SummaryJson(summary) : summary::SummaryText(summary)) << std::flush;

    if (cut) err << Message("drain cut short by a stop request; clock stopped");
    const auto& ended = summary.stream.Ended;
    bool clean = ended && (ended->How == TStreamEnd::StopRequest || ended->How == TStreamEnd::EndOfInput);
    if (ended && ended->How == TStreamEnd::Exception) {
        err << Message(summary::WorkerExceptionText(ended->Exception));
    } else if (ended && ended->How == TStreamEnd::FailedWait) {
        err << Message(summary::FailedWaitText(ended->Result));
    }
    if (input && input->raw != nullptr && input->raw->DroppedBytes() > 0) {
        err << Message("the input ended inside a frame: its last " +
                       std::to_string(input->raw->DroppedBytes()) +
                       " bytes, less than a frame, were dropped");
    }
    if (summary.stream.Playback && !summary.stream.Playback->InputError.empty()) {
        err << Message("reading the input failed: " + summary.stream.Playback->InputError +
                       "; stream stopped");
        clean = false;
    }
    if (summary.writeErrorCount > 0) {
        err << Message(summary::WriteFailuresText(summary.writeErrorCount));
        clean = false;
    }
    return clean ? kExitOk : kExitFailed;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CliContext& context) {
    const ParsedCommandLine parsed = ParseCommandLine(args);
    out << parsed.out;
    err << parsed.err;
    // On stderr: stdout stays the version, which the man page is made from, and the list.
    if (parsed.version) err << DriverLibraryLine();
    if (!parsed.options) return parsed.status;
    const CliOptions& options = *parsed.options;

    int status = kExitFailed;
    try {
        if (options.list) {
            status = ListBoardsTo(out, err, options.json);
        } else if (options.write) {
            status = WriteWords(options, out, err);
        } else {
            status = Stream(options, out, err, context);
        }
    } catch (const std::exception& error) {
        err << Message(error.what());
        return kExitFailed;
    }
    out.flush();
    if (!out) {
        err << Message("cannot write to standard output");
        return kExitFailed;
    }
    return status;
}

}  // namespace cli
