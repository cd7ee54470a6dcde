// The streaming thread: primes the FIFO, starts the sample clock, then sleeps on the board's
// FIFO-almost-empty interrupt and tops the FIFO up each time, until the stop request.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/memory_lock.h"
#include "platform/thread.h"
#include "stream/fifo_refill.h"

class TClockStartGroup;
class TSamplePlayer;
namespace generator {
class TWaveGenerator;
}
class TStream;

// The result of a stream ended by the stop request (the system's code for an aborted operation).
inline constexpr std::int32_t ERROR_OPERATION_ABORTED = 995;
// The result of a stream that handed the sample player's last word to the FIFO (no failed wait gives 0).
inline constexpr std::int32_t kEndOfInputResult = 0;
// The result of a stream that the player's stop policy ended at short input: bit 29 marks a code of the
// program's own, never a system error code.
inline constexpr std::int32_t kInputUnderrunResult = 0x20000001;

class TDACThread final : public platform::TThread {
  public:
    static constexpr const char* kThreadName = "dacstream-dac";

    // The window's stream.
    TDACThread();
    // The stream's thread; in a group, the group's coordinator writes its divisor (see clock_start_group.h).
    explicit TDACThread(TStream& stream, TClockStartGroup* group = nullptr, std::size_t member = 0);

    // Whether the FIFO holds fewer words than its almost-empty level (status "FIFO PAE").
    bool FIFOAlmostEmpty() const;

    // The base clock and the divisor this thread started the clock with, once it has, and when the
    // divisor was written (monotonic nanoseconds).
    struct TClockStart {
        std::uint32_t BaseClock;
        std::uint32_t Divisor;
        std::int64_t WrittenNs;
    };
    std::optional<TClockStart> ClockStart() const noexcept;

    // Whether the body locked the process's memory for the stream (None until it asked).
    platform::MemoryLockGrant MemoryLock() const noexcept {
        return memoryLock_.load(std::memory_order_acquire);
    }

  protected:
    void Execute() override;

  private:
    // What the body's steps share, on the streaming thread alone.
    struct TRun {
        std::int64_t board = 0;
        TSamplePlayer* player = nullptr;
        generator::TWaveGenerator* generator = nullptr;
        // The cosine's refill words for the whole stream, allocated at set-up.
        std::vector<std::uint32_t> refillWords;
        // The next refill made ahead before each wait (the cosine's words, the generator's frames): as
        // many words as the smallest room a wake-up has found, which a later wake-up's first refill holds
        // unless it comes sooner after the crossing than any before.
        TWordsAhead ahead;
        std::int32_t aheadRoom = 0;
        std::uint32_t fill = 0;     // the fill count the last free-room read found
        std::int64_t accepted = 0;  // words the FIFO took since the stream began, with what it held then
    };
    // The steps, in order. The end runs on every way out once the set-up has switched the interrupt off.
    void SetUp(TRun& run);
    void Prime(TRun& run);
    bool StartClock(TRun& run);  // false: the group gave up, no clock
    std::int32_t Loop(TRun& run);
    void RefillBurst(TRun& run, bool woken, std::int64_t wokeNs);
    void End(TRun& run) noexcept;

    // The status register, read once.
    std::uint32_t Status() const;
    std::int32_t FreeRoom(TRun& run);
    // What one refill did: the words it counts in OutCount (the cosine synthesis counts the room, the
    // player the words it handed to the write) and the words the FIFO took (none after a failed write).
    struct TRefilled {
        std::int32_t Counted = 0;
        std::int32_t Accepted = 0;
    };
    TRefilled Refill(TRun& run, std::int32_t room);
    void PostOutCount() noexcept;

    TStream& stream_;
    TClockStartGroup* const group_;
    const std::size_t member_;
    // Written once by the body; clockStarted_'s release publishes the three figures.
    std::atomic<std::uint32_t> startBaseClock_{0};
    std::atomic<std::uint32_t> startDivisor_{0};
    std::atomic<std::int64_t> startNs_{0};
    std::atomic<bool> clockStarted_{false};
    std::atomic<platform::MemoryLockGrant> memoryLock_{};
    static_assert(std::atomic<platform::MemoryLockGrant>::is_always_lock_free, "published without a lock");
};
