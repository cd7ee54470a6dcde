#include "cli/run_cli.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/cli_options.h"
#include "cli/find_max_rate.h"
#include "cli/generated_source.h"
#include "cli/play_input.h"
#include "platform/str_to_int.h"
#include "platform/window_message.h"
#include "session/board_rate.h"
#include "session/session_stream.h"
#include "stream/board_list.h"
#include "stream/driver_library.h"
#include "summary/stream_summary.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

// How often the main thread looks at the streams until their clocks run; after that it sleeps until a
// stream posts, a streaming thread ends by itself (a failed wait), the status line is due or a stop comes.
constexpr std::chrono::milliseconds kWatchPeriod{10};
// How often the status line is refreshed.
constexpr std::chrono::milliseconds kProgressPeriod{500};
// The early warning speaks at most this often.
constexpr std::chrono::seconds kWarningPeriod{1};

std::string Message(const std::string& text) { return std::string(kProgramName) + ": " + text + "\n"; }

std::string DriverLibraryLine() { return Message("driver library " + DriverLibraryPath()); }

std::string MarginWarningText(const TStreamMargin::TWarning& warning, std::uint32_t marginMs) {
    std::string text = "the FIFO came closer to empty than " + std::to_string(marginMs) + " ms";
    if (warning.LowestMicroseconds) {
        char ms[32];
        std::snprintf(ms, sizeof ms, "%.3f", *warning.LowestMicroseconds / 1000);
        text += std::string(": ") + ms + " ms (" + std::to_string(*warning.LowestWords) + " words) left";
    }
    return text + " at " + std::to_string(warning.New) + " wake-up" + (warning.New == 1 ? "" : "s") + " (" +
           std::to_string(warning.Total) + " in all)";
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
    const std::vector<TBoardEntry> boards = session::Boards();
    if (boards.empty()) err << Message("no boards");
    if (json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const TBoardEntry& board : boards)
            list.push_back({{"index", board.Index}, {"name", board.Name}});
        out << list.dump() << "\n";
        return kExitOk;
    }
    for (const std::string& item : ListBoards()) out << item << "\n";
    return kExitOk;
}

// The debug panel's "Write ×" from phase 0: the count as the panel reads it, one write, no clock.
int WriteWords(const CliOptions& options, std::ostream& out, std::ostream& err) {
    // Checked when the command line was read.
    const std::int32_t n = platform::StrToInt(*options.write);
    const std::int32_t board = options.boards.front();
    if (!BoardExists(board, err)) return kExitNoBoard;
    session::Written written;
    try {
        written = session::WriteWords(board, options.amplitude, options.waveSamples, n);
    } catch (const std::exception& error) {
        err << Message(std::string(error.what()) + ".");
        return kExitFailed;
    }
    for (const auto& text : written.errorTexts) err << Message(text);
    if (written.errorCount > 0) return kExitFailed;
    out << "Wrote " << written.words << " words to board " << board << ".\n";
    // The write itself succeeded: what the FIFO had no room for is the board's to drop, and said.
    if (const std::string dropped = session::DroppedWordsText(board, written); !dropped.empty())
        err << Message(dropped);
    return kExitOk;
}

// One board's stream as the tool runs it: the board, its input if it plays one, its session stream.
struct BoardRun {
    std::int32_t board = 0;
    std::optional<PlayInputs> input;
    session::Stream stream;
    std::size_t shownErrors = 0;
};

// Shows the status line, or the write errors as they come; with several boards each line says its board.
class StreamWatch {
  public:
    StreamWatch(std::vector<std::unique_ptr<BoardRun>>& runs, std::ostream& err, bool progress)
        : runs_(runs), err_(err), progress_(progress) {}

    std::string Prefix(const BoardRun& run) const {
        return runs_.size() > 1 ? "board " + std::to_string(run.board) + ": " : std::string();
    }

