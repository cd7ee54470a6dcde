// The player's reader thread: at normal priority it reads the queued segments ahead, one after another,
// turns their samples into FIFO words and pushes them into the ring, whole frames at a time, waiting only
// for room in the ring or for the next segment.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stream/sample_ring.h"
#include "stream/segment_queue.h"
#include "stream/spsc_slots.h"

// Where a segment's first word lies among the words the reader pushed: sent ahead of the words to the
// streaming thread, which reports the switch when it writes that word.
struct TSegmentStart {
    std::uint64_t Word = 0;  // words pushed before the segment's first one
    TSegmentQueue::TId Id = 0;
};
using TSegmentStarts = TSpscSlots<TSegmentStart, 256>;

class TSampleReader {
  public:
    // Starts the thread on the queue's segments (each of channels channels); pushed is called on the
    // reader thread after each push and at the end of the input.
    TSampleReader(TSegmentQueue& queue, int channels, samples::TSampleRing& ring, TSegmentStarts& starts,
                  std::function<void()> pushed);
    // Stop().
    ~TSampleReader();
    TSampleReader(const TSampleReader&) = delete;
    TSampleReader& operator=(const TSampleReader&) = delete;

    // Asks the thread to end and waits for it (at most about one of the source's short waits).
    void Stop();

    // Every word of the input is in the ring (or the reader failed): a release by the reader, so that
    // the consumer that sees it also sees the words.
    bool Ended() const noexcept { return ended_.load(std::memory_order_acquire); }
    // Waits until the ring was found full, the queue ran empty or the input ended, at most timeout.
    void WaitUntilFilled(std::chrono::milliseconds timeout);

    // Written by the reader thread alone.
    std::int64_t FramesRead() const noexcept { return frames_.load(std::memory_order_relaxed); }
    std::int64_t WordsPushed() const noexcept { return wordsPushed_.load(std::memory_order_relaxed); }
    std::uint64_t ClippedSamples() const noexcept { return clipped_.load(std::memory_order_relaxed); }
    // The text of the error that ended the reading, once Ended(); empty if none.
    std::string Error() const;
    // The exception itself, for a front end that hands it back; null if none.
    std::exception_ptr Exception() const;

  private:
    void Run() noexcept;
    void ReadAll();
    // Reads the segment's passes; false if a stop came first.
    bool ReadSegment(const TSegmentQueue::TTaken& taken);
    // Pushes words[0..n), waiting for room; false if a stop came first.
    bool PushAll(const std::uint32_t* words, std::size_t n);
    // Waits one poll for the consumer; false if a stop came.
    bool AwaitRoom();
    void MarkFilled();

    TSegmentQueue& queue_;
    const int channels_;
    samples::TSampleRing& ring_;
    TSegmentStarts& starts_;
    const std::function<void()> pushed_;
    std::size_t chunk_ = 1;               // frames per read
    std::vector<unsigned char> samples_;  // one chunk of the widest kind
    std::vector<std::uint32_t> words_;    // one chunk of words

    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::atomic<std::int64_t> frames_{0};
    std::atomic<std::int64_t> wordsPushed_{0};
    std::atomic<std::uint64_t> clipped_{0};
    mutable std::mutex lock_;
    std::condition_variable changed_;  // with lock_: a stop, the ring found full, the end
    bool filled_ = false;              // guarded by lock_
    std::string error_;                // guarded by lock_
    std::exception_ptr exception_;     // guarded by lock_
    std::thread thread_;
};
