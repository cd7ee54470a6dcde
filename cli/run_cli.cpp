#include "cli/run_cli.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "board/korvex.h"
#include "cli/cli_options.h"
#include "cli/drain_cut.h"
#include "platform/str_to_int.h"
#include "stream/board_list.h"
#include "stream/driver_library.h"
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
    StreamRecord record;
    try {
        WriteN(n);
    } catch (const std::exception& error) {
        err << Message(std::string(error.what()) + ".");
        return kExitFailed;
    }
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
        std::string line = summary::ProgressText(seconds, record_.ShownCount(), summary::StartRateHz(stream),
                                                 stream.Worker.DryWakeups);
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

int Stream(const CliOptions& options, std::ostream& out, std::ostream& err, const CliContext& context) {
    if (!BoardExists(options.board, err)) return kExitNoBoard;
    ApplySettings(options);
    StreamRecord record;
    StreamWatch watch(record, err, context.progress);

    const auto started = Clock::now();
    try {
        StartStream(options.board);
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
    try {
        for (TStreamReport live = CurrentStreamReport(); live.Running && !live.Ended;
             live = CurrentStreamReport()) {
            const auto now = Clock::now();
            if (deadline && now >= *deadline) break;
            if (now >= nextUpdate) {
                // The status line begins once the clock runs, so that it never tells of the moment before.
                if (live.Clock.Started) {
                    watch.Update(std::chrono::duration<double>(now - started).count(), live);
                    nextUpdate += kProgressPeriod;
                } else {
                    nextUpdate = now + kWatchPeriod;
                }
            }
            auto until = std::min(now + kWatchPeriod, nextUpdate);
            if (deadline) until = std::min(until, *deadline);
            if (context.stops.Wait(std::chrono::ceil<std::chrono::milliseconds>(until - now))) break;
        }
    } catch (...) {
        StopStream();
        throw;
    }
    StreamSummary summary;
    summary.seconds = std::chrono::duration<double>(Clock::now() - started).count();

    bool cut = false;
    {
        DrainCut drain(context.stops);
        summary.stream = StopStream();
        cut = drain.Cut();
    }
    watch.Update(summary.seconds, summary.stream);
    watch.EndLine();

    summary.writeErrorCount = record.WriteErrorCount();
    summary.writeErrors = record.WriteErrorTexts();
    summary.driverLibrary = DriverLibraryPath();

    out << (options.json ? summary::SummaryJson(summary) : summary::SummaryText(summary)) << std::flush;

    if (cut) err << Message("drain cut short by a stop request; clock stopped");
    const auto& ended = summary.stream.Ended;
    bool clean = ended && ended->How == TStreamEnd::StopRequest;
    if (ended && ended->How == TStreamEnd::Exception) {
        err << Message(summary::WorkerExceptionText(ended->Exception));
    } else if (ended && ended->ByItself) {
        err << Message(summary::FailedWaitText(ended->Result));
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
