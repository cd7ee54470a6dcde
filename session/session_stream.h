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
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "board/board_clock.h"
#include "stream/board_list.h"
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
        FrameRate,       // played frames that no divisor comes within 1 % of
        ThreadFailed,    // no streaming thread could be started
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
using WordSource = std::variant<CosineSource, PlayedSource>;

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
    // A cosine rate the board's divisors miss by more than 0.1 %: what it clocks instead (empty if not).
    const std::string& RateNote() const noexcept { return rateNote_; }

    // Hands the stream's posts to its record; the front end calls it as it polls. Returns how many.
    std::size_t Deliver();
    // The stream's record of its notifications, from its start until the next one.
    const summary::StreamRecord* Record() const noexcept { return record_.get(); }
    // The live report; the last one once stopped.
    TStreamReport Live();
    // Whether the streaming thread has ended by itself (a failed wait, an exception, the end of input).
    bool EndedByItself() const;
    // Waits at most slice for the streaming thread to end; true once it has, or if none runs.
    bool AwaitEnd(std::chrono::milliseconds slice);

    // Live changes, as the window's sliders make them; nothing if the stream does not run. The rate is
    // checked against the base clock that the start read (Error::RateAboveClock).
    void SetAmplitude(std::uint32_t amplitude);
    void SetSamples(std::uint32_t samples);
    void SetRate(std::uint32_t rate);

    // Stops the stream (the stop sequence; the drain is cut short once stopRequested says so) and returns
    // the summary's record; awaited is what the front end was waiting for (summary::kEnded...). On a
    // stream that does not run: none.
    std::optional<summary::StreamSummary> Stop(const char* awaited = summary::kEndedStopRequest,
                                               std::function<bool()> stopRequested = {});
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
        board::TRateFit frameFit;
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
    std::int32_t words = 0;  // 0 for n of 0 or less
    std::uint64_t errorCount = 0;
    std::vector<std::string> errorTexts;
};
// Throws Error (BoardMissing, BoardBusy), std::length_error beyond the bound of one write, and
// std::runtime_error when the words cannot be allocated (nothing written).
Written WriteWords(std::int64_t board, std::uint32_t amplitude, std::uint32_t samples, std::int32_t n);

}  // namespace session
