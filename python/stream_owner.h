// The engine's one stream as the Python module drives it. The engine's state is process-wide, so there is
// one owner per process; it plays the part of the window's UI thread, and its lock stands in for that
// thread: every engine call of the module is made under it, from whichever Python thread calls. No Python
// here: callers release the interpreter's lock before they call in, so no call can wait for the
// interpreter while it holds the owner's lock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "python/array_source.h"
#include "stream/sample_player.h"
#include "stream/stream_report.h"
#include "summary/stream_record.h"
#include "summary/stream_summary.h"

namespace pydac {

// The board is not in the driver's list; the text says why, as dacstream-cli does.
struct BoardMissing : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A stream runs already (one per process), or a write was asked for meanwhile.
struct StreamRunning : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A rate the board cannot clock: above its base clock, or played frames no divisor comes within 1 % of.
struct RateUnreachable : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};
// A hand-made write failed: how many writes failed and the first texts, as the status bar shows them.
struct WriteFailed : std::runtime_error {
    WriteFailed(std::uint64_t count, std::vector<std::string> texts);
    std::uint64_t count;
    std::vector<std::string> texts;
};

// Hands the engine's posts to the installed sink every few milliseconds on a thread of its own, until
// destroyed; the destructor delivers what is left.
class PostDelivery {
  public:
    PostDelivery();
    ~PostDelivery();
    PostDelivery(const PostDelivery&) = delete;
    PostDelivery& operator=(const PostDelivery&) = delete;

    static constexpr const char* kThreadName = "dacstream-post";

  private:
    static constexpr std::chrono::milliseconds kPeriod{10};
    std::mutex lock_;
    std::condition_variable stop_;
    bool stopping_ = false;  // guarded by lock_
    std::thread thread_;
};

struct StreamSettings {
    std::int64_t board = 0;
    std::uint32_t amplitude = 0;
    std::uint32_t rate = 0;
    std::uint32_t samples = 0;
};

// An array to play in place of the cosine: its source, and what the summary tells of it.
struct PlaySettings {
    std::unique_ptr<ArraySource> source;
    bool loop = false;
    std::uint32_t frameRate = 0;
    std::string format;  // the array's dtype
    std::int64_t frames = 0;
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
    // Names one started stream; 0 names none.
    using Id = std::uint64_t;

    static StreamOwner& Instance();

    // Applies the settings and starts a stream on the board: the cosine, or the array of play, whose
    // source is kept until the stream has stopped. Throws StreamRunning, BoardMissing, RateUnreachable
    // (the board's base clock read once, as dacstream-cli reads it), or std::system_error when no thread
    // can be started.
    Id Start(const StreamSettings& settings, std::optional<PlaySettings> play = std::nullopt);
    // The stop sequence for stream id if it runs; else how it ended, if it was the last to stop; else
    // none.
    std::optional<StreamEnd> Stop(Id id);
    // Stops whichever stream runs: for the end of the interpreter.
    std::optional<StreamEnd> StopAny();
    // Waits at most slice for stream id to end by itself; true once it has, or if it does not run.
    bool AwaitEnd(Id id, std::chrono::milliseconds slice);
    // The live report on stream id; none if it does not run.
    std::optional<TStreamReport> Live(Id id);
    // Whether stream id runs: lock-free, for a destructor that must not wait.
    bool Runs(Id id) const noexcept { return id != 0 && current_.load(std::memory_order_acquire) == id; }

    // Live changes to stream id, as the window's sliders make them; nothing if it does not run.
    void SetAmplitude(Id id, std::uint32_t amplitude);
    void SetSamples(Id id, std::uint32_t samples);
    // Throws RateUnreachable above the base clock that the stream start read.
    void SetRate(Id id, std::uint32_t rate);
    // The memory that the running stream's player reads; none for the cosine or no stream.
    std::optional<const void*> PlayedData(Id id);

    // dacstream-cli's --write: n words from phase 0 with one write, no clock. Returns the words written
    // (0 for n of 0 or less). Throws StreamRunning, BoardMissing, std::length_error for n over the bound,
    // std::runtime_error when the words cannot be allocated, WriteFailed when the write failed.
    std::int32_t WriteWords(std::int32_t n, const StreamSettings& settings);

  private:
    StreamOwner() = default;
    void ThrowIfRunning(const char* what) const;
    StreamEnd StopCurrent();

    std::mutex lock_;
    // Written under lock_; read without it by Runs().
    std::atomic<Id> current_{0};
    Id last_ = 0;  // guarded by lock_
    // Guarded by lock_: the last stream stopped, and how it ended.
    Id lastStopped_ = 0;
    std::optional<StreamEnd> lastEnd_;
    // Guarded by lock_: the running stream's record of the engine's notifications, and its start.
    std::unique_ptr<summary::StreamRecord> record_;
    std::unique_ptr<PostDelivery> delivery_;  // guarded by lock_: while record_ exists
    StreamSettings settings_;                 // guarded by lock_: the running stream's
    // Guarded by lock_: a played array's source and player, kept until the stream has stopped, and the
    // summary's source but for the loops.
    std::unique_ptr<ArraySource> source_;
    std::unique_ptr<TSamplePlayer> player_;
    std::optional<summary::PlayedSource> played_;
    bool loop_ = false;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace pydac
