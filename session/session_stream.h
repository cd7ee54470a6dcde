// One stream as a front end other than the window runs it: the one place that finds the board, reads its
// base clock once, fits the rate, takes the word source, starts, gives the live figures, applies live
// changes, stops (with the drain and its cut) and returns the summary's record. dacstream-cli and the
// Python module call it; each keeps only what is its own (options and texts, or bindings).
//
// A Stream is used from one thread at a time (its owner: the CLI's main thread, the Python object's lock).
// Several run side by side, one per board; a board streams for one Stream at a time in the process.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "board/board_clock.h"
#include "stream/board_list.h"
#include "stream/generator/wave_generator.h"
#include "stream/output_rest.h"
#include "stream/sample_player.h"
#include "stream/sample_source.h"
#include "stream/stream.h"
#include "stream/stream_report.h"
#include "summary/stream_record.h"
#include "summary/stream_summary.h"

class TClockStartGroup;

namespace session {

// Why a start or a change was refused; nothing was changed. The text is the one the user reads.
struct Error : std::runtime_error {
    enum class Kind {
        BoardMissing,    // not in the driver's list
        BoardBusy,       // another stream of this process streams to it
        AlreadyRunning,  // this stream runs already
        RateAboveClock,  // a cosine rate above the base clock: the text follows the setting's name
        RateOutOfReach,  // a cosine rate that no divisor comes within 1 % of: the same
        FrameRate,       // played frames that no divisor comes within 1 % of
        ThreadFailed,    // no streaming thread could be started
        WaveSetting,     // a generated wave or a change of one that is not sound (at the frame rate)
    };
    Error(Kind kind, const std::string& text) : std::runtime_error(text), kind(kind) {}
    Kind kind;
};

// The word sources a stream takes. A new source is one more alternative here and in the start's fit.
struct CosineSource {
    std::uint32_t amplitude = 0;
    std::uint32_t rate = 0;  // words per second
    std::uint32_t samples = 0;
};
struct PlayedSource {
    TSampleSource* source = nullptr;  // outlives the stream
    bool loop = false;
    // What the output does at short input (the player the session makes for source).
    TPlayerOptions options;
    // Or a player of the front end's own (queued segments, written blocks), which outlives the stream; then
    // source, loop and options are not used.
    TSamplePlayer* player = nullptr;
    std::uint32_t frameRate = 0;
    // What the summary tells of it: kind, path and format; frames if known before it is read (else the
    // frames read).
    std::string kind = "file";
    std::string path;
    std::string format;
    std::optional<std::int64_t> frames;
};
// A change of a generated channel given before the start: it waits for its frame as one given later would.
struct WaveChangeAt {
    int channel = 0;
    generator::TWaveChange change;
    generator::TWhen when;
};
struct GeneratedSource {
    std::vector<generator::TWave> waves;  // one per channel, 1 to 4
    // Words per second (to the base clock), as for the cosine; the frame rate is the board's rate for it
    // divided by the channels.
    std::uint32_t rate = 0;
    std::vector<WaveChangeAt> changes = {};
    // The front end's own checks at the frame rate, once the base clock is read: a text refuses the start
    // with it (Error::Kind::WaveSetting), before the session's checks.
    std::function<std::string(long double frameRate)> checkAtFrameRate = {};
};
using WordSource = std::variant<CosineSource, PlayedSource, GeneratedSource>;

class Stream {
  public:
    Stream();
    // A stream still running is stopped by the ordinary stop sequence.
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Checks the board (in the list, not streaming), reads its base clock once and fits the source's rate,
    // then starts the stream. Throws Error, with nothing changed and the board untouched but for the base
    // clock's read.
    void Start(std::int64_t board, const WordSource& source);

    // From Start until Stop, also after the streaming thread has ended by itself.
    bool Running() const noexcept { return running_; }
    std::int64_t Board() const noexcept { return board_; }
    // A rate (the cosine's, or played frames') that the board's divisors miss by more than 0.1 %: what it
    // clocks instead (empty if not).
    const std::string& RateNote() const noexcept { return rateNote_; }

