// One Python Stream's stream, on the session layer. Its lock stands in for the owning thread that the
// session asks for: every call is made under it, from whichever Python thread calls. No Python here:
// callers release the interpreter's lock before they call in, so no call can wait for the interpreter
// while it holds the owner's lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "session/session_stream.h"
#include "stream/span_source.h"
#include "stream/stream_report.h"

namespace pydac {

// A hand-made write failed: how many writes failed and the first texts, as the status bar shows them.
struct WriteFailed : std::runtime_error {
    WriteFailed(std::uint64_t count, std::vector<std::string> texts);
    std::uint64_t count;
    std::vector<std::string> texts;
};

// Hands one stream's posts to its record on a thread of its own, until destroyed; the thread sleeps while
// the stream posts nothing. The destructor delivers what is left.
class PostDelivery {
  public:
    explicit PostDelivery(session::Stream& stream);
    ~PostDelivery();
    PostDelivery(const PostDelivery&) = delete;
    PostDelivery& operator=(const PostDelivery&) = delete;

    static constexpr const char* kThreadName = "dacstream-post";

  private:
    session::Stream& stream_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

struct StreamSettings {
    std::int64_t board = 0;
    std::uint32_t amplitude = 0;
    std::uint32_t rate = 0;
    std::uint32_t samples = 0;
    // A generator stream's waves (at rate words per second) and the changes given before its start; none
    // for the cosine.
    std::vector<generator::TWave> waves;
    std::vector<session::WaveChangeAt> changes;
};

// An array to play in place of the cosine: its source, and what the summary tells of it.
struct PlaySettings {
    std::unique_ptr<TSpanSource> source;
    bool loop = false;
    std::uint32_t frameRate = 0;
    std::string format;  // the array's dtype
    std::int64_t frames = 0;
};

// A player of the module's own (an OutputStream's blocks or segments), with how its stream ends.
struct PlayerSettings {
    TSamplePlayer* player = nullptr;  // outlives the stream
    std::uint32_t frameRate = 0;
    std::string format;
    TOutputRest rest;
    std::chrono::microseconds warnMargin{0};
};

// What the stop sequence left: the report and dacstream-cli's JSON summary of it.
struct StreamEnd {
    TStreamReport report;
    std::string json;  // one object on one line, as dacstream-cli --json prints it
    std::uint64_t writeErrorCount = 0;
    std::vector<std::string> writeErrors;
    bool stoppedNow = false;  // this call ran the stop sequence (else another call had run it)
};

class StreamOwner {
  public:
    // Registered, so that the interpreter's exit stops what still runs.
    static std::shared_ptr<StreamOwner> Make();
    ~StreamOwner();
    StreamOwner(const StreamOwner&) = delete;
    StreamOwner& operator=(const StreamOwner&) = delete;

    // Applies the settings and starts the stream on the board: the cosine, or the array of play, whose
    // source is kept until the stream has stopped. Throws session::Error.
    void Start(const StreamSettings& settings, std::optional<PlaySettings> play = std::nullopt);
    // Starts the stream of a player of the module's own. Throws session::Error.
    void StartPlayer(const StreamSettings& settings, const PlayerSettings& player);
    // The segment switches so far (segment, output frame).
    std::vector<summary::Switch> Switches();
    // The early warnings since the last call.
    std::optional<TStreamMargin::TWarning> TakeWarning();
    // Starts the owners' streams together (session::StartTogether); nothing starts if one is refused.
    static void StartTogether(std::span<StreamOwner* const> owners, std::span<const StreamSettings> settings,
                              std::vector<std::optional<PlaySettings>> plays);
    // The stop sequence if the stream runs; else how the last one ended; else none.
    std::optional<StreamEnd> Stop();
    // Stops every stream still running: for the end of the interpreter.
    static void StopAll();
    // Waits at most slice for the stream to end by itself; true once it has, or if it does not run.
    bool AwaitEnd(std::chrono::milliseconds slice);
    // What the last start said of its rate (more than 0.1 % off); empty if nothing.
    std::string RateNote();
    // The live report; none if it does not run.
    std::optional<TStreamReport> Live();
    // Lock-free, for a destructor that must not wait.
    bool Runs() const noexcept { return running_.load(std::memory_order_acquire); }

    // Live changes, as the window's sliders make them; nothing if it does not run.
    void SetAmplitude(std::uint32_t amplitude);
    void SetSamples(std::uint32_t samples);
    // Throws session::Error above the base clock that the stream start read.
    void SetRate(std::uint32_t rate);
    // A generated channel's change (session::Stream::ChangeWave); throws session::Error.
    std::uint64_t ChangeWave(int channel, const generator::TWaveChange& change, generator::TWhen when);
    // The changes reported so far, and the ids of those the start gave.
    std::vector<generator::TChangeReport> ChangeReports();
    std::vector<std::uint64_t> StartChangeIds();
    // The memory that the running stream's player reads; none for the cosine or no stream.
    std::optional<const void*> PlayedData();

    // dacstream-cli's --write: n words from phase 0 with one write, no clock. Returns the words written.
    // Throws session::Error, std::length_error, std::runtime_error (no memory), WriteFailed.
    static session::Written WriteWords(std::int32_t n, const StreamSettings& settings);

  private:
    StreamOwner() = default;
    // Under lock_.
    static session::WordSource SourceOf(const StreamSettings& settings,
                                        const std::optional<PlaySettings>& play);
    void Started(std::optional<PlaySettings> play);
    StreamEnd Ended(summary::StreamSummary summary);

    std::mutex lock_;
    session::Stream stream_;                  // guarded by lock_
    std::atomic<bool> running_{false};        // written under lock_
    std::unique_ptr<PostDelivery> delivery_;  // guarded by lock_: while the stream runs
    std::unique_ptr<TSpanSource> source_;     // guarded by lock_: a played array's, until the stop
    std::optional<StreamEnd> lastEnd_;        // guarded by lock_
};

}  // namespace pydac
