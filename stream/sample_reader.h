// The player's reader thread: at normal priority it reads a source ahead, turns its samples into FIFO
// words and pushes them into the ring, whole frames at a time, waiting only for room in the ring.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "stream/sample_ring.h"
#include "stream/sample_source.h"

class TSampleReader {
  public:
    // Starts the thread; with loop, the source is rewound at each end and read again. pushed is called on
    // the reader thread after each push and at the end of the input.
    TSampleReader(TSampleSource& source, samples::TSampleRing& ring, bool loop, std::function<void()> pushed);
    // Stop().
    ~TSampleReader();
    TSampleReader(const TSampleReader&) = delete;
    TSampleReader& operator=(const TSampleReader&) = delete;

    // Asks the thread to end and waits for it (at most about one of the source's short waits).
    void Stop();

    // Every word of the input is in the ring (or the reader failed): a release by the reader, so that
    // the consumer that sees it also sees the words.
    bool Ended() const noexcept { return ended_.load(std::memory_order_acquire); }
    // Waits until the ring was found full or the input ended, at most timeout.
    void WaitUntilFilled(std::chrono::milliseconds timeout);

    // Written by the reader thread alone.
    std::int64_t FramesRead() const noexcept { return frames_.load(std::memory_order_relaxed); }
    std::int64_t WordsPushed() const noexcept { return wordsPushed_.load(std::memory_order_relaxed); }
    std::uint64_t ClippedSamples() const noexcept { return clipped_.load(std::memory_order_relaxed); }
    // The text of the error that ended the reading, once Ended(); empty if none.
    std::string Error() const;

  private:
    void Run() noexcept;
    void ReadAll();
    // Pushes words[0..n), waiting for room; false if a stop came first.
    bool PushAll(const std::uint32_t* words, std::size_t n);
    void MarkFilled();

    TSampleSource& source_;
    samples::TSampleRing& ring_;
    const bool loop_;
    const std::function<void()> pushed_;

    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::atomic<std::int64_t> frames_{0};
    std::atomic<std::int64_t> wordsPushed_{0};
    std::atomic<std::uint64_t> clipped_{0};
    mutable std::mutex lock_;
    std::condition_variable changed_;  // with lock_: a stop, the ring found full, the end
    bool filled_ = false;              // guarded by lock_
    std::string error_;                // guarded by lock_
    std::thread thread_;
};
