// What the streaming thread's wake-ups tell: how close the FIFO came to empty, how long a refill burst
// took, and the rate the board really clocks at. Taken from the fill count the refill reads anyway and
// from two monotonic clock reads per wake-up; no register access of its own, no lock, no allocation.
// One writer, the streaming thread (after the stream start's reset); any thread reads.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

#include "stream/stream_report.h"

class TStreamMargin {
  public:
    // Fill buckets: 0, then [2^(k-1), 2^k) for k from 1 to 32, so that any 32-bit fill has one.
    static constexpr int kFillBuckets = 33;
    // Refill buckets of one microsecond; the last one holds every refill that took longer.
    static constexpr int kRefillBuckets = 4096;

    // The floor of fill bucket k: 0, 1, 2, 4, ...
    static constexpr std::uint32_t BucketFloor(int k) { return k == 0 ? 0 : std::uint32_t{1} << (k - 1); }

    // Forgets the last stream: by the stream start, before the streaming thread begins, with the base
    // clock of the new stream (counts per second), which the early warning measures its margin by.
    void Reset(std::uint32_t baseClock = 0) noexcept;

    // The early warning: a wake-up whose fill would have played out in less than margin counts as a
    // warning (0: none). Any thread, before or during a stream; the stream start keeps it.
    void SetWarnMargin(std::chrono::microseconds margin) noexcept;
    struct TWarning {
        std::uint64_t New = 0;    // warnings since the last TakeWarning
        std::uint64_t Total = 0;  // since the stream start
        // The lowest fill among the new ones, in words and in microseconds at the rate then in force
        // (none in the rare case that the previous take already took it).
        std::optional<std::uint32_t> LowestWords;
        std::optional<double> LowestMicroseconds;
    };
    // Control side, one caller at a time: the warnings since its last call, or none if there are no new
    // ones. Calling it at most once a second gives a front end its once-a-second message.
    std::optional<TWarning> TakeWarning() noexcept;
    // Streaming thread: the fill read right after an interrupt wait returned at wokeNs, with `written`
    // words accepted by the FIFO since the stream began (plus what it held then) and divisor in force.
    void Wakeup(std::uint32_t fill, std::int64_t written, std::int64_t wokeNs,
                std::uint32_t divisor) noexcept;
    // Streaming thread: the wake-up's refill burst ended at doneNs.
    void Refilled(std::int64_t wokeNs, std::int64_t doneNs) noexcept;

    // Any thread: the figures so far, the rates at baseClock counts per second.
    TStreamReport::TMargin Snapshot(std::uint32_t baseClock) const;

  private:
    void PublishRate() noexcept;
    void Warn(std::uint32_t fill, std::uint32_t divisor) noexcept;

    std::atomic<std::uint64_t> wakeups_{0};
    // The lowest fill in the high half, the divisor in force then in the low half; kNone before any.
    static constexpr std::uint64_t kNone = UINT64_MAX;
    std::atomic<std::uint64_t> min_{kNone};
    std::array<std::atomic<std::uint64_t>, kFillBuckets> fills_{};
    std::array<std::atomic<std::uint32_t>, kRefillBuckets> refills_{};
    std::atomic<std::uint64_t> refillCount_{0};
    std::atomic<std::int64_t> refillMaxNs_{0};

    // The early warning. The streaming thread counts and lowers the lowest; the taker exchanges it out.
    std::atomic<std::int64_t> warnMarginUs_{0};
    std::atomic<std::uint64_t> warnings_{0};
    std::atomic<std::uint64_t> warnLowest_{kNone};  // fill << 32 | divisor, as min_
    std::atomic<std::uint64_t> warningsTaken_{0};
    std::atomic<std::uint32_t> baseClock_{0};

    // The rate measurement, published under a sequence count (odd while the writer changes it) so that a
    // reader never pairs one start with another's latest point. The writer never waits.
    std::atomic<std::uint32_t> rateSequence_{0};
    std::atomic<std::uint32_t> rateDivisor_{0};
    std::atomic<std::int64_t> firstNs_{0}, firstConsumed_{0}, latestNs_{0}, latestConsumed_{0};
    // Streaming thread only: the same, as it keeps them.
    bool measuring_ = false;
    std::uint32_t divisor_ = 0;
    std::int64_t startNs_ = 0, startConsumed_ = 0, lastNs_ = 0, lastConsumed_ = 0;
};

extern TStreamMargin StreamMargin;
