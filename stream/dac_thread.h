// The streaming thread: primes the FIFO, starts the sample clock, then sleeps on the board's
// FIFO-almost-empty interrupt and tops the FIFO up each time, until the stop request.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/memory_lock.h"
#include "platform/thread.h"

// The result of a stream ended by the stop request (the system's code for an aborted operation).
inline constexpr std::int32_t ERROR_OPERATION_ABORTED = 995;
// The result of a stream that handed the sample player's last word to the FIFO (no failed wait gives 0).
inline constexpr std::int32_t kEndOfInputResult = 0;
// The result of a stream that the player's stop policy ended at short input: bit 29 marks a code of the
// program's own, never a system error code.
inline constexpr std::int32_t kInputUnderrunResult = 0x20000001;

class TDACThread final : public platform::TThread {
  public:
    // Whether the FIFO holds fewer words than its almost-empty level (status "FIFO PAE").
    static bool FIFOAlmostEmpty();

    // The base clock and the divisor this thread started the clock with, once it has.
    struct TClockStart {
        std::uint32_t BaseClock;
        std::uint32_t Divisor;
    };
    std::optional<TClockStart> ClockStart() const noexcept;

    // Whether the body locked the process's memory for the stream (None until it asked).
    platform::MemoryLockGrant MemoryLock() const noexcept {
        return memoryLock_.load(std::memory_order_acquire);
    }

  protected:
    void Execute() override;

  private:
    // The status register, read once.
    static std::uint32_t Status();

    // Written once by the body; clockStarted_'s release publishes the two figures.
    std::atomic<std::uint32_t> startBaseClock_{0};
    std::atomic<std::uint32_t> startDivisor_{0};
    std::atomic<bool> clockStarted_{false};
    std::atomic<platform::MemoryLockGrant> memoryLock_{};
    static_assert(std::atomic<platform::MemoryLockGrant>::is_always_lock_free, "published without a lock");
};