    // Hands the stream's posts to its record; the front end calls it when woken. Returns how many.
    std::size_t Deliver();
    // For the front end's delivering thread: blocks until the stream has posted since the last Deliver,
    // its streaming thread has ended, WakeDelivery was called, or timeout has passed; whether woken.
    bool AwaitPosts(std::chrono::milliseconds timeout) noexcept { return stream_.Posts().Await(timeout); }
    // Ends a delivering thread's AwaitPosts (it may also end the next one): how a front end stops it.
    void WakeDelivery() noexcept { stream_.Posts().Nudge(); }
    // What an event loop watches for the same wake-up: see platform::TWakeSignal::NativeHandle.
    std::intptr_t PostsHandle() noexcept { return stream_.Posts().WakeHandle(); }
    // The stream's record of its notifications, from its start until the next one.
    const summary::StreamRecord* Record() const noexcept { return record_.get(); }
    // The live report; the last one once stopped.
    TStreamReport Live();
    // Whether the streaming thread has ended by itself (a failed wait, an exception, the end of input).
    bool EndedByItself() const;
    // Waits at most slice for the streaming thread to end; true once it has, or if none runs.
    bool AwaitEnd(std::chrono::milliseconds slice);

    // Live changes, as the window's sliders make them; nothing if the stream does not run. The rate is
    // checked against the base clock that the start read (Error::RateAboveClock, RateOutOfReach).
    void SetAmplitude(std::uint32_t amplitude);
    void SetSamples(std::uint32_t samples);
    void SetRate(std::uint32_t rate);

    // A generator stream's generator, from its start until the next start (null for other sources): its
    // waves, frame rate and figures. Changes go through ChangeWave.
    // Its control side (Change, TakeReports, Figures) only through this class: Deliver may take reports on
    // another thread.
    const generator::TWaveGenerator* Generator() const noexcept { return generator_.get(); }
    // A change of a generated channel, at the next frame not yet written or the one named; returns its id.
    // Throws Error (WaveSetting) with the problem, nothing changed, for a change that is not sound, a
    // channel not generated, a time before 0, too many changes waiting, or a stream without a generator.
    std::uint64_t ChangeWave(int channel, const generator::TWaveChange& change,
                             generator::TWhen when = generator::TWhen::Next());
    // Every change reported so far (taken from the generator by Deliver and Stop), in the order applied.
    std::vector<generator::TChangeReport> ChangeReports() const;
    // The ids of the changes the source gave, in its order (empty for other sources).
    std::vector<std::uint64_t> StartChangeIds() const;

    // Stops the stream (the stop sequence; the drain is cut short once stopRequested says so) and returns
    // the summary's record; awaited is what the front end was waiting for (summary::kEnded...). On a
    // stream that does not run: none.
    std::optional<summary::StreamSummary> Stop(const char* awaited = summary::kEndedStopRequest,
                                               std::function<bool()> stopRequested = {});
    // The summary of the running stream so far, its figures live and "ended" as "running" until its thread
    // ends; none if it does not run.
    std::optional<summary::StreamSummary> LiveSummary();
    // Whether a stop request cut the last stop's drain.
    bool DrainWasCut() const noexcept { return drainCut_; }

    // How the outputs end at the next stops: after the last frame the four rest words (mid-scale unless
    // given), or the last frame held. Kept across streams.
    void SetOutputRest(const TOutputRest& rest) noexcept { rest_ = rest; }
    // The early warning: a wake-up that finds less than margin of play-out in the FIFO (0: none). Before
    // the start; kept across streams.
    void SetWarnMargin(std::chrono::microseconds margin) noexcept;
    // The warnings since the last call, if any; for a message at most once a second.
    std::optional<TStreamMargin::TWarning> TakeWarning() noexcept;
    // The segment switches so far (the whole list, oldest first); the last stream's once stopped.
    const std::vector<summary::Switch>& Switches();

