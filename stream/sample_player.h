// The second source of FIFO words beside the cosine synthesis: frames of samples in a ring that the
// streaming thread only copies out of. The ring is fed either by a reader thread that reads a queue of
// segments ahead, or by blocking writes of blocks from the control side. The player writes whole frames
// only, so channels never slip against each other.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "stream/rest_codes.h"
#include "stream/sample_reader.h"
#include "stream/sample_ring.h"
#include "stream/sample_source.h"
#include "stream/segment_queue.h"
#include "stream/spsc_slots.h"
#include "stream/stream_report.h"

class TStream;

struct TPlayerOptions {
    TUnderrunPolicy OnUnderrun = TUnderrunPolicy::Continue;
    // The idle policy's frame: the code of each of the stream's channels (the first Channels() count).
    TRestCodes IdleCodes = kMidScaleRest;
    // The ring's depth in frames; 0 for the default. Segments: at least four FIFOs and a second of words
    // by default, at least two FIFOs when given (a replace takes effect at most a ring ahead of the
    // output). Blocks: kDefaultBlockRingFrames by default, at least kMinBlockRingWords words; the stream
    // start grows it to two FIFOs if it is smaller.
    std::size_t RingFrames = 0;
};

// Where the output switched to a segment: the first frame of segment Segment is output frame Frame,
// counted from the stream's first frame, filled frames included.
struct TSegmentSwitch {
    TSegmentQueue::TId Segment = 0;
    std::int64_t Frame = 0;
    bool operator==(const TSegmentSwitch&) const = default;
};

class TSamplePlayer {
  public:
    // How the ring is fed.
    enum class TFeed {
        Segments,  // a reader thread reads the queued segments (Queue, Replace)
        Blocks,    // the control side writes blocks (Write)
    };
    static constexpr std::size_t kDefaultBlockRingFrames = 65536;
    static constexpr std::size_t kMinBlockRingWords = 65536;

    // One source, its input closed: with loop it plays again from its first frame at each end.
    TSamplePlayer(TSampleSource& source, bool loop, const TPlayerOptions& options = {});
    // An open input of channels (1 to 4) channels, fed as feed says, until CloseInput. Throws
    // std::invalid_argument for a channel count outside 1 to 4.
    TSamplePlayer(int channels, TFeed feed, const TPlayerOptions& options = {});
    ~TSamplePlayer();
    TSamplePlayer(const TSamplePlayer&) = delete;
    TSamplePlayer& operator=(const TSamplePlayer&) = delete;

    // Segments, from the control side (any thread but the streaming thread; never waits for it). source
    // outlives the player; repeat is the number of passes, at least 1, or none for ever. Queue appends;
    // Replace ends the segment being read at the end of its current pass, drops those still waiting and
    // plays this one from there. Each returns the segment's number. Throws std::invalid_argument (a
    // channel count other than the stream's, a repeat of 0) or std::logic_error (a block feed, a closed
    // input), with nothing changed.
    TSegmentQueue::TId Queue(TSampleSource& source, std::optional<std::uint64_t> repeat);
    TSegmentQueue::TId Replace(TSampleSource& source, std::optional<std::uint64_t> repeat);
    // Control side, one reader: the next switch the streaming thread wrote, oldest first.
    std::optional<TSegmentSwitch> NextSwitch() noexcept;

    // Blocks, from the control side (one writer at a time; others wait for it). Copies frames whole
    // frames of kind into the ring and returns once they are in. While the ring is full it waits for the
    // streaming thread, in polls of a few milliseconds, asking stopped() after each; before the stream
    // start it returns at once with NeedsStart instead, having taken what fitted. Throws
    // std::logic_error for a segment feed.
    struct TWrite {
        enum class TStatus {
            Written,     // every frame is in the ring
            NeedsStart,  // the ring is full and the stream has not started: start it, then write the rest
            Stopped,     // stopped() said so, or the stream's input was stopped or closed
        };
        TStatus Status = TStatus::Written;
        std::size_t Frames = 0;                // frames taken into the ring
        std::uint64_t UnderrunsSinceLast = 0;  // input underruns since the previous Write returned
    };
    TWrite Write(const void* samples, samples::TSampleKind kind, std::size_t frames,
                 const std::function<bool()>& stopped = {});
    // Frames that fit into the ring now.
    std::size_t WriteAvailable() const;
    // The ring holds a FIFO of fifoWords words (or is full, or the input is closed): a start now primes
    // a full FIFO.
    bool ReadyToStart(std::int32_t fifoWords) const;

    // No frame comes after those queued or written: the stream ends with the last of them. Control side.
    void CloseInput();