    // The rate shown is the clock's at its start: nothing in the tool changes it.
    void Update(double seconds, const std::vector<TStreamReport>& streams) {
        for (auto& run : runs_) {
            const auto texts = run->stream.Record()->WriteErrorTexts();
            if (texts.size() <= run->shownErrors) continue;
            EndLine();
            for (; run->shownErrors < texts.size(); ++run->shownErrors)
                err_ << Message(Prefix(*run) + texts[run->shownErrors]);
        }
        if (!progress_) return;
        std::string line;
        for (std::size_t i = 0; i < runs_.size(); ++i) {
            if (i > 0) line += "; ";
            line += Prefix(*runs_[i]) +
                    summary::ProgressText(seconds, runs_[i]->stream.Record()->ShownCount(), streams[i]);
        }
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
    std::vector<std::unique_ptr<BoardRun>>& runs_;
    std::ostream& err_;
    bool progress_;
    std::size_t lineLength_ = 0;
};

// A refused start as the tool says it: its message and exit status.
int Refused(const session::Error& error, std::ostream& err) {
    switch (error.kind) {
        case session::Error::Kind::BoardMissing:
            err << Message(error.what());
            return kExitNoBoard;
        case session::Error::Kind::RateAboveClock:
        case session::Error::Kind::RateOutOfReach:
            err << UsageLine(std::string("--rate: ") + error.what());
            return kExitUsage;
        case session::Error::Kind::FrameRate:
        case session::Error::Kind::WaveSetting:
            err << UsageLine(error.what());
            return kExitUsage;
        case session::Error::Kind::BoardBusy:
        case session::Error::Kind::AlreadyRunning:
        case session::Error::Kind::ThreadFailed:
            break;
    }
    err << Message(error.what());
    return kExitFailed;
}

// Whether the watch is over by the streams' own ends: one failed, or all of them ended.
bool EndedByThemselves(const std::vector<TStreamReport>& streams) {
    bool all = true;
    for (const TStreamReport& stream : streams) {
        if (!stream.Running) return true;
        if (stream.Ended && stream.Ended->How != TStreamEnd::EndOfInput) return true;
        all = all && stream.Ended.has_value();
    }
    return all;
}

// What went wrong with one board's stream, said after the summaries; false if it did not end cleanly.
bool ReportProblems(const BoardRun& run, const summary::StreamSummary& summary, const std::string& prefix,
                    std::ostream& err) {
    const auto& ended = summary.stream.Ended;
    bool clean = ended && (ended->How == TStreamEnd::StopRequest || ended->How == TStreamEnd::EndOfInput);
    if (ended && ended->How == TStreamEnd::Exception) {
        err << Message(prefix + summary::WorkerExceptionText(ended->Exception));
    } else if (ended && ended->How == TStreamEnd::FailedWait) {
        err << Message(prefix + summary::FailedWaitText(ended->Result));
    }
    if (ended && ended->How == TStreamEnd::InputUnderrun) {
        err << Message(prefix + summary::UnderrunStopText(summary.stream));
        clean = false;
    }
    const RawInput* raw = run.input ? run.input->inputs.front().raw : nullptr;
    if (raw != nullptr && raw->DroppedBytes() > 0) {
        err << Message(prefix + "the input ended inside a frame: its last " +
                       std::to_string(raw->DroppedBytes()) + " bytes, less than a frame, were dropped");
    }
    if (summary.stream.Playback && !summary.stream.Playback->InputError.empty()) {
        err << Message(prefix + "reading the input failed: " + summary.stream.Playback->InputError +
                       "; stream stopped");
        clean = false;
    }
    // Said, and the exit status stays 0: the stream went on.
    for (const std::string& gap : summary::GapTexts(summary.stream)) err << Message(prefix + gap);
    if (summary.writeErrorCount > 0) {
        err << Message(prefix + summary::WriteFailuresText(summary.writeErrorCount));
        clean = false;
    }
    return clean;
}

int Stream(const CliOptions& options, std::ostream& out, std::ostream& err, const CliContext& context) {
    std::vector<std::unique_ptr<BoardRun>> runs;
    // A bad input is found before any board is asked anything, and nothing starts; each board plays the
    // file from an opening of its own.
    for (const std::int32_t board : options.boards) {
        auto run = std::make_unique<BoardRun>();
        run->board = board;
        if (!options.play.empty()) {
            run->input = OpenPlayInputs(options);
            if (!run->input->error.empty()) {
                err << UsageLine(run->input->error);
                return kExitUsage;
            }
        }
        runs.push_back(std::move(run));
    }
    for (const auto& run : runs) {
        if (!BoardExists(run->board, err)) return kExitNoBoard;
    }
    // The range ends at the board's base clock: the one look at the board before a start.
    if (const auto& away = options.rateOutOfRange) {
        const board::TBoardClock clock = session::ReadBoardClock(runs.front()->board);
        err << UsageLine(away->option + ": '" + away->text + "' is not a whole number from 1 to " +
                         std::to_string(clock.BaseClock()) + ", the board's base clock");
        return kExitUsage;
    }
    std::vector<session::Stream*> streams;
    std::vector<std::int64_t> boards;
    std::vector<session::WordSource> sources;
    for (const auto& run : runs) {
        streams.push_back(&run->stream);
        boards.push_back(run->board);
        if (run->input) {
            sources.emplace_back(PlayedSourceOf(*run->input, options));
        } else if (!options.waves.empty()) {
            sources.emplace_back(GeneratedSourceOf(options));
        } else {
            sources.emplace_back(
                session::CosineSource{options.amplitude, options.sampleRate, options.waveSamples});
        }
    }
    for (const auto& run : runs) {
        run->stream.SetOutputRest({options.end, options.idle});
        run->stream.SetWarnMargin(std::chrono::milliseconds(options.warnMarginMs.value_or(0)));
    }
    StreamWatch watch(runs, err, context.progress);

    const auto started = Clock::now();
    try {
        if (runs.size() == 1) {
            runs.front()->stream.Start(boards.front(), sources.front());
        } else {
            session::StartTogether(streams, boards, sources);
        }
    } catch (const session::Error& error) {
        return Refused(error, err);
    }
    for (const auto& run : runs) {
        if (!run->stream.RateNote().empty()) err << Message(watch.Prefix(*run) + run->stream.RateNote());
    }
    // Until a stop request, the time limit, or the streaming threads' own ends.
    std::optional<Clock::time_point> deadline;
    if (options.seconds) {
        deadline = started + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(*options.seconds));
    }
    auto nextUpdate = started;
    auto nextWarning = started;
    const char* endedBy = summary::kEndedStopRequest;
    std::vector<std::intptr_t> wakes;
    for (const auto& run : runs) wakes.push_back(run->stream.PostsHandle());
    try {
        // The engine's notifications reach each record here, on this thread, as the window takes them when
        // woken.
        const auto live = [&runs] {
            std::vector<TStreamReport> reports;
            for (const auto& run : runs) {
                run->stream.Deliver();
                reports.push_back(run->stream.Live());
            }
            return reports;
        };
        for (std::vector<TStreamReport> reports = live(); !EndedByThemselves(reports); reports = live()) {
            const auto now = Clock::now();
            if (deadline && now >= *deadline) {
                endedBy = summary::kEndedSecondsElapsed;
                break;
            }
            if (now >= nextUpdate) {
                // The status line begins once the clocks run, so that it never tells of the moment before.
                if (reports.front().Clock.Started) {
                    watch.Update(std::chrono::duration<double>(now - started).count(), reports);
                    // Never left behind now (a start that waited for its input took longer than a period).
                    nextUpdate = std::max(nextUpdate + kProgressPeriod, now);
                } else {
                    nextUpdate = now + kWatchPeriod;
                }
            }
            if (options.warnMarginMs && now >= nextWarning) {
                nextWarning = now + kWarningPeriod;
                for (const auto& run : runs) {
                    if (const auto warning = run->stream.TakeWarning()) {
                        watch.EndLine();
                        err << Message(watch.Prefix(*run) +
                                       MarginWarningText(*warning, *options.warnMarginMs));
                    }
                }
            }
            auto until =
                reports.front().Clock.Started ? nextUpdate : std::min(now + kWatchPeriod, nextUpdate);
            if (options.warnMarginMs) until = std::min(until, nextWarning);
            if (deadline) until = std::min(until, *deadline);
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
            if (context.stops.WaitOrWoken(std::max(wait, std::chrono::milliseconds::zero()), wakes)) break;
        }
    } catch (...) {
        session::StopTogether(streams);
        throw;
    }
    // A stop request during the drains cuts them short; the clocks are still stopped.
    const std::vector<summary::StreamSummary> summaries = session::StopTogether(
        streams, endedBy, [&context] { return context.stops.Wait(std::chrono::milliseconds(0)); });
    const bool cut = runs.front()->stream.DrainWasCut();
    // The warnings of the last second, which the watch did not come back for.
    if (options.warnMarginMs) {
        for (const auto& run : runs) {
            if (const auto warning = run->stream.TakeWarning()) {
                watch.EndLine();
                err << Message(watch.Prefix(*run) + MarginWarningText(*warning, *options.warnMarginMs));
            }
        }
    }
    std::vector<TStreamReport> finals;
    for (const auto& summary : summaries) finals.push_back(summary.stream);
    double seconds = 0;
    for (const auto& summary : summaries) seconds = std::max(seconds, summary.seconds);
    watch.Update(seconds, finals);
    watch.EndLine();

    // One object (or block) for one board, as scripts that stream to one board read it; an array (or a
    // block per board) for several.
    if (options.json) {
        if (summaries.size() == 1) {
            out << summary::SummaryJson(summaries.front());
        } else {
            std::string array = "[";
            for (std::size_t i = 0; i < summaries.size(); ++i) {
                std::string object = summary::SummaryJson(summaries[i]);
                while (!object.empty() && object.back() == '\n') object.pop_back();
                array += (i > 0 ? "," : "") + object;
            }
            out << array << "]\n";
        }
    } else {
        for (std::size_t i = 0; i < summaries.size(); ++i)
            out << (i > 0 ? "\n" : "") << summary::SummaryText(summaries[i]);
    }
    out << std::flush;

    if (cut) err << Message("drain cut short by a stop request; clock stopped");
    bool clean = true;
    for (std::size_t i = 0; i < summaries.size(); ++i)
        clean = ReportProblems(*runs[i], summaries[i], watch.Prefix(*runs[i]), err) && clean;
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
        } else if (options.findMaxRate) {
            status = FindMaxRate(options, out, err, context);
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