  private:
    friend void StartTogether(std::span<Stream* const>, std::span<const std::int64_t>,
                              std::span<const WordSource>);
    friend std::vector<summary::StreamSummary> StopTogether(std::span<Stream* const>, const char*,
                                                            std::function<bool()>);
    // What the checks found: the settings to apply.
    struct TChecked {
        board::TBoardClock clock;
        std::uint32_t amplitude = 0, rate = 0, samples = 0;
        std::optional<summary::PlayedSource> described;
        long double frameRate = 0;  // a generator's F
        board::TRateFit frameFit;
        std::string rateNote;
    };
    // The checks that touch no board: running, in the list, not busy.
    void Admit(std::int64_t board) const;
    // Admit, then the base clock's read and the rate's fit.
    TChecked Check(std::int64_t board, const WordSource& source) const;
    void Launch(std::int64_t board, const WordSource& source, const TChecked& checked,
                const std::shared_ptr<TClockStartGroup>& group, std::size_t member);
    summary::StreamSummary Summarize(const char* awaited, double seconds);
    void Forget();
    void CollectSwitches();

    TStream stream_;
    bool running_ = false;
    std::int64_t board_ = 0;
    std::string rateNote_;
    std::unique_ptr<summary::StreamRecord> record_;
    std::unique_ptr<TSamplePlayer> player_;
    // The generator's control side, its reports and the ids of the source's changes: guarded by
    // changeLock_, since Deliver may run on a thread of its own (the Python module's) beside the owner's.
    mutable std::mutex changeLock_;
    std::unique_ptr<generator::TWaveGenerator> generator_;
    std::vector<generator::TChangeReport> changeReports_;
    std::vector<std::uint64_t> startChangeIds_;
    TSamplePlayer* active_ = nullptr;  // the running stream's player, the session's or the front end's
    std::vector<summary::Switch> switches_;
    TOutputRest rest_;
    std::optional<PlayedSource> played_;
    std::optional<summary::PlayedSource> described_;
    CosineSource settings_;  // the cosine's settings as applied (for a played source: its word rate)
    std::chrono::steady_clock::time_point started_;
    std::optional<double> clockStartOffsetUs_;
    // The group it started with, shared by the group's streams: their threads use it until they end.
    std::shared_ptr<TClockStartGroup> group_;
    bool drainCut_ = false;
};

// Starts the streams together, each on its board with its source: every one checked first (Error, with
// nothing started, if any is refused), then each set up and primed, then their clocks started one right
// after another with no other driver call between the divisor writes. Each summary gives its clock start
// relative to the first's (clock_start_offset_us).
void StartTogether(std::span<Stream* const> streams, std::span<const std::int64_t> boards,
                   std::span<const WordSource> sources);

// Stops the streams together: every streaming thread ended first, then each drain and clock stop, so that
// no stream plays on while another drains. One summary per running stream, in the order given.
std::vector<summary::StreamSummary> StopTogether(std::span<Stream* const> streams,
                                                 const char* awaited = summary::kEndedStopRequest,
                                                 std::function<bool()> stopRequested = {});

// The boards the driver library reports, as data.
std::vector<TBoardEntry> Boards();

// The debug panel's "Write x" on a board without a stream: n words from phase 0 with one write, no clock.
struct Written {
    std::int32_t words = 0;  // 0 for n of 0 or less: the words handed to the board
    // The FIFO's fill after the write, and the words of this write that it had no room for (the board
    // drops them): from the fill read before and after, with no clock running in between.
    std::uint32_t fillAfter = 0;
    std::int64_t dropped = 0;
    std::uint64_t errorCount = 0;
    std::vector<std::string> errorTexts;
};
// Reads the fill before and after the write. Throws Error (BoardMissing, BoardBusy), std::length_error
// beyond the bound of one write, and
// std::runtime_error when the words cannot be allocated (nothing written).
Written WriteWords(std::int64_t board, std::uint32_t amplitude, std::uint32_t samples, std::int32_t n);
// The words a write's FIFO had no room for, to be said (the write itself succeeded); empty if none.
std::string DroppedWordsText(std::int64_t board, const Written& written);

}  // namespace session