    // The stream start, between the capacity probe and the streaming thread's start (no register access):
    // sizes the ring, allocates the refill buffer and, for segments, starts the reader and waits until
    // the ring is full, the queue ran empty or the input ended (at most kFillLimit), so that the prime
    // writes a full FIFO.
    void Prepare(std::int32_t fifoWords, double wordRate);
    static constexpr std::chrono::seconds kFillLimit{2};

    // Streaming thread: appends the largest number of whole frames that fit in room and are in the ring,
    // with one write to the stream's board; returns the words handed to the write (failed or not), and the
    // write's driver code in writeResult (0 when nothing was written). A refill that finds fewer words than
    // would fit is an input underrun, unless the input has ended; the policy says what follows (hold and idle
    // fill the rest of the room, stop writes what there is and ends the stream).
    std::int32_t Refill(TStream& stream, std::int32_t room, std::int32_t& writeResult);
    // Streaming thread: a wake-up found the FIFO empty (under the stop policy that ends the stream).
    void RanDry() noexcept;
    // Every word of the input has been handed to the FIFO, or the stop policy ended the stream.
    bool Exhausted() const noexcept;
    // The streaming thread's result for the end that Exhausted() told.
    std::int32_t EndResult() const noexcept;
    // Streaming thread, after a refill that left the FIFO almost empty: waits for the input until the
    // ring holds what the refill lacked, the input ended or stopped() says so; after each timeout of a
    // fraction of the FIFO's play-out time it returns if a frame has come. So short input neither spins
    // nor hangs, and while nothing comes the board is not touched. After a refill that was not short (the
    // room held less than a frame) it waits one timeout.
    void AwaitInput(const std::function<bool()>& stopped);

    // Stops the input (the reader, or a waiting Write); the figures are final after it. UI thread, after
    // the streaming thread ended.
    void StopReader();
    TStreamReport::TPlayback Figures() const;
    // What ended the input by an error (a source's or a fill function's exception), once it ended; null
    // if nothing did.
    std::exception_ptr InputException() const;
    int Channels() const noexcept { return channels_; }

  private:
    void Pushed();
    bool InputEnded() const noexcept;
    void CheckSegment(const TSampleSource& source, std::optional<std::uint64_t> repeat) const;
    void ReportSwitches(std::size_t popped) noexcept;
    std::size_t Buffered() const;

    const int channels_;
    const TFeed feed_;
    const TPlayerOptions options_;
    TSegmentQueue queue_;
    std::unique_ptr<samples::TSampleRing> ring_;
    std::unique_ptr<std::uint32_t[]> buffer_;  // one FIFO of words, for the streaming thread's refills
    std::size_t bufferWords_ = 0;
    std::chrono::microseconds inputWait_{1000};
    std::unique_ptr<TSampleReader> reader_;
    TSegmentStarts starts_;                      // reader to streaming thread
    TSpscSlots<TSegmentSwitch, 1024> switches_;  // streaming thread to control side

    // The block feed's writer: one at a time, under writeLock_ (never the streaming thread's).
    mutable std::mutex writeLock_;
    std::condition_variable writeStopped_;         // with writeLock_: the input stopped
    bool started_ = false;                         // guarded by writeLock_
    bool inputStopped_ = false;                    // guarded by writeLock_
    std::uint64_t underrunsTold_ = 0;              // guarded by writeLock_
    std::unique_ptr<std::uint32_t[]> writeWords_;  // one chunk of converted words
    std::chrono::microseconds roomPoll_{5000};
    std::atomic<bool> closed_{false};  // blocks: CloseInput; its release publishes the words before it
    std::atomic<std::int64_t> framesWritten_{0};
    std::atomic<std::int64_t> wordsWritten_{0};
    std::atomic<std::uint64_t> clippedWritten_{0};

    // Streaming thread only.
    bool shortOfInput_ = false;   // the last refill found fewer words than fit and waits for input
    std::size_t lacked_ = 0;      // the words it lacked
    std::uint64_t popped_ = 0;    // input words taken from the ring
    std::int64_t framesOut_ = 0;  // frames handed to the FIFO, filled ones included
    std::array<std::uint32_t, 4> fillFrame_{};  // hold and idle: the words of the frame they fill with
    // Written by the streaming thread, read by the report and the control side.
    std::atomic<std::uint64_t> underruns_{0};
    std::atomic<std::uint64_t> wordsMissing_{0};
    std::atomic<std::int64_t> framesFilled_{0};
    std::atomic<std::uint64_t> switchesLost_{0};
    std::atomic<bool> halted_{false};  // the stop policy ended the stream
    std::atomic<std::int64_t> haltFrame_{0};
    std::atomic<bool> haltedDry_{false};

    // The short-input wait: the producer wakes the streaming thread only while it waits. A wake-up lost to
    // the race between the two costs one wait's timeout, no more.
    std::mutex waitLock_;
    std::condition_variable inputCame_;
    std::atomic<int> waiting_{0};  // 1 while the streaming thread waits
};
