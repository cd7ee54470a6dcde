// The second source of FIFO words beside the cosine synthesis: frames of samples, read ahead by a reader
// thread into a ring that the streaming thread only copies out of. The player writes whole frames only, so
// channels never slip against each other.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "stream/sample_reader.h"
#include "stream/sample_ring.h"
#include "stream/sample_source.h"
#include "stream/stream_report.h"

class TStream;

class TSamplePlayer {
  public:
    // source outlives the player. With loop the source plays again from its first frame at each end.
    TSamplePlayer(TSampleSource& source, bool loop);
    ~TSamplePlayer();
    TSamplePlayer(const TSamplePlayer&) = delete;
    TSamplePlayer& operator=(const TSamplePlayer&) = delete;

    // The stream start, between the capacity probe and the streaming thread's start (no register access):
    // allocates the ring, at least max(4 x fifoWords, one second of words at wordRate), and the refill
    // buffer, starts the reader and waits until the ring is full or the input ended (at most kFillLimit),
    // so that the prime writes a full FIFO.
    void Prepare(std::int32_t fifoWords, double wordRate);
    static constexpr std::chrono::seconds kFillLimit{2};

    // Streaming thread: appends the largest number of whole frames that fit in room and are in the ring,
    // with one write to the stream's board; returns the words handed to the write (failed or not), and the
    // write's driver code in writeResult (0 when nothing was written). A refill that finds fewer words than
    // would fit is an input underrun, unless the input has ended.
    std::int32_t Refill(TStream& stream, std::int32_t room, std::int32_t& writeResult);
    // Every word of the input has been handed to the FIFO.
    bool Exhausted() const noexcept;
    // Streaming thread, after a refill that left the FIFO almost empty: waits for the reader until the
    // ring holds what the refill lacked, the input ended or stopped() says so; after each timeout of a
    // fraction of the FIFO's play-out time it returns if a frame has come. So short input neither spins
    // nor hangs, and while nothing comes the board is not touched. After a refill that was not short (the
    // room held less than a frame) it waits one timeout.
    void AwaitInput(const std::function<bool()>& stopped);

    // Stops the reader; the figures are final after it. UI thread, after the streaming thread ended.
    void StopReader();
    TStreamReport::TPlayback Figures() const;
    int Channels() const noexcept { return channels_; }

  private:
    void Pushed();

    TSampleSource& source_;
    const bool loop_;
    const int channels_;
    std::unique_ptr<samples::TSampleRing> ring_;
    std::unique_ptr<std::uint32_t[]> buffer_;  // one FIFO of words, for the streaming thread's refills
    std::chrono::microseconds inputWait_{1000};
    std::unique_ptr<TSampleReader> reader_;

    // Streaming thread only.
    bool shortOfInput_ = false;  // the last refill found fewer words than fit
    std::size_t lacked_ = 0;     // the words it lacked
    // Written by the streaming thread, read by the report.
    std::atomic<std::uint64_t> underruns_{0};
    std::atomic<std::uint64_t> wordsMissing_{0};

    // The short-input wait: the reader wakes the streaming thread only while it waits. A wake-up lost to
    // the race between the two costs one wait's timeout, no more.
    std::mutex waitLock_;
    std::condition_variable inputCame_;
    std::atomic<int> waiting_{0};  // 1 while the streaming thread waits
};
